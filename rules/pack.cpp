/*
 * Turns pack text into a Pack and back, checks each level against the rules of play, and derives a
 * 16-digit id from a pack's content. read_pack_file loads the bytes and passes them to parse_pack,
 * which pulls lines from a Reader and sorts them by their first word. A level is checked by
 * level_problem once the next level line or the end of the text closes it. The first fault ends
 * the reading: it is written to the caller's PackError and 1 is returned, and the Pack may then be
 * partly filled. format_pack and pack_id work from a filled Pack alone.
 */
#include "rules/pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "rules/field.h"

namespace {

// The position of a letter is its cell value, so this one string serves both reading and writing:
// 'G' stands at 2, which is Green.
const char letters[] = ".RGBM";  // by DangoColor
// Indexed by the colour of the group found. Entry 0 is a filler, since level_problem skips empty
// cells before it looks here.
const char* const group_problems[] = {
    "", "a group of four or more red dango: the field must be settled",
    "a group of four or more green dango: the field must be settled",
    "a group of four or more blue dango: the field must be settled",
    "a group of four or more magenta dango: the field must be settled"};

// Gives 0 for '.', 1 to 4 for R, G, B, M and -1 for anything else, lower case included. The bound
// of 5 keeps the string's closing zero from matching a zero character.
int8_t colour_of(char c) {
    for (int8_t v = 0; v < 5; ++v) {
        if (letters[v] == c) return v;
    }
    return -1;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

// A line of the text being read.
struct Line {
    const char* text;  // without its end, spaces stripped from both sides
    size_t length;
    int number;
};

// A forward-only cursor over text that need not end in a zero; size alone bounds it.
struct Reader {
    const char* text;
    size_t size;
    size_t at = 0;
    // Counts blank and comment lines too, so a reported number matches what an editor shows.
    int number = 0;
    // Belongs to the caller and must not be null: fail writes through it unchecked.
    PackError* error;

    // Returns 1 so that a parser can report and leave in one statement. The format attribute
    // counts the hidden object pointer as argument 1, which makes the format string number 3.
    int fail(int line, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        error->line = line;
        va_list args;
        va_start(args, format);
        std::vsnprintf(error->message, sizeof error->message, format, args);
        va_end(args);
        return 1;
    }

    // The next line that is neither blank nor a comment: 0 and *line set, 1
    // at the end of the text, 2 after a fault (error set).
    int next(Line* line) {
        while (at < size) {
            const size_t start = at;
            while (at < size && text[at] != '\n') ++at;
            size_t end = at;
            if (at < size) ++at;  // the newline
            ++number;
            // Measured on the raw line, so indentation and a carriage return count towards the
            // limit; a line of exactly pack_line_max characters passes.
            if (end - start > pack_line_max) {
                fail(number, "a line longer than %zu characters", pack_line_max);
                return 2;
            }
            size_t b = start;
            // A byte-order mark from an editor is no text of the pack.
            static const unsigned char bom[3] = {0xEF, 0xBB, 0xBF};
            // Must come before the byte scan below, which would refuse 0xEF as not ASCII.
            if (number == 1 && end - b >= 3 && std::memcmp(text + b, bom, 3) == 0) b += 3;
            // Drops the one carriage return of a CRLF ending. One left anywhere else in the line
            // is below 0x20 and fails the scan.
            if (end > b && text[end - 1] == '\r') --end;
            while (b < end && is_space(text[b])) ++b;
            while (end > b && is_space(text[end - 1])) --end;
            // Decided after the spaces are stripped, so an indented '#' also opens a comment. A
            // '#' further along does not: 'piece RG/GB 2 # x' is read as five words and refused.
            const bool comment = b < end && text[b] == '#';
            for (size_t i = b; i < end; ++i) {
                // Unsigned, because with a signed char the bytes from 0x80 up would be negative
                // and be taken for control characters.
                const unsigned char c = static_cast<unsigned char>(text[i]);
                // Comments may hold any text; the rest of a pack is ASCII.
                if (c < 0x20 && c != '\t') {
                    fail(number, "a byte that is not text (0x%02X)", c);
                    return 2;
                }
                if (!comment && c >= 0x7F) {
                    fail(number, "a character that is not plain ASCII (byte 0x%02X) outside a comment", c);
                    return 2;
                }
            }
            if (b == end || comment) continue;
            *line = {text + b, end - b, number};
            return 0;
        }
        return 1;
    }
};

// The word must end the line or be followed by a space or tab: 'level' matches 'level 1' but not
// 'levels'.
bool starts_with_word(const Line& l, const char* word) {
    const size_t n = std::strlen(word);
    return l.length >= n && std::memcmp(l.text, word, n) == 0 && (l.length == n || is_space(l.text[n]));
}

// A whole number from 1 to max written in decimal, or -1.
int small_number(const char* text, size_t length, int max) {
    // Three digits keep the value at 999 or less, so the sum cannot overflow. Leading zeros pass:
    // '007' is 7.
    if (length == 0 || length > 3) return -1;
    int value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value >= 1 && value <= max ? value : -1;
}

// The words of a line split at runs of spaces; at most `most`.
int split_words(const Line& l, const char** words, size_t* lengths, int most) {
    int n = 0;
    size_t i = 0;
    while (i < l.length) {
        while (i < l.length && is_space(l.text[i])) ++i;
        if (i == l.length) break;
        const size_t start = i;
        while (i < l.length && !is_space(l.text[i])) ++i;
        // A surplus word is reported as most + 1 and not stored, so a caller that compares with
        // the exact count also catches lines that are too long: 'level 1 x' with most 2 gives 3.
        if (n == most) return most + 1;
        words[n] = l.text + start;
        lengths[n] = i - start;
        ++n;
    }
    return n;
}

}  // namespace

// Returns null for a playable level, else a fixed text that needs no freeing. The order of the
// checks matters: the later ones rely on the ranges proved by the earlier ones. row receives the
// field row at fault, or stays -1 when the fault lies in the tray.
const char* level_problem(const ChallengeLevel& level, int* row) {
    if (row != nullptr) *row = -1;
    const PieceSet& tray = level.tray;
    if (tray.count < 1 || tray.count > 8) return "a level needs 1 to 8 pieces";
    for (int i = 0; i < tray.count; ++i) {
        for (int8_t c : tray.pieces[i].cells) {
            if (c < Red || c > Magenta) return "every cell of a piece must hold a dango";
        }
        if (tray.pieces[i].stock < 1 || tray.pieces[i].stock > pack_max_stock) return "stocks are 1 to 63";
    }
    const Field& f = level.initial_field;
    for (int i = 0; i < field_cells; ++i) {
        if (f.cells[i] < Empty || f.cells[i] > Magenta) {
            if (row != nullptr) *row = i / field_columns;
            return "a field cell that is neither empty nor a dango";
        }
    }
    for (int i = 0; i < drop_zone_cells; ++i) {
        if (f.cells[i] != Empty) {
            if (row != nullptr) *row = i / field_columns;
            return "rows 0 and 1 (the drop zone) must be empty";
        }
    }
    // Comparing neighbours is enough: if each dango has a filled cell right below it, no column
    // has a gap. For a dango at index 53 over an empty 63 the row given is 5, the dango's own.
    for (int i = 0; i < field_cells - field_columns; ++i) {
        if (f.cells[i] != Empty && f.cells[i + field_columns] == Empty) {
            if (row != nullptr) *row = i / field_columns;
            return "a dango above an empty cell: the field must be settled";
        }
    }
    for (int i = 0; i < field_cells; ++i) {
        // Cells are tried in index order, so the row reported is the topmost row of the group. The
        // lookup below stays within the table because every cell was found to be 0 to 4 above.
        if (f.cells[i] != Empty && count_connected(f, i)) {
            if (row != nullptr) *row = i / field_columns;
            return group_problems[f.cells[i]];
        }
    }
    return nullptr;
}

int parse_pack(const char* text, size_t size, Pack* pack, PackError* error) {
    // Zero is a meaningful start for every part read here: no levels, empty cells, no pieces, an
    // empty name, and a chain goal of 0 for none.
    std::memset(pack, 0, sizeof *pack);
    *error = PackError{};
    Reader r{text, size, 0, 0, error};
    Line l;
    int got = r.next(&l);
    if (got == 2) return 1;
    if (got == 1) return r.fail(0, "empty: not a Tamafuri pack");
    // The match is exact, so even a second space before the 1 ends up in the format message below.
    if (!(l.length == 15 && std::memcmp(l.text, "tamafuri-pack 1", 15) == 0)) {
        if (starts_with_word(l, "tamafuri-pack")) {
            return r.fail(l.number, "a pack format this version does not read: it reads 'tamafuri-pack 1'");
        }
        return r.fail(l.number, "not a Tamafuri pack: the first line must be 'tamafuri-pack 1'");
    }

    bool named = false;
    int rows = 0;               // field rows read for the current level
    int row_lines[field_rows];  // where each was
    int level_line = 0;
    ChallengeLevel* level = nullptr;

    // The checks that need the whole level, at its end.
    auto finish = [&](int where) -> int {
        // Nothing to close when the first level line arrives, or when the text ends without a
        // level.
        if (level == nullptr) return 0;
        const int n = pack->level_count;
        if (rows < field_rows) {
            return r.fail(where, "level %d: the field has %d row%s, not 13", n, rows, rows == 1 ? "" : "s");
        }
        if (level->tray.count == 0) return r.fail(where, "level %d has no pieces", n);
        int row = -1;
        if (const char* problem = level_problem(*level, &row)) {
            // Translates a field row into the text line it came from, which may not be evenly
            // spaced when comments stand between rows. Tray faults point at the level line
            // instead.
            return r.fail(row >= 0 ? row_lines[row] : level_line, "level %d: %s", n, problem);
        }
        return 0;
    };

    while ((got = r.next(&l)) == 0) {
        // Not starts_with_word, since the value may follow the colon directly, as in
        // 'name:Spring'.
        if (l.length >= 5 && std::memcmp(l.text, "name:", 5) == 0) {
            if (named) return r.fail(l.number, "a second name: a pack has one");
            if (level != nullptr) return r.fail(l.number, "the name must come before the first level");
            size_t b = 5;
            while (b < l.length && is_space(l.text[b])) ++b;
            const size_t length = l.length - b;
            if (length == 0) return r.fail(l.number, "the name is empty");
            if (length > pack_name_max) return r.fail(l.number, "the name is longer than %zu characters", pack_name_max);
            for (size_t i = b; i < l.length; ++i) {
                // Reader::next has already refused other control characters and all bytes from
                // 0x7F up, so what this still catches is a tab inside the name.
                if (l.text[i] < 0x20 || l.text[i] > 0x7E) {
                    return r.fail(l.number, "the name may hold only printable ASCII characters");
                }
            }
            std::memcpy(pack->name, l.text + b, length);
            pack->name[length] = 0;
            named = true;
        } else if (starts_with_word(l, "level")) {
            // Closes the level before this one first, while rows, row_lines and level_line still
            // describe it.
            if (finish(l.number) != 0) return 1;
            if (!named) return r.fail(l.number, "the pack has no name: 'name: ...' must come before the first level");
            if (pack->level_count == pack_max_levels) return r.fail(l.number, "more than 8 levels");
            const char* words[3];
            size_t lengths[3];
            const int n = split_words(l, words, lengths, 2);
            const int number = n == 2 ? small_number(words[1], lengths[1], 99) : -1;
            // One test covers a missing or surplus word, a bad number (-1) and a level out of
            // order.
            if (number != pack->level_count + 1) {
                return r.fail(l.number, "expected 'level %d' (levels are numbered from 1 in order)",
                              pack->level_count + 1);
            }
            // The count is raised at once, so from here on it is the current level's number from
            // 1, and its goal sits at index count - 1.
            level = &pack->levels[pack->level_count++];
            level_line = l.number;
            rows = 0;
        } else if (starts_with_word(l, "piece")) {
            if (level == nullptr) return r.fail(l.number, "a piece before the first 'level' line");
            const int n = pack->level_count;
            if (rows < field_rows) {
                return r.fail(l.number, "level %d: a piece before the field's 13 rows (%d so far)", n, rows);
            }
            if (level->tray.count == 8) return r.fail(l.number, "level %d: more than 8 pieces", n);
            const char* words[4];
            size_t lengths[4];
            const int count = split_words(l, words, lengths, 3);
            if (count != 3) return r.fail(l.number, "a piece reads 'piece TT/BB STOCK', as 'piece RG/GB 2'");
            // The length is tested first, so that index 2 is known to lie within the word.
            if (lengths[1] != 5 || words[1][2] != '/') {
                return r.fail(l.number, "a piece's cells read 'TT/BB': its top row, a slash, its bottom row");
            }
            Piece& p = level->tray.pieces[level->tray.count];
            // The places of the four letters around the slash: 'RG/GB' fills cells 0 to 3 with 1,
            // 2, 2, 1.
            const int at[4] = {0, 1, 3, 4};
            for (int i = 0; i < 4; ++i) {
                const char c = words[1][at[i]];
                const int8_t v = colour_of(c);
                // Refuses '.' (0) as well as unknown letters (-1), as a piece has no empty cells.
                if (v < Red) return r.fail(l.number, "a piece cell '%c': each is R, G, B or M", c);
                p.cells[i] = v;
            }
            const int stock = small_number(words[2], lengths[2], pack_max_stock);
            if (stock < 0) return r.fail(l.number, "a stock must be a whole number from 1 to 63");
            p.stock = stock;
            // Counted only once cells and stock are both read. The first piece also ends the
            // field, since rows are accepted only while the tray is empty.
            ++level->tray.count;
        } else if (starts_with_word(l, "chain")) {
            // Needs only an open level, so the goal may stand before, between or after the rows
            // and pieces.
            if (level == nullptr) return r.fail(l.number, "a chain goal before the first 'level' line");
            const int n = pack->level_count;
            int8_t& goal = pack->chain_goal[n - 1];
            if (goal != 0) return r.fail(l.number, "level %d: a second chain goal: a level has one", n);
            const char* words[3];
            size_t lengths[3];
            const int count = split_words(l, words, lengths, 2);
            const int value = count == 2 ? small_number(words[1], lengths[1], pack_max_chain_goal) : -1;
            if (value < pack_min_chain_goal) {
                return r.fail(l.number, "level %d: a chain goal reads 'chain N', N a whole number from %d to %d", n,
                              pack_min_chain_goal, pack_max_chain_goal);
            }
            goal = static_cast<int8_t>(value);
        } else if (level != nullptr && rows < field_rows && level->tray.count == 0) {
            const int n = pack->level_count;
            if (l.length != field_columns) {
                return r.fail(l.number, "level %d: field row %d has %zu characters, not 10", n, rows, l.length);
            }
            for (int c = 0; c < field_columns; ++c) {
                const int8_t v = colour_of(l.text[c]);
                if (v < 0) {
                    return r.fail(l.number, "level %d: unknown letter '%c' in field row %d: use . R G B M", n,
                                  l.text[c], rows);
                }
                level->initial_field.cells[field_columns * rows + c] = v;
            }
            row_lines[rows++] = l.number;
        } else if (level != nullptr && rows == field_rows && level->tray.count == 0) {
            return r.fail(l.number, "level %d: a 14th field row, or a line that is no piece: a field has 13 rows",
                          pack->level_count);
        } else if (!named) {
            return r.fail(l.number, "expected 'name: ...'");
        } else {
            return r.fail(l.number, "expected 'level %d', 'piece ...', 'chain N' or a field row",
                          pack->level_count + 1);
        }
    }
    // The reader has already filled in the error for 2; only 1, the end of the text, goes on to
    // the closing checks.
    if (got == 2) return 1;
    // The last level has no following level line to close it, so it is checked here.
    if (finish(r.number) != 0) return 1;
    if (!named) return r.fail(r.number, "the pack has no name");
    if (pack->level_count == 0) return r.fail(r.number, "no levels: a pack holds 1 to 8");
    return 0;
}

int read_pack_file(const char* path, Pack* pack, PackError* error) {
    *error = PackError{};
    // Without O_NONBLOCK, opening a named pipe would wait for a writer before the file type could
    // be checked.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::snprintf(error->message, sizeof error->message, "cannot open: %s", std::strerror(errno));
        return 1;
    }
    struct stat st;
    // Asks about the open descriptor, not the path, so the file checked is the one that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        std::snprintf(error->message, sizeof error->message, "not a plain file");
        return 1;
    }
    // One byte more than a pack may have tells a file that is too large.
    char* text = new (std::nothrow) char[pack_file_max + 1];
    if (text == nullptr) {
        ::close(fd);
        std::snprintf(error->message, sizeof error->message, "no memory to read it");
        return 1;
    }
    size_t size = 0;
    // A read may return less than asked for, so it repeats until the end of the file or until the
    // one extra byte is filled.
    while (size <= pack_file_max) {
        const ssize_t n = ::read(fd, text + size, pack_file_max + 1 - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close may change errno before the message is made.
            const int e = errno;
            ::close(fd);
            delete[] text;
            std::snprintf(error->message, sizeof error->message, "cannot read: %s", std::strerror(e));
            return 1;
        }
        if (n == 0) break;
        size += static_cast<size_t>(n);
    }
    ::close(fd);
    int result = 1;
    if (size > pack_file_max) {
        std::snprintf(error->message, sizeof error->message, "larger than %zu KiB: not a pack", pack_file_max / 1024);
    } else {
        result = parse_pack(text, size, pack, error);
    }
    // Possible because parse_pack copies the name and cells into the Pack and keeps no pointer
    // into the text.
    delete[] text;
    return result;
}

