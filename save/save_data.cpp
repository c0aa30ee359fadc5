#include "save/save_data.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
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
    char folder[PATH_MAX];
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

// ---- Replacing a file ----------------------------------------------------------

// Follows symbolic links from path to the name of the file they lead to
// (which need not exist yet) in out. False when the links go round in a
// circle or a name is too long: nothing can be written there.
bool follow_links(const char* path, char* out, size_t out_size) {
    const size_t length = std::strlen(path);
    if (length >= out_size) return false;
    std::memcpy(out, path, length + 1);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(out, link, sizeof link - 1);
        if (n < 0) return false;
        link[n] = 0;
        if (link[0] == '/') {
            if (static_cast<size_t>(n) >= out_size) return false;
            std::memcpy(out, link, static_cast<size_t>(n) + 1);
        } else {
            // Relative to the folder that holds the link.
            const char* slash = std::strrchr(out, '/');
            const size_t keep = slash == nullptr ? 0 : static_cast<size_t>(slash - out) + 1;
            if (keep + static_cast<size_t>(n) >= out_size) return false;
            std::memcpy(out + keep, link, static_cast<size_t>(n) + 1);
        }
    }
    return false;
}

// Creates a temporary file beside path under a name no one uses:
// path + "." and six letters. Its name goes to temp; -1 when none can be made.
int open_spare_temp(const char* path, char* temp, size_t temp_size) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
                    (static_cast<uint64_t>(::getpid()) << 40);
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[7];
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            suffix[i] = letters[(seed >> 33) % (sizeof letters - 1)];
        }
        suffix[6] = 0;
        const int n = std::snprintf(temp, temp_size, "%s.%s", path, suffix);
        if (n < 0 || static_cast<size_t>(n) >= temp_size) return -1;
        const int fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

enum ReplaceResult : int8_t { Replaced, NoTemporaryFile, NotWritten, NotRenamed };

// The normal way to write a file: the text goes into a temporary file beside
// it, which is then renamed over it.
ReplaceResult replace_through_temp(const char* path, const char* text, size_t size) {
    char temp[PATH_MAX + 16];
    const int n = std::snprintf(temp, sizeof temp, "%s.tmp", path);
    if (n < 0 || static_cast<size_t>(n) >= sizeof temp) return NoTemporaryFile;
    ::unlink(temp);  // a leftover of an interrupted write
    int fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // A leftover that cannot be removed (a folder, or another user's file)
    // must not block the file for good.
    if (fd < 0 && errno == EEXIST) fd = open_spare_temp(path, temp, sizeof temp);
    if (fd < 0) return NoTemporaryFile;
    bool ok = write_all(fd, text, size);
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        // The disk is full or the file may not grow: writing in place would
        // fail the same way, after destroying the old content.
        ::unlink(temp);
        return NotWritten;
    }
    if (std::rename(temp, path) != 0) {
        ::unlink(temp);
        return NotRenamed;
    }
    sync_parent_folder(path);
    return Replaced;
}

// True when the open file holds exactly the size bytes of text.
bool file_holds(int fd, const char* text, size_t size) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(size)) return false;
    char chunk[4096];
    size_t at = 0;
    while (at < size) {
        const size_t want = size - at < sizeof chunk ? size - at : sizeof chunk;
        const ssize_t got = ::pread(fd, chunk, want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || std::memcmp(chunk, text + at, static_cast<size_t>(got)) != 0) return false;
        at += static_cast<size_t>(got);
    }
    return true;
}

// The fallback when no temporary file can be used: the file is opened (and
// created when missing) and rewritten where it is. A file that already
// holds the text is not touched, so that a failing write cannot undo it.
void rewrite_in_place(const char* path, const char* text, size_t size) {
    int fd = ::open(path, O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES) fd = ::open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || file_holds(fd, text, size)) {
        ::close(fd);
        return;
    }
    // The new bytes go over the old ones first and the rest is cut off
    // after, so that on a full disk the blocks already held are reused.
    const char* p = text;
    size_t left = size;
    off_t at = 0;
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, left, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        at += n;
        left -= static_cast<size_t>(n);
    }
    if (left == 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0) ::fsync(fd);
    ::close(fd);
}

// ---- Appending log records -----------------------------------------------------

