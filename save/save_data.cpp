#include "save/save_data.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// The hands log and the chain log of each difficulty in turn.
const char* const practice_paths[2 * difficulty_count] = {
    "Save_data/log_easy_hands",   "Save_data/log_easy_chain", "Save_data/log_normal_hands",
    "Save_data/log_normal_chain", "Save_data/log_hard_hands", "Save_data/log_hard_chain"};
const char* const marker_paths[level_count] = {
    "Save_data/Level1_Save", "Save_data/Level2_Save", "Save_data/Level3_Save",
    "Save_data/Level4_Save", "Save_data/Level5_Save", "Save_data/Level6_Save",
    "Save_data/Level7_Save", "Save_data/Level8_Save"};

// One per level; 88, 88, 91, 88, 88, 87, 91 and 138 bytes.
const char* const clear_tokens[level_count] = {
    // TMFR/CS-Lv1:だんごの試練・第一幕を突破！ #7919~ADGJMPSVYbehknqtwz258BEHKNQTWZcfilorux036
    "TMFR/CS-Lv1:\x82\xbe\x82\xf1\x82\xb2\x82\xcc\x8e\x8e\x97\xfb\x81\x45\x91\xe6\x88\xea\x96\x8b\x82\xf0\x93\xcb\x94\x6a\x81\x49 #7919~ADGJMPSVYbehknqtwz258BEHKNQTWZcfilorux036",
    // TMFR/CS-Lv2:青い空に赤い実、第二幕を突破！ #5831~FILORUXadgjmpsvy147ADGJMPSVYbehknqtwz25
    "TMFR/CS-Lv2:\x90\xc2\x82\xa2\x8b\xf3\x82\xc9\x90\xd4\x82\xa2\x8e\xc0\x81\x41\x91\xe6\x93\xf1\x96\x8b\x82\xf0\x93\xcb\x94\x6a\x81\x49 #5831~FILORUXadgjmpsvy147ADGJMPSVYbehknqtwz25",
    // TMFR/CS-Lv3:四つそろえば消える道理、第三幕突破！ #3743~KNQTWZcfilorux0369CFILORUXadgjmpsvy1
    "TMFR/CS-Lv3:\x8e\x6c\x82\xc2\x82\xbb\x82\xeb\x82\xa6\x82\xce\x8f\xc1\x82\xa6\x82\xe9\x93\xb9\x97\x9d\x81\x41\x91\xe6\x8e\x4f\x96\x8b\x93\xcb\x94\x6a\x81\x49 #3743~KNQTWZcfilorux0369CFILORUXadgjmpsvy1",
    // TMFR/CS-Lv4:積み上げた色の塔、第四幕を突破！ #1655~PSVYbehknqtwz258BEHKNQTWZcfilorux0369
    "TMFR/CS-Lv4:\x90\xcf\x82\xdd\x8f\xe3\x82\xb0\x82\xbd\x90\x46\x82\xcc\x93\x83\x81\x41\x91\xe6\x8e\x6c\x96\x8b\x82\xf0\x93\xcb\x94\x6a\x81\x49 #1655~PSVYbehknqtwz258BEHKNQTWZcfilorux0369",
    // TMFR/CS-Lv5:連鎖の鐘が鳴る、第五幕を突破！ #9574~UXadgjmpsvy147ADGJMPSVYbehknqtwz258BEHK
    "TMFR/CS-Lv5:\x98\x41\x8d\xbd\x82\xcc\x8f\xe0\x82\xaa\x96\xc2\x82\xe9\x81\x41\x91\xe6\x8c\xdc\x96\x8b\x82\xf0\x93\xcb\x94\x6a\x81\x49 #9574~UXadgjmpsvy147ADGJMPSVYbehknqtwz258BEHK",
    // TMFR/CS-Lv6:七つの皿を使い切り、第六幕突破！ #7486~Zcfilorux0369CFILORUXadgjmpsvy147ADG
    "TMFR/CS-Lv6:\x8e\xb5\x82\xc2\x82\xcc\x8e\x4d\x82\xf0\x8e\x67\x82\xa2\x90\xd8\x82\xe8\x81\x41\x91\xe6\x98\x5a\x96\x8b\x93\xcb\x94\x6a\x81\x49 #7486~Zcfilorux0369CFILORUXadgjmpsvy147ADG",
    // TMFR/CS-Lv7:長い串も最後まで、第七幕を突破！ #5398~ehknqtwz258BEHKNQTWZcfilorux0369CFILORUX
    "TMFR/CS-Lv7:\x92\xb7\x82\xa2\x8b\xf8\x82\xe0\x8d\xc5\x8c\xe3\x82\xdc\x82\xc5\x81\x41\x91\xe6\x8e\xb5\x96\x8b\x82\xf0\x93\xcb\x94\x6a\x81\x49 #5398~ehknqtwz258BEHKNQTWZcfilorux0369CFILORUX",
    // TMFR/CS-Lv8:全ての試練を越えし者、第八幕を突破！玉振りの名人と認む。 #3310~jmpsvy147ADGJMPSVYbehknqtwz258BEHKNQTWZcfilorux0369CFILORUXadgj
    "TMFR/CS-Lv8:\x91\x53\x82\xc4\x82\xcc\x8e\x8e\x97\xfb\x82\xf0\x89\x7a\x82\xa6\x82\xb5\x8e\xd2\x81\x41\x91\xe6\x94\xaa\x96\x8b\x82\xf0\x93\xcb\x94\x6a\x81\x49\x8b\xca\x90\x55\x82\xe8\x82\xcc\x96\xbc\x90\x6c\x82\xc6\x94\x46\x82\xde\x81\x42 #3310~jmpsvy147ADGJMPSVYbehknqtwz258BEHKNQTWZcfilorux0369CFILORUXadgj",
};