// For a valid pack the result reads back through parse_pack. Both kinds of comment go in as they
// are, so the caller supplies the '#'. A level comment must also bring its own newline, while the
// header gets one here; level_comments needs an entry for each level.
std::string format_pack(const Pack& pack, const std::string* level_comments, const char* header_comment) {
    std::string out = "tamafuri-pack 1\n";
    if (header_comment != nullptr) {
        out += header_comment;
        out += "\n";
    }
    out += "name: ";
    out += pack.name;
    out += "\n";
    for (int n = 0; n < pack.level_count; ++n) {
        const ChallengeLevel& level = pack.levels[n];
        out += "\n";
        if (level_comments != nullptr) out += level_comments[n];
        out += "level " + std::to_string(n + 1) + "\n";
        for (int r = 0; r < field_rows; ++r) {
            for (int c = 0; c < field_columns; ++c) {
                const int8_t v = level.initial_field.cells[field_columns * r + c];
                // A value outside the table becomes '?', which avoids reading past the letters and
                // which parse_pack refuses.
                out += v >= Empty && v <= Magenta ? letters[v] : '?';
            }
            out += "\n";
        }
        for (int i = 0; i < level.tray.count; ++i) {
            const Piece& p = level.tray.pieces[i];
            // Ample: 12 characters up to the stock, at most 11 for an int, the newline and the
            // closing zero make 25.
            char line[48];
            auto letter = [](int8_t v) { return v >= Empty && v <= Magenta ? letters[v] : '?'; };
            std::snprintf(line, sizeof line, "piece %c%c/%c%c %d\n", letter(p.cells[0]), letter(p.cells[1]),
                          letter(p.cells[2]), letter(p.cells[3]), static_cast<int>(p.stock));
            out += line;
        }
        if (pack.chain_goal[n] != 0) out += "chain " + std::to_string(pack.chain_goal[n]) + "\n";
    }
    return out;
}

