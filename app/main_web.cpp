// The entry point of the game in a web page. Without arguments it is the
// game. The page passes "--watch LEVEL [--pace MS]" for ?watch=LEVEL
// (&pace=MS): the walkthrough solver then finds the level's solution in
// the page and plays it on the puzzle screen, as tamafuri-solve --watch
// does in the desktop window.
//
// The page also reaches the records through the functions below: the
// files of Save_data as one archive (save/records_archive.h) to download,
// and an archive loaded back in, all or nothing.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/app.h"
#include "rules/challenge_levels.h"
#include "save/records_archive.h"
#include "save/save_data.h"
#include "screens/solve_command.h"

// kit_web.js.
extern "C" void kit_web_ended(int status);

namespace {

std::vector<uint8_t> g_archive;
std::string g_message;

}  // namespace

extern "C" {

// Packs the records of the game folder (the working directory). Returns
// the archive's address (its length from web_records_size), or 0 when some
// record could not be read (web_records_message says which).
EMSCRIPTEN_KEEPALIVE const uint8_t* web_records_pack() {
    const bool ok = records_write(".", static_cast<int64_t>(std::time(nullptr)), g_archive, g_message);
    return ok ? g_archive.data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE int web_records_size() { return static_cast<int>(g_archive.size()); }

// Takes the archive of size bytes at data (copied by the page into memory
// from web_records_buffer) and, when it is a sound records archive holding
// at least one record file, makes Save_data hold exactly its files, all or
// nothing (records_load): 0 done ("N files"), 1 refused, 2 accepted but a
// file could not be written; after 1 and 2 nothing has changed. The
// message says why.
EMSCRIPTEN_KEEPALIVE uint8_t* web_records_buffer(int size) {
    g_archive.assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
    return g_archive.data();
}

EMSCRIPTEN_KEEPALIVE int web_records_load() {
    return static_cast<int>(records_load(".", g_archive.data(), g_archive.size(), g_message));
}

EMSCRIPTEN_KEEPALIVE const char* web_records_message() { return g_message.c_str(); }

// A newline as the practice logs store it: the page merges logs record by
// record.
EMSCRIPTEN_KEEPALIVE int web_log_newline() { return scramble_char('\n'); }

EMSCRIPTEN_KEEPALIVE void web_records_release() {
    std::vector<uint8_t>().swap(g_archive);
}

}  // extern "C"

int main(int argc, char** argv) {
    const int status =
        argc > 1 ? solver::solver_main(argc, argv, challenge_levels, stdout, stderr) : app_main();
    // The page says that the game has ended and offers to start again.
    kit_web_ended(status);
    return status;
}
