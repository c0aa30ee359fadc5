// make_key_names TEMPLATE OUTPUT: writes the launcher from its template
// with the names of the keys --keys can choose, from the game's one key
// table (platform/key_names.cpp): @KEY_CODES@ becomes the arms of a shell
// `case` that sets code to a name's key number, @KEY_NAMES@ the names in the
// table's order. Run at build time; exit status 1 when a file cannot be
// read or written.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/key_names.h"

namespace {

std::string key_codes() {
    std::string out, line = "   ";
    for (int i = 0; i < key_name_count; i++) {
        const KeyName& k = key_names[i];
        if (k.name == nullptr) continue;
        const std::string arm = std::string(" ") + k.name + ") code=" + std::to_string(k.code) + " ;;";
        if (line.size() + arm.size() > 92) {
            out += line + "\n";
            line = "   ";
        }
        line += arm;
    }
    return out + line;
}

std::string key_list() {
    std::string out;
    for (int i = 0; i < key_name_count; i++) {
        if (key_names[i].name == nullptr) continue;
        if (!out.empty()) out += ' ';
        out += key_names[i].name;
    }
    return out;
}

bool replace(std::string& text, const std::string& marker, const std::string& with) {
    const size_t at = text.find(marker);
    if (at == std::string::npos) return false;
    text.replace(at, marker.size(), with);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_key_names TEMPLATE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    if (!in || !replace(s, "@KEY_CODES@", key_codes()) || !replace(s, "@KEY_NAMES@", key_list())) {
        std::fprintf(stderr, "make_key_names: %s is no launcher template with @KEY_CODES@ and @KEY_NAMES@\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << s;
    out.close();
    // A program, like the template.
    if (!out || chmod(argv[2], 0755) != 0) {
        std::fprintf(stderr, "make_key_names: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
