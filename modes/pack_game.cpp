#include "modes/pack_game.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/platform.h"
#include "save/save_data.h"
#include "screens/app_state.h"

namespace {

Pack the_pack;
bool have_pack = false;
char folder[64];                    // Save_data/packs/<id>
char marker_paths[pack_max_levels][96];
char record_path[96];               // Save_data/packs/<id>/pack

// Keeps the chosen pack beside its markers, as the pack format writes it:
// written when missing or different (the same levels under another name),
// through a temporary file, so that it is whole or as it was.
void keep_pack_record() {
    const std::string text = format_pack(the_pack);
    char* old = new (std::nothrow) char[text.size() + 2];
    if (old == nullptr) return;
    size_t length = 0;
    old[0] = 0;
    const bool same = file_size_code(record_path, static_cast<int32_t>(text.size() + 1)) > 0 &&
                      read_text_file(record_path, old, text.size() + 2, &length) == 0 && length == text.size() &&
                      std::memcmp(old, text.data(), length) == 0;
    delete[] old;
    if (!same) write_text_file(record_path, text.c_str());
}

bool is_pack_id(const char* name) {
    if (std::strlen(name) != 16) return false;
    for (const char* c = name; *c != 0; ++c) {
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f'))) return false;
    }
    return true;
}

// The date of a daily pack's name, "Daily YYYY-MM-DD", into date; empty
// for any other name.
void daily_date(const char* name, char date[11]) {
    date[0] = 0;
    if (std::strlen(name) != 16 || std::memcmp(name, "Daily ", 6) != 0) return;
    for (int i = 0; i < 10; ++i) {
        const char c = name[6 + i];
        if (i == 4 || i == 7 ? c != '-' : (c < '0' || c > '9')) return;
    }
    std::memcpy(date, name + 6, 10);
    date[10] = 0;
}

// The order of the list: daily packs newest first, then the others by
// name, then by id.
bool listed_before(const PlayedPack& a, const PlayedPack& b) {
    const bool daily_a = a.date[0] != 0, daily_b = b.date[0] != 0;
    if (daily_a != daily_b) return daily_a;
    if (daily_a) {
        const int d = std::strcmp(a.date, b.date);
        if (d != 0) return d > 0;
    }
    const int n = std::strcmp(a.name, b.name);
    if (n != 0) return n < 0;
    return std::strcmp(a.id, b.id) < 0;
}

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
    std::snprintf(record_path, sizeof record_path, "%s/%s", folder, pack_record_name);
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
    // have_pack has to be tested too, since the_pack keeps its old contents after
    // choose_pack(nullptr).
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
    keep_pack_record();
    if (won) {
        mark_marker_cleared(path, clear_token(level));
    } else {
        mark_marker_played(path);
    }
}

int marker_mark(const char* path, int32_t level) {
    // Only a file exactly as long as the token can hold it, so no more than
    // one character past the token's length is read, whatever the file's
    // size.
    if (path == nullptr || file_size_code(path, 0) <= 0) return NeverPlayed;
    const char* token = clear_token(level);
    if (token == nullptr) return Played;
    const size_t token_length = std::strlen(token);
    char text[longest_clear_token + 2];
    text[0] = 0;  // a file that cannot be read after all counts as played
    size_t length = 0;
    read_text_file(path, text, token_length + 2, &length);
    const bool cleared = length == token_length && std::memcmp(text, token, token_length) == 0;
    return cleared ? Cleared : Played;
}

int pack_level_mark(int32_t level) { return marker_mark(pack_marker_path(level), level); }

int list_played_packs(PlayedPack* out, int most, const char* skip_id) {
    DIR* dir = ::opendir("Save_data/packs");
    if (dir == nullptr) return 0;
    int total = 0, kept = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_pack_id(entry->d_name)) continue;
        if (skip_id != nullptr && std::strcmp(entry->d_name, skip_id) == 0) continue;
        char name[17];
        std::memcpy(name, entry->d_name, sizeof name);
        char path[96];
        std::snprintf(path, sizeof path, "Save_data/packs/%s/%s", name, pack_record_name);
        Pack pack;
        PackError e;
        if (read_pack_file(path, &pack, &e) != 0) continue;
        // A pack put into another pack's folder is not what its markers mark.
        PlayedPack p{};
        pack_id(pack, p.id);
        if (std::strcmp(p.id, name) != 0) continue;
        ++total;
        std::memcpy(p.name, pack.name, sizeof p.name);
        daily_date(pack.name, p.date);
        p.level_count = pack.level_count;
        for (int level = 1; level <= pack.level_count; ++level) {
            char marker[96];
            std::snprintf(marker, sizeof marker, "Save_data/packs/%s/Level%d_Save", p.id, level);
            p.marks[level - 1] = static_cast<int8_t>(marker_mark(marker, level));
            p.cleared += p.marks[level - 1] == Cleared;
            p.played += p.marks[level - 1] == Played;
        }
        // Kept in order among the first `most`.
        int at = kept;
        while (at > 0 && listed_before(p, out[at - 1])) --at;
        if (at >= most) continue;
        if (kept < most) ++kept;
        for (int i = kept - 1; i > at; --i) out[i] = out[i - 1];
        out[at] = p;
    }
    ::closedir(dir);
    return total;
}