// Opens a log for appending one record, creating it when missing (created
// then tells so). Only a plain file counts: a FIFO or device in its place
// must neither block the game nor take the record. The log is opened for
// reading too when allowed, so that a half record at its end can be found.
int open_log(const char* path, bool* created) {
    *created = false;
    const int flags = O_APPEND | O_NONBLOCK | O_CLOEXEC;
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = ::open(path, O_RDWR | flags);
        if (fd < 0 && errno == EACCES) fd = ::open(path, O_WRONLY | flags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | flags, 0666);
            if (fd >= 0) {
                *created = true;
            } else if (errno != EEXIST) {
                return -1;
            }
        } else if (fd < 0) {
            return -1;
        }
    }
    // Still missing yet "existing": a symbolic link to a file not made yet.
    if (fd < 0 && errno == EEXIST) fd = ::open(path, O_RDWR | O_CREAT | flags, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits, for two seconds at most, until no other game is saving into this
// log; after that it goes on without the lock rather than lose the record.
void lock_log(int fd) {
    for (int i = 0; i < 2000; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR)) return;
        struct timespec pause = {0, 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

// True when the open file descriptor is still the file at path (no other
// game replaced or removed it while this one waited for the lock).
bool still_at(int fd, const char* path) {
    struct stat open_st, path_st;
    return ::fstat(fd, &open_st) == 0 && ::stat(path, &path_st) == 0 && open_st.st_dev == path_st.st_dev &&
           open_st.st_ino == path_st.st_ino;
}

off_t file_length(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

const char stored_newline = static_cast<char>('\n' ^ log_scramble_byte);

// Cuts off whatever follows the last whole record of the log: digits of a
// record whose newline never reached the disk. Returns false when the log
// cannot be read.
bool cut_half_record(int fd) {
    off_t end = file_length(fd);
    if (end <= 0) return end == 0;
    char chunk[4096];
    off_t keep = 0;
    off_t at = end;
    bool found = false;
    while (at > 0 && !found) {
        const size_t want = at < static_cast<off_t>(sizeof chunk) ? static_cast<size_t>(at) : sizeof chunk;
        const ssize_t got = ::pread(fd, chunk, want, at - static_cast<off_t>(want));
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(want)) return false;
        at -= static_cast<off_t>(want);
        for (size_t i = want; i-- > 0;) {
            if (chunk[i] == stored_newline) {
                keep = at + static_cast<off_t>(i) + 1;
                found = true;
                break;
            }
        }
    }
    if (keep != end && ::ftruncate(fd, keep) != 0) return false;
    return true;
}

// The number of records (stored newlines) in the log, and in *after_record
// the length of the log up to the end of record number `wanted` (when the
// log has that many). -1 when it cannot be read.
int64_t count_records(int fd, int64_t wanted, off_t* after_record) {
    char chunk[log_read_chunk];
    int64_t count = 0;
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) return count;
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] == stored_newline && ++count == wanted) *after_record = at + i + 1;
        }
        at += got;
    }
}

// Brings the two logs of a difficulty back into step before a new game is
// added: half records at their ends are cut off, and when one log holds one
// record more than the other (a game was cut off between the two), that
// record is dropped. Logs further apart were not left so by a cut save
// (they were edited, or one was removed), and which records belong
// together cannot be told; they are left as they are. False when the logs
// cannot be read; they are then left as they are too.
bool tidy_logs(int hands_fd, int chain_fd) {
    if (!cut_half_record(hands_fd) || !cut_half_record(chain_fd)) return false;
    off_t unused = 0;
    const int64_t hands = count_records(hands_fd, -1, &unused);
    const int64_t chain = count_records(chain_fd, -1, &unused);
    if (hands < 0 || chain < 0) return false;
    if (hands == chain || (hands - chain != 1 && chain - hands != 1)) return true;
    const int longer = hands > chain ? hands_fd : chain_fd;
    const int64_t keep = hands > chain ? chain : hands;
    off_t length = 0;
    if (keep > 0 && count_records(longer, keep, &length) < 0) return false;
    return ::ftruncate(longer, length) == 0;
}

// Appends one record in a single write. When the whole record is in, its
// offset goes to *start; a record that lands only in part is cut off again
// (from where it landed, so a partial record of this game never stays).
bool append_record(int fd, const char* record, size_t size, off_t* start) {
    const off_t before = file_length(fd);
    ssize_t n;
    do {
        n = ::write(fd, record, size);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;  // nothing landed
    off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < n) end = before + n;
    if (static_cast<size_t>(n) == size) {
        *start = end - n;
        return true;
    }
    // Shortening a file works on a full disk and under a file-size limit
    // alike; should it fail anyway, the half record is cut off before the
    // next one is written (tidy_logs).
    const int cut = ::ftruncate(fd, end - n);
    static_cast<void>(cut);
    return false;
}

// Takes a record back from the end of the log, when it is still last.
void take_back(int fd, off_t start, size_t size) {
    if (file_length(fd) != start + static_cast<off_t>(size)) return;
    const int cut = ::ftruncate(fd, start);
    static_cast<void>(cut);
}

