// Any bytes as a pack file: the reader either refuses them with a line
// inside the text and a message, or gives levels the game can play (and
// chain goals from 2 to 9, or none), which the writer writes out and the
// reader reads back as the same levels and goals.
#include <cstdlib>
#include <cstring>
#include <string>

#include "rules/pack.h"

namespace {

bool same_levels(const Pack& a, const Pack& b) {
    if (a.level_count != b.level_count || std::strcmp(a.name, b.name) != 0) return false;
    for (int n = 0; n < a.level_count; ++n) {
        const ChallengeLevel& x = a.levels[n];
        const ChallengeLevel& y = b.levels[n];
        if (std::memcmp(x.initial_field.cells, y.initial_field.cells, sizeof x.initial_field.cells) != 0) return false;
        if (x.tray.count != y.tray.count || a.chain_goal[n] != b.chain_goal[n]) return false;
        for (int i = 0; i < x.tray.count; ++i) {
            if (std::memcmp(x.tray.pieces[i].cells, y.tray.pieces[i].cells, 4) != 0) return false;
            if (x.tray.pieces[i].stock != y.tray.pieces[i].stock) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    Pack pack;
    PackError error;
    if (parse_pack(text, size, &pack, &error) != 0) {
        int lines = 1;
        for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
        if (error.line < 0 || error.line > lines) std::abort();
        const size_t length = strnlen(error.message, sizeof error.message);
        if (length == 0 || length == sizeof error.message) std::abort();
        return 0;
    }
    if (pack.level_count < 1 || pack.level_count > pack_max_levels) std::abort();
    const size_t name_length = strnlen(pack.name, sizeof pack.name);
    if (name_length == 0 || name_length > pack_name_max) std::abort();
    for (size_t i = 0; i < name_length; ++i) {
        if (pack.name[i] < 0x20 || pack.name[i] > 0x7E) std::abort();
    }
    for (int n = 0; n < pack.level_count; ++n) {
        if (level_problem(pack.levels[n]) != nullptr) std::abort();
        const int goal = pack.chain_goal[n];
        if (goal != 0 && (goal < pack_min_chain_goal || goal > pack_max_chain_goal)) std::abort();
    }
    for (int n = pack.level_count; n < pack_max_levels; ++n) {
        if (pack.chain_goal[n] != 0) std::abort();
    }
    const std::string written = format_pack(pack);
    Pack back;
    if (parse_pack(written.data(), written.size(), &back, &error) != 0) std::abort();
    if (!same_levels(pack, back)) std::abort();
    if (format_pack(back) != written) std::abort();
    return 0;
}