const char stored_newline = static_cast<char>('\n' ^ log_scramble_byte);

// The record of one value: its decimal text and a newline, scrambled.
size_t make_record(int32_t value, char* record) {
    format_decimal(value, record);
    size_t size = std::strlen(record);
    record[size++] = '\n';
    record[size] = 0;
    for (size_t i = 0; i < size; ++i) record[i] = static_cast<char>(scramble_char(static_cast<uint8_t>(record[i])));
    return size;
}

// The practice logs as files of lines: a line is a record. A record cut
// short by a crash is at most the digits of a 32-bit number and a sign;
// another user's log is copied up to what the record screen reads of one.
const LineFiles practice_logs = {"Save_data", practice_paths, 2 * difficulty_count, stored_newline, 16,
                                 log_read_bound};

}  // namespace

const char* practice_log_path(int32_t difficulty, bool chain) {
    if (difficulty < 0 || difficulty >= difficulty_count) return nullptr;
    return practice_paths[2 * difficulty + (chain ? 1 : 0)];
}

const char* level_marker_path(int32_t level) {
    if (level < 1 || level > level_count) return nullptr;
    return marker_paths[level - 1];
}

const char* clear_token(int32_t level) {
    if (level < 1 || level > level_count) return nullptr;
    return clear_tokens[level - 1];
}

int format_decimal(double value, char* buffer) {
    char* out = buffer;
    if (value != value) value = 0;  // not a number: written as 0
    if (!(value >= 0)) {
        *out++ = '-';
        value = -value;
    }
    // The integer part, taken in 64 bits so that every 32-bit value (the
    // most negative one included) is written exactly; larger magnitudes are
    // held at the top of the range instead of overflowing the conversion.
    uint64_t whole = 0;
    if (value >= 1.8e19) {
        whole = 18000000000000000000u;
    } else if (value >= 1) {
        whole = static_cast<uint64_t>(value);
    }
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    while (count > 0) *out++ = digits[--count];
    *out = 0;
    return 0;
}

uint8_t scramble_char(uint8_t c) { return static_cast<uint8_t>(c ^ log_scramble_byte); }

int parse_log(const char* text, int32_t* slots) {
    int count = 0;
    for (const char* p = text; *p != 0; ++p) {
        uint8_t c = scramble_char(static_cast<uint8_t>(*p));
        if (c >= '0' && c <= '9') {
            // Too many digits wrap around, in unsigned arithmetic where the
            // wrap is defined.
            uint32_t v = static_cast<uint32_t>(slots[count]) * 10u + static_cast<uint32_t>(c - '0');
            slots[count] = static_cast<int32_t>(v);
        } else if (c == '\n') {
            ++count;
        }
    }
    return count;
}

void log_scan_start(LogScan& scan) {
    scan.stats.count = 0;
    scan.stats.least = -1;
    scan.stats.most = -1;
    scan.stats.sum = 0.0;
    scan.current = 0;
    scan.chars = 0;
    scan.ended = false;
}

