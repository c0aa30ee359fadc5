// The entry point of the game in a web page. Without arguments it is the
// game. The page passes "--watch LEVEL [--pace MS]" for ?watch=LEVEL
// (&pace=MS): the walkthrough solver then finds the level's solution in
// the page and plays it on the puzzle screen, as tamafuri-solve --watch
// does in the desktop window (with "--pack=FILE" or "--daily=DATE" for a
// level of a pack).
//
// A level pack is chosen for one start as the desktop launcher chooses it:
// "--play-pack FILE" (a pack from a link or a file the player chose) or
// "--play-daily DATE" (the day's pack, made here with the very command line
// of tamafuri-solve --generate --daily=DATE and kept at daily_pack_path,
// where the page finds it to link to) is checked and copied to
// Configuration_data/pack, which the game takes at its start.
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
#include "modes/pack_game.h"
#include "rules/challenge_levels.h"
#include "rules/pack.h"
#include "save/records_archive.h"
#include "save/save_data.h"
#include "screens/solve_command.h"

// kit_web.js.
extern "C" void kit_web_ended(int status);

namespace {

std::vector<uint8_t> g_archive;
std::string g_message;
std::vector<char> g_pack;
std::string g_pack_message;

constexpr const char* daily_pack_path = "/tmp/daily.pack";

void say_pack_error(const char* what, const PackError& e) {
    if (e.line > 0) {
        std::fprintf(stderr, "tamafuri: %s cannot be played: line %d: %s\n", what, e.line, e.message);
    } else {
        std::fprintf(stderr, "tamafuri: %s cannot be played: %s\n", what, e.message);
    }
    std::fflush(stderr);
}

// Checks the pack file at path and copies it to Configuration_data/pack.
// 0 done; 2 (standard error says why) when it is no good pack or cannot be
// copied.
int hand_over_pack(const char* path, const char* what) {
    Pack pack;
    PackError e;
    if (read_pack_file(path, &pack, &e) != 0) {
        say_pack_error(what, e);
        return 2;
    }
    std::FILE* in = std::fopen(path, "rb");
    std::FILE* out = in ? std::fopen(chosen_pack_file, "wb") : nullptr;
    bool ok = in && out;
    char buf[4096];
    for (size_t n; ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0;) ok = std::fwrite(buf, 1, n, out) == n;
    if (in) std::fclose(in);
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "tamafuri: %s cannot be handed to the game (%s)\n", what, chosen_pack_file);
        std::remove(chosen_pack_file);
        return 2;
    }
    return 0;
}

// Makes the daily pack of date (YYYY-MM-DD) at daily_pack_path, as
// tamafuri-solve --generate --daily=DATE writes it. 0 done, otherwise the
// solver's exit status.
int make_daily_pack(const char* date) {
    const std::string arg = std::string("--daily=") + date;
    const char* argv[] = {"tamafuri-solve", "--generate", arg.c_str(), nullptr};
    std::FILE* out = std::fopen(daily_pack_path, "wb");
    if (!out) {
        std::fprintf(stderr, "tamafuri: cannot write %s\n", daily_pack_path);
        return 3;
    }
    const int status = solver::solver_main(3, argv, challenge_levels, out, stderr);
    if (std::fclose(out) != 0 && status == 0) return 3;
    return status;
}

// The game with the pack chosen by the page's arguments, or the solver.
int page_main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--play-pack") == 0) {
        const int bad = hand_over_pack(argv[2], "the pack");
        return bad ? bad : app_main();
    }
    if (argc == 3 && std::strcmp(argv[1], "--play-daily") == 0) {
        const int status = make_daily_pack(argv[2]);
        if (status != 0) return status;
        const int bad = hand_over_pack(daily_pack_path, "the daily pack");
        return bad ? bad : app_main();
    }
    return argc > 1 ? solver::solver_main(argc, argv, challenge_levels, stdout, stderr) : app_main();
}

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

// A pack file the player chose, checked before the page starts the game
// with it: the page copies its size bytes to web_pack_buffer; web_pack_check
// gives 0 for a good pack (web_pack_message is then its name) or 1 (the
// message says where and why).
EMSCRIPTEN_KEEPALIVE char* web_pack_buffer(int size) {
    g_pack.assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
    return g_pack.data();
}

EMSCRIPTEN_KEEPALIVE int web_pack_check() {
    Pack pack;
    PackError e;
    if (g_pack.size() > pack_file_max) {
        g_pack_message = "it is larger than a pack can be";
        return 1;
    }
    if (parse_pack(g_pack.data(), g_pack.size(), &pack, &e) != 0) {
        g_pack_message = e.line > 0 ? "line " + std::to_string(e.line) + ": " + e.message : std::string(e.message);
        return 1;
    }
    g_pack_message = pack.name;
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char* web_pack_message() { return g_pack_message.c_str(); }

}  // extern "C"

int main(int argc, char** argv) {
    const int status = page_main(argc, argv);
    // The page says that the game has ended and offers to start again.
    kit_web_ended(status);
    return status;
}
