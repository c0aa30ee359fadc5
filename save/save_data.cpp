#include "save/save_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "puzzle/puzzle.h"

namespace {

const char* const hands_paths[difficulty_count] = {
    "Save_data/log_easy_hands", "Save_data/log_normal_hands", "Save_data/log_hard_hands"};
const char* const chain_paths[difficulty_count] = {
    "Save_data/log_easy_chain", "Save_data/log_normal_chain", "Save_data/log_hard_chain"};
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

// Writes all of data to fd, riding out short writes and interruptions.
bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Flushes the folder holding path, so that a rename inside it is on disk.
void sync_parent_folder(const char* path) {
    char folder[512];
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::strcpy(folder, ".");
    } else {
        size_t n = static_cast<size_t>(slash - path);
        if (n == 0) n = 1;  // the root folder
        if (n >= sizeof folder) return;
        std::memcpy(folder, path, n);
        folder[n] = 0;
    }
    int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

const char* practice_log_path(int32_t difficulty, bool chain) {
    if (difficulty < 0 || difficulty >= difficulty_count) return nullptr;
    return chain ? chain_paths[difficulty] : hands_paths[difficulty];
}

const char* level_marker_path(int32_t level) {
    if (level < 1 || level > level_count) return nullptr;
    return marker_paths[level - 1];
}

const char* clear_token(int32_t level) {
    if (level < 1 || level > level_count) return nullptr;
    return clear_tokens[level - 1];
}

int read_text_file(const char* path, char* buffer, size_t buffer_size, size_t* chars_read) {
    if (chars_read != nullptr) *chars_read = 0;
    // Non-blocking so that a pipe in the file's place cannot hang the game;
    // anything but a plain file counts as a file that cannot be opened.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        std::fputc(7, stdout);
        std::fflush(stdout);
        return 1;
    }
    if (buffer_size == 0) {
        ::close(fd);
        return 0;
    }
    size_t kept = 0;
    const size_t room = buffer_size - 1;
    bool ended = false;
    char chunk[4096];
    while (!ended && kept < room) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end, or a read error: keep what was read
        for (ssize_t i = 0; i < n && kept < room; ++i) {
            char c = chunk[i];
            if (c == 13) continue;
            if (c == 26) {
                ended = true;
                break;
            }
            buffer[kept++] = c;
        }
    }
    ::close(fd);
    buffer[kept] = 0;
    if (chars_read != nullptr) *chars_read = kept;
    return 0;
}

int write_text_file(const char* path, const char* text) {
    char temp[512];
    int n = std::snprintf(temp, sizeof temp, "%s.tmp", path);
    if (n < 0 || static_cast<size_t>(n) >= sizeof temp) return 0;
    // A file the player has made read-only stays as it is.
    if (::access(path, F_OK) == 0 && ::access(path, W_OK) != 0) return 0;

    ::unlink(temp);  // a leftover of an interrupted write
    int fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return 0;  // no Save_data folder, or it cannot be written
    bool ok = write_all(fd, text, std::strlen(text));
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp, path) != 0) {
        ::unlink(temp);
        return 0;
    }
    sync_parent_folder(path);
    return 0;
}

int append_text_file(const char* path, const char* text) {
    // Only a plain file is appended to: a FIFO or device in its place must
    // neither block the game nor take the record.
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const char* p = text;
        size_t left = std::strlen(text);
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return 0;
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

void append_practice_log(int32_t difficulty, int32_t moves, int32_t best_chain, uint8_t outcome) {
    if (outcome != Won) return;
    const char* hands = practice_log_path(difficulty, false);
    const char* chain = practice_log_path(difficulty, true);
    if (hands == nullptr || chain == nullptr) return;

    char text[512];
    const char* paths[2] = {hands, chain};
    const int32_t values[2] = {moves, best_chain};
    for (int i = 0; i < 2; ++i) {
        format_decimal(values[i], text);
        for (char* p = text; *p != 0; ++p) *p = static_cast<char>(scramble_char(static_cast<uint8_t>(*p)));
        append_text_file(paths[i], text);
        text[0] = static_cast<char>(scramble_char('\n'));
        text[1] = 0;
        append_text_file(paths[i], text);
    }
}

void mark_level_cleared(uint8_t level) {
    const char* path = level_marker_path(level);
    const char* token = clear_token(level);
    if (path == nullptr || token == nullptr) return;
    write_text_file(path, token);
}