// Removes a log this call created, when nothing is in it.
void remove_if_empty(int fd, const char* path, bool created) {
    if (created && file_length(fd) == 0 && still_at(fd, path)) ::unlink(path);
}

// The record of one value: its decimal text and a newline, scrambled.
size_t make_record(int32_t value, char* record) {
    format_decimal(value, record);
    size_t size = std::strlen(record);
    record[size++] = '\n';
    record[size] = 0;
    for (size_t i = 0; i < size; ++i) record[i] = static_cast<char>(scramble_char(static_cast<uint8_t>(record[i])));
    return size;
}

// Opens a save file for reading: non-blocking, so that a pipe in its place
// cannot hang the game, and only a plain file; anything else counts as a file
// that cannot be opened, which rings the bell. The descriptor, or -1.
int open_for_reading(const char* path) {
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        std::fputc(7, stdout);
        std::fflush(stdout);
    }
    return fd;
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
    const int fd = open_for_reading(path);
    if (fd < 0) return 1;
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
    // A symbolic link keeps pointing at the file it names; that file takes
    // the text.
    char target[PATH_MAX];
    if (!follow_links(path, target, sizeof target)) return 0;
    // A file the player has made read-only stays as it is.
    if (::faccessat(AT_FDCWD, target, F_OK, AT_EACCESS) == 0 &&
        ::faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0)
        return 0;
    const size_t size = std::strlen(text);
    switch (replace_through_temp(target, text, size)) {
    case Replaced:
    case NotWritten: break;
    case NoTemporaryFile:
    case NotRenamed: rewrite_in_place(target, text, size); break;
    }
    return 0;
}

int append_text_file(const char* path, const char* text) {
    bool created = false;
    const int fd = open_log(path, &created);
    if (fd < 0) return 0;
    off_t start = 0;
    const size_t size = std::strlen(text);
    if (size > 0 && !append_record(fd, text, size, &start)) remove_if_empty(fd, path, created);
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
    while (!scan.ended) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end, or a read error: keep what was read
        log_scan_feed(scan, chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    *stats = scan.stats;
    return 0;
}

// Two games saving into one folder at once: the lock on the hands log (an
// advisory flock) makes them take turns, so their records neither mix nor
// pair up wrongly. Its limits: it holds between programs that take it, on
// one machine (a network file system may not pass it on); a game that
// cannot have it within two seconds saves without it. Unlocked, each record
// is still one append, so records do not interleave on a local disk, but a
// record cut short is cut off from where it landed, together with whatever
// the other game appended after it meanwhile, and a hands record is taken
// back only while it is still the last one, so the logs can then end up one
// game apart (the next save sets that right). No partial record of this
// game is ever left behind.
void append_practice_log(int32_t difficulty, int32_t moves, int32_t best_chain, uint8_t outcome) {
    if (outcome != Won) return;
    const char* hands_path = practice_log_path(difficulty, false);
    const char* chain_path = practice_log_path(difficulty, true);
    if (hands_path == nullptr || chain_path == nullptr) return;

    char hands_record[512], chain_record[512];
    const size_t hands_size = make_record(moves, hands_record);
    const size_t chain_size = make_record(best_chain, chain_record);

    // The hands log is locked while both logs are written, and opened again
    // when another game replaced it meanwhile.
    bool hands_created = false;
    int hands = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        hands = open_log(hands_path, &hands_created);
        if (hands < 0) return;
        lock_log(hands);
        if (still_at(hands, hands_path)) break;
        ::close(hands);
        hands = -1;
    }
    if (hands < 0) return;
    bool chain_created = false;
    const int chain = open_log(chain_path, &chain_created);
    if (chain < 0) {
        remove_if_empty(hands, hands_path, hands_created);
        ::close(hands);
        return;
    }

    tidy_logs(hands, chain);
    off_t hands_start = 0, chain_start = 0;
    if (!append_record(hands, hands_record, hands_size, &hands_start)) {
        remove_if_empty(chain, chain_path, chain_created);
        remove_if_empty(hands, hands_path, hands_created);
    } else if (!append_record(chain, chain_record, chain_size, &chain_start)) {
        take_back(hands, hands_start, hands_size);
        remove_if_empty(chain, chain_path, chain_created);
        remove_if_empty(hands, hands_path, hands_created);
    }
    ::close(chain);
    ::close(hands);  // lets the next game in
}

void mark_level_cleared(uint8_t level) {
    const char* path = level_marker_path(level);
    const char* token = clear_token(level);
    if (path == nullptr || token == nullptr) return;
    write_text_file(path, token);
}
