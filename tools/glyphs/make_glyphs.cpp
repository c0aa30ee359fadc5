// Renders the game's glyph table at build time:
//
//   make_glyphs <output .cpp> <source file>...
//
// The characters are every printable ASCII character and every other
// character in the string literals of the given sources (the screens' texts,
// their printf formats included); the sizes are 16, the size text starts at,
// and every number the sources pass to set_font_size. Each character is
// rendered at each size by the same code the game drew its text with before
// (ttf_text.cpp: SDL2_ttf, fontconfig's choice of face, no anti-aliasing, the
// semi-bold widening, fixed cells) and written as bands of runs of ink
// (platform/glyph_table.h), glyphs of the same ink sharing their bytes.
// The table of code page 932 is written beside it, so that decoding
// Shift-JIS needs no iconv either.
//
// Fails (status 1, with the reason on standard error) when a source cannot
// be read, passes set_font_size anything but a number, when the face is not
// IPAGothic (whose licence the package records), or when the face lacks a
// glyph a text needs.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/glyphs/ttf_text.h"

namespace {

constexpr int default_size = 16;
constexpr int largest_size = 255;  // a band stores rows, columns and lengths in single bytes

bool is_lead_byte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_ident(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "make_glyphs: %s\n", why.c_str());
    std::exit(1);
}

// ---- Reading the sources ------------------------------------------------------------

struct Source {
    std::vector<std::string> literals;  // adjacent literals joined, as the compiler would
    std::string code;                   // the text with comments and literals blanked out
};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void put_utf8(std::string& out, uint32_t u) {
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xF0 | (u >> 18));
        out += char(0x80 | ((u >> 12) & 0x3F));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// The bytes of the ordinary string literal whose opening quote is at text[i];
// i ends past the closing quote.
std::string literal_bytes(const std::string& text, size_t& i, const std::string& file) {
    std::string out;
    ++i;
    while (i < text.size() && text[i] != '"') {
        if (text[i] == '\n') fail(file + ": a string literal runs past the end of its line");
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        ++i;
        if (i >= text.size()) break;
        const char e = text[i++];
        switch (e) {
        case 'x': {
            unsigned v = 0;
            while (i < text.size() && hex_value(text[i]) >= 0) v = v * 16 + unsigned(hex_value(text[i++]));
            out += char(v & 0xFF);
            break;
        }
        case 'u':
        case 'U': {
            uint32_t v = 0;
            for (int n = e == 'u' ? 4 : 8; n > 0 && i < text.size() && hex_value(text[i]) >= 0; --n)
                v = v * 16 + uint32_t(hex_value(text[i++]));
            put_utf8(out, v);
            break;
        }
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case '\n': break;  // a line continued
        default:
            if (e >= '0' && e <= '7') {
                unsigned v = unsigned(e - '0');
                for (int n = 1; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n)
                    v = v * 8 + unsigned(text[i++] - '0');
                out += char(v & 0xFF);
            } else {
                out += e;  // \\ \" \' \?
            }
        }
    }
    if (i >= text.size()) fail(file + ": a string literal has no end");
    ++i;
    return out;
}

// The bytes of the raw string literal R"delim( ... )delim" whose quote is at
// text[i]; i ends past it.
std::string raw_literal_bytes(const std::string& text, size_t& i, const std::string& file) {
    const size_t open = text.find('(', i);
    if (open == std::string::npos) fail(file + ": a raw string literal has no opening parenthesis");
    std::string end = ")";
    end.append(text, i + 1, open - i - 1);
    end += '"';
    const size_t close = text.find(end, open);
    if (close == std::string::npos) fail(file + ": a raw string literal has no end");
    i = close + end.size();
    return text.substr(open + 1, close - open - 1);
}

