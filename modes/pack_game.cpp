#include "modes/pack_game.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "save/save_data.h"

namespace {

Pack the_pack;
bool have_pack = false;
char folder[64];                    // Save_data/packs/<id>
char marker_paths[pack_max_levels][96];

}  // namespace

void choose_pack(const Pack* pack) {
    have_pack = pack != nullptr;
    if (!have_pack) return;
    the_pack = *pack;
    char id[17];
    pack_id(the_pack, id);
    std::snprintf(folder, sizeof folder, "Save_data/packs/%s", id);
    for (int n = 0; n < pack_max_levels; ++n) {
        std::snprintf(marker_paths[n], sizeof marker_paths[n], "%s/Level%d_Save", folder, n + 1);
    }
}

const Pack* chosen_pack() { return have_pack ? &the_pack : nullptr; }

int take_chosen_pack() {
    choose_pack(nullptr);
    struct stat st;
    if (::lstat(chosen_pack_file, &st) != 0) return 0;
    if (S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && ::stat(chosen_pack_file, &st) == 0 && S_ISDIR(st.st_mode))) {
        // No pack can be read from a folder, nor can it be removed like
        // one: it is left to the player, and this start plays the series.
        std::fprintf(stderr, "tamafuri: %s is a folder, not a pack: it was left as it is and the challenge series "
                     "is played\n", chosen_pack_file);
        std::fflush(stderr);
        return 0;
    }
    Pack pack;
    PackError e;
    const int bad = read_pack_file(chosen_pack_file, &pack, &e);
    // The choice holds for this start only, whatever the file held.
    if (::unlink(chosen_pack_file) != 0) {
        std::fprintf(stderr, "tamafuri: cannot remove %s: %s\n", chosen_pack_file, std::strerror(errno));
    }
    keep_saved_files();
    if (bad != 0) {
        if (e.line > 0) {
            std::fprintf(stderr, "%s:%d: %s\n", chosen_pack_file, e.line, e.message);
        } else {
            std::fprintf(stderr, "%s: %s\n", chosen_pack_file, e.message);
        }
        std::fflush(stderr);
        return 2;
    }
    choose_pack(&pack);
    return 1;
}

const char* pack_marker_path(int32_t level) {
    if (!have_pack || level < 1 || level > the_pack.level_count) return nullptr;
    return marker_paths[level - 1];
}

void mark_pack_level(int32_t level, bool won) {
    const char* path = pack_marker_path(level);
    if (path == nullptr) return;
    // Save_data itself is never made: without it nothing is saved, as for
    // the challenge series.
    struct stat st;
    if (::stat("Save_data", &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (::mkdir("Save_data/packs", 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "tamafuri: cannot make Save_data/packs: %s\n", std::strerror(errno));
        return;
    }
    if (::mkdir(folder, 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "tamafuri: cannot make %s: %s\n", folder, std::strerror(errno));
        return;
    }
    if (won) {
        mark_marker_cleared(path, clear_token(level));
    } else {
        mark_marker_played(path);
    }
}