// Covers the fields, trays and goals but not the name, so renaming a pack keeps its id. The order
// and width of the bytes added are part of the id: changing either gives every pack a new one.
void pack_id(const Pack& pack, char out[17]) {
    uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
    auto add = [&h](uint8_t byte) {
        h ^= byte;
        h *= 0x100000001B3ull;
    };
    add(static_cast<uint8_t>(pack.level_count));
    for (int n = 0; n < pack.level_count && n < pack_max_levels; ++n) {
        const ChallengeLevel& level = pack.levels[n];
        for (int8_t v : level.initial_field.cells) add(static_cast<uint8_t>(v));
        add(static_cast<uint8_t>(level.tray.count));
        for (int i = 0; i < level.tray.count && i < 8; ++i) {
            for (int8_t v : level.tray.pieces[i].cells) add(static_cast<uint8_t>(v));
            add(static_cast<uint8_t>(level.tray.pieces[i].stock));
        }
    }
    // The goals only when there are some: the progress of a pack without
    // goals stays where it always was.
    bool goals = false;
    for (int n = 0; n < pack.level_count && n < pack_max_levels; ++n) goals = goals || pack.chain_goal[n] != 0;
    if (goals) {
        // A marker byte ahead of the goals. Levels without a goal then add their 0, so that each
        // goal keeps its level's place.
        add('c');
        for (int n = 0; n < pack.level_count && n < pack_max_levels; ++n) add(static_cast<uint8_t>(pack.chain_goal[n]));
    }
    static const char hex[] = "0123456789abcdef";
    // Takes four bits at a time from the top: shift 60 for the first digit, 0 for the last.
    // Leading zeros stay, so the id is 16 digits long for any hash.
    for (int i = 0; i < 16; ++i) out[i] = hex[(h >> (60 - 4 * i)) & 15];
    out[16] = 0;
}