Source read_source(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail("cannot read " + file);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    Source src;
    src.code = text;
    bool joining = false;  // the last token was a string literal: a next one joins it
    bool in_number = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '/' && next == '/') {
            const size_t end = std::min(text.find('\n', i), text.size());
            std::fill(src.code.begin() + long(i), src.code.begin() + long(end), ' ');
            i = end;
            in_number = false;
            continue;
        }
        if (c == '/' && next == '*') {
            const size_t close = text.find("*/", i + 2);
            if (close == std::string::npos) fail(file + ": a comment has no end");
            std::fill(src.code.begin() + long(i), src.code.begin() + long(close + 2), ' ');
            i = close + 2;
            in_number = false;
            continue;
        }
        if (c == '"') {
            const size_t start = i;
            // An encoding prefix (u8, u, U, L) and R for a raw literal.
            size_t p = i;
            while (p > 0 && is_ident(text[p - 1])) --p;
            const std::string prefix = text.substr(p, i - p);
            const bool raw = !prefix.empty() && prefix.back() == 'R';
            const std::string bytes = raw ? raw_literal_bytes(text, i, file) : literal_bytes(text, i, file);
            std::fill(src.code.begin() + long(start), src.code.begin() + long(i), ' ');
            if (joining) {
                src.literals.back() += bytes;
            } else {
                src.literals.push_back(bytes);
            }
            joining = true;
            in_number = false;
            continue;
        }
        if (c == '\'' && !in_number) {  // a character literal, not a digit separator
            size_t j = i + 1;
            while (j < text.size() && text[j] != '\'' && text[j] != '\n') j += text[j] == '\\' ? 2 : 1;
            std::fill(src.code.begin() + long(i), src.code.begin() + long(std::min(j + 1, text.size())), ' ');
            i = j + 1;
            joining = false;
            continue;
        }
        if (!std::isspace(static_cast<unsigned char>(c))) {
            // A pp-number starts with a digit (or a point and a digit) and
            // takes letters, digits, points, separators and exponent signs.
            if (in_number) {
                const char prev = text[i - 1];
                const bool sign = (c == '+' || c == '-') && std::strchr("eEpP", prev);
                in_number = is_ident(c) || c == '.' || c == '\'' || sign;
            } else {
                const bool after_ident = i > 0 && is_ident(text[i - 1]);
                in_number = !after_ident && (std::isdigit(static_cast<unsigned char>(c)) ||
                                             (c == '.' && std::isdigit(static_cast<unsigned char>(next))));
            }
            // Identifiers glued to a literal's quote are its prefix.
            if (!(is_ident(c) && next == '"')) joining = false;
        } else {
            in_number = false;
        }
        ++i;
    }
    return src;
}

// The sizes the source passes to set_font_size. A call with anything but a
// number fails: the glyphs for a size only known while the game runs cannot
// be made now. Declarations and the definition (an int parameter) pass.
void font_sizes(const Source& src, const std::string& file, std::set<int>& sizes) {
    const std::string name = "set_font_size";
    for (size_t at = src.code.find(name); at != std::string::npos; at = src.code.find(name, at + 1)) {
        if (at > 0 && is_ident(src.code[at - 1])) continue;
        size_t i = at + name.size();
        if (i < src.code.size() && is_ident(src.code[i])) continue;
        while (i < src.code.size() && std::isspace(static_cast<unsigned char>(src.code[i]))) ++i;
        if (i >= src.code.size() || src.code[i] != '(') continue;  // not a call
        const size_t close = src.code.find(')', i);
        std::string arg = src.code.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
        arg.erase(std::remove_if(arg.begin(), arg.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                  arg.end());
        if (arg.rfind("int", 0) == 0) continue;  // its declaration or definition
        const int line = int(std::count(src.code.begin(), src.code.begin() + long(at), '\n')) + 1;
        const std::string where = file + ":" + std::to_string(line);
        if (arg.empty() || arg.size() > 3 || !std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; }))
            fail(where + ": set_font_size(" + arg + "): only a number says which glyphs to make");
        const int size = std::atoi(arg.c_str());
        if (size < 1 || size > largest_size) fail(where + ": font size " + arg + " is outside 1 .. 255");
        sizes.insert(size);
    }
}

// Adds the characters of a Shift-JIS byte string that need a glyph.
void collect_codes(const std::string& bytes, std::set<uint16_t>& codes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned b = static_cast<unsigned char>(bytes[i]);
        if (is_lead_byte(b) && i + 1 < bytes.size() && bytes[i + 1] != '\0') {
            codes.insert(uint16_t(b << 8 | static_cast<unsigned char>(bytes[i + 1])));
            ++i;
        } else if ((b >= 0x21 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF)) {
            codes.insert(uint16_t(b));
        }
    }
}

std::string code_text(uint16_t code) {
    std::string s;
    if (code > 0xFF) s += char(code >> 8);
    s += char(code & 0xFF);
    return s;
}

// ---- Encoding the glyphs --------------------------------------------------------------

// The bands of a glyph (see platform/glyph_table.h) and their number.
std::vector<uint8_t> encode(int size, const std::vector<TtfRun>& runs, int& band_count) {
    std::vector<std::vector<std::pair<int, int>>> rows(static_cast<size_t>(size));
    for (const TtfRun& r : runs) {
        if (r.dy < 0 || r.dy >= size || r.x0 < 0 || r.len <= 0 || r.x0 + r.len > size)
            fail("a run of ink lies outside its cell");
        rows[size_t(r.dy)].push_back({r.x0, r.len});
    }
    for (auto& row : rows) std::sort(row.begin(), row.end());
    size_t used = rows.size();
    while (used > 0 && rows[used - 1].empty()) --used;
    std::vector<uint8_t> out;
    band_count = 0;
    for (size_t y = 0; y < used;) {
        size_t end = y + 1;
        while (end < used && rows[end] == rows[y]) ++end;
        out.push_back(uint8_t(end - y));
        out.push_back(uint8_t(rows[y].size()));
        for (const auto& [x0, len] : rows[y]) {
            out.push_back(uint8_t(x0));
            out.push_back(uint8_t(len));
        }
        ++band_count;
        y = end;
    }
    return out;
}

