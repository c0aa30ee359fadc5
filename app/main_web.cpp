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
#include "search/solver.h"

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
// from web_records_buffer) and, when it is a sound records archive, makes
// Save_data hold exactly its files. 0 done, 1 refused (nothing changed), 2
// accepted but not every file could be written. The message says why.
EMSCRIPTEN_KEEPALIVE uint8_t* web_records_buffer(int size) {
    g_archive.assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
    return g_archive.data();
}

EMSCRIPTEN_KEEPALIVE int web_records_load() {
    std::vector<RecordsFile> files;
    if (!records_read(g_archive.data(), g_archive.size(), files, g_message)) return 1;
    const bool ok = records_replace(".", files, g_message);
    if (ok) g_message = std::to_string(files.size()) + (files.size() == 1 ? " file" : " files");
    return ok ? 0 : 2;
}

EMSCRIPTEN_KEEPALIVE const char* web_records_message() { return g_message.c_str(); }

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