void log_scan_feed(LogScan& scan, const char* bytes, size_t size) {
    // A whole-file read would have stopped after INT32_MAX - 1 characters,
    // the most file_size_code counts; so does this.
    const int64_t char_limit = INT32_MAX - 1;
    for (size_t i = 0; i < size && !scan.ended; ++i) {
        const uint8_t stored = static_cast<uint8_t>(bytes[i]);
        if (stored == 13) continue;  // not a character in text mode
        if (stored == 26 || stored == 0 || scan.chars >= char_limit) {
            scan.ended = true;  // the end of the text, or of the log
            break;
        }
        ++scan.chars;
        const uint8_t c = scramble_char(stored);
        if (c >= '0' && c <= '9') {
            scan.current = scan.current * 10u + static_cast<uint32_t>(c - '0');
        } else if (c == '\n') {
            const int32_t value = static_cast<int32_t>(scan.current);
            LogStats& st = scan.stats;
            if (st.count == 0 || value < st.least) st.least = value;
            if (st.count == 0 || value > st.most) st.most = value;
            st.sum += value;
            ++st.count;
            scan.current = 0;
        }
    }
}

int read_log_stats(const char* path, LogStats* stats) {
    LogScan scan;
    log_scan_start(scan);
    *stats = scan.stats;
    const int fd = open_for_reading(path);
    if (fd < 0) return 1;
    static char chunk[log_read_chunk];
    uint64_t left = log_read_bound;
    while (!scan.ended && left > 0) {
        const size_t want = left < sizeof chunk ? static_cast<size_t>(left) : sizeof chunk;
        const ssize_t n = ::read(fd, chunk, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end, or a read error: keep what was read
        left -= static_cast<uint64_t>(n);
        log_scan_feed(scan, chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    *stats = scan.stats;
    return 0;
}

// A won game is one unit across its two logs: both records go through the
// file layer's journal, so that a game that ends in the middle of its save
// has the missing half completed by the next game (and never a record
// twice). The outcome is the PlayOutcome: 0 is a win.
void append_practice_log(int32_t difficulty, int32_t moves, int32_t best_chain, uint8_t outcome) {
    if (outcome != 0) return;
    const char* hands_path = practice_log_path(difficulty, false);
    const char* chain_path = practice_log_path(difficulty, true);
    if (hands_path == nullptr || chain_path == nullptr) return;

    char hands_record[512], chain_record[512];
    const LineAppend records[2] = {{hands_path, hands_record, make_record(moves, hands_record)},
                                   {chain_path, chain_record, make_record(best_chain, chain_record)}};
    append_lines_once(practice_logs, records, 2);
    keep_saved_files();
}

void finish_practice_records() { finish_line_appends(practice_logs); }

void tidy_save_folder() {
    const char* names[records_folder_names];
    for (int d = 0; d < difficulty_count; ++d) {
        names[2 * d] = practice_log_path(d, false) + std::strlen("Save_data/");
        names[2 * d + 1] = practice_log_path(d, true) + std::strlen("Save_data/");
    }
    for (int level = 1; level <= level_count; ++level)
        names[2 * difficulty_count + level - 1] = level_marker_path(level) + std::strlen("Save_data/");
    remove_leftover_temporaries("Save_data", names, records_folder_names);
    // The markers of every level pack played, one folder each.
    DIR* packs = ::opendir("Save_data/packs");
    if (packs != nullptr) {
        while (const dirent* e = ::readdir(packs)) {
            if (e->d_name[0] == '.') continue;
            char folder[PATH_MAX];
            if (std::snprintf(folder, sizeof folder, "Save_data/packs/%s", e->d_name) >=
                static_cast<int>(sizeof folder))
                continue;
            remove_leftover_temporaries(folder, names + 2 * difficulty_count, level_count);
        }
        ::closedir(packs);
    }
    finish_practice_records();
}

void mark_level_cleared(uint8_t level) { mark_marker_cleared(level_marker_path(level), clear_token(level)); }

void mark_level_played(uint8_t level) { mark_marker_played(level_marker_path(level)); }

void mark_marker_cleared(const char* path, const char* token) {
    if (path == nullptr || token == nullptr) return;
    if (!write_whole_file(path, token)) {
        report_unsaved(path, errno);
        // No room for the token: the level was still played, and an empty
        // marker needs no room on the disk.
        create_if_missing(path);
    }
    keep_saved_files();
}

void mark_marker_played(const char* path) {
    if (path == nullptr) return;
    create_if_missing(path);
    keep_saved_files();
}