struct Entry {
    int size;
    uint16_t code;
    uint32_t offset;
    int bands;
};

// The character in UTF-8, "" for one that maps to nothing.
std::string utf8_of(uint16_t code) {
    int bytes = 0;
    const std::string s = code_text(code);
    const uint32_t u = ttf_unicode(s.c_str(), &bytes);
    std::string out;
    if (u != 0xFFFD) put_utf8(out, u);
    return out;
}

// The character itself, for a reader of the generated file.
std::string c_comment(uint16_t code) {
    const std::string s = utf8_of(code);
    if (s.empty() || s == "\\" || static_cast<unsigned char>(s[0]) < 0x20) return "";
    return "  // " + s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_glyphs <output .cpp> <source file>...\n");
        return 2;
    }
    std::set<int> sizes = {default_size};
    std::set<uint16_t> codes;
    for (unsigned c = 0x21; c <= 0x7E; ++c) codes.insert(uint16_t(c));
    for (int a = 2; a < argc; ++a) {
        const Source src = read_source(argv[a]);
        font_sizes(src, argv[a], sizes);
        for (const std::string& lit : src.literals) collect_codes(lit, codes);
    }

    if (ttf_text_init() != 0) fail("cannot open the font");
    const std::string family = ttf_font_family();
    if (family.find("IPAGothic") == std::string::npos)
        fail("the glyphs are drawn from IPAGothic (fonts-ipafont-gothic), but fontconfig found " + family + " (" +
             ttf_font_file() + ")");

    std::vector<Entry> entries;
    std::vector<uint8_t> ink;
    std::map<std::string, uint32_t> shared;  // the bytes of each glyph's bands, and where they are
    std::vector<TtfRun> runs;
    for (int size : sizes) {
        for (uint16_t code : codes) {
            const std::string s = code_text(code);
            if (ttf_glyph_runs(size, s.c_str(), runs) != 0) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%04X", code);
                fail(std::string("the font has no glyph for the character 0x") + hex + " \"" + utf8_of(code) +
                     "\" that the game's texts hold");
            }
            int bands = 0;
            const std::vector<uint8_t> bytes = encode(size, runs, bands);
            const std::string key(bytes.begin(), bytes.end());
            auto it = shared.find(key);
            if (it == shared.end()) {
                it = shared.emplace(key, uint32_t(ink.size())).first;
                ink.insert(ink.end(), bytes.begin(), bytes.end());
            }
            entries.push_back(Entry{size, code, it->second, bands});
        }
    }

    std::vector<uint16_t> cp932(60 * 189, 0);
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!is_lead_byte(lead)) continue;
        const unsigned index = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 0x1F;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            const char pair[3] = {char(lead), char(trail), 0};
            int bytes = 0;
            const uint32_t u = ttf_unicode(pair, &bytes);
            if (u != 0xFFFD && u <= 0xFFFF) cp932[index * 189 + trail - 0x40] = uint16_t(u);
        }
    }

    const std::string out_path = argv[1];
    const std::string tmp_path = out_path + ".tmp";
    FILE* out = std::fopen(tmp_path.c_str(), "w");
    if (!out) fail("cannot write " + tmp_path);
    std::string size_list;
    for (int size : sizes) size_list += (size_list.empty() ? "" : ", ") + std::to_string(size);
    std::fprintf(out,
                 "// Made by make_glyphs when the game was built; do not edit.\n"
                 "// Rendered from %s (%s): %zu characters at sizes %s,\n"
                 "// %zu glyphs in %zu bytes of ink.\n"
                 "#include \"platform/glyph_table.h\"\n\n"
                 "const GlyphEntry glyph_entries[] = {\n",
                 ttf_font_file(), family.c_str(), codes.size(), size_list.c_str(), entries.size(), ink.size());
    for (const Entry& e : entries)
        std::fprintf(out, "    {%d, 0x%04X, %u, %d},%s\n", e.size, e.code, e.offset, e.bands, c_comment(e.code).c_str());
    std::fprintf(out, "};\nconst uint32_t glyph_entry_count = %zu;\n\n", entries.size());
    std::fprintf(out, "const uint8_t glyph_ink[] = {");
    for (size_t i = 0; i < ink.size(); ++i) std::fprintf(out, "%s%u,", i % 24 ? "" : "\n    ", ink[i]);
    std::fprintf(out, "\n};\nconst uint32_t glyph_ink_size = %zu;\n\n", ink.size());
    std::fprintf(out, "const uint16_t cp932_unicode[60 * cp932_trail_count] = {");
    for (size_t i = 0; i < cp932.size(); ++i) std::fprintf(out, "%s0x%04X,", i % 12 ? "" : "\n    ", cp932[i]);
    std::fprintf(out, "\n};\n");
    if (std::fclose(out) != 0 || std::rename(tmp_path.c_str(), out_path.c_str()) != 0)
        fail("cannot write " + out_path);
    ttf_text_shutdown();
    return 0;
}
