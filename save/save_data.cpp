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

#include "platform/platform.h"
#include "rules/puzzle.h"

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

void pause_at(SavePoint point) {
    if (save_pause != nullptr) save_pause(point);
}

// ---- Telling the player about a save that could not be made ------------------

// The files already reported in this run: each is named once, however often
// it fails again.
constexpr int reported_slots = 32;
char reported[reported_slots][96];
int reported_count = 0;

// True the first time a path is named in this run.
bool first_report(const char* path) {
    for (int i = 0; i < reported_count; ++i) {
        if (std::strncmp(reported[i], path, sizeof reported[i]) == 0) return false;
    }
    if (reported_count < reported_slots) {
        std::snprintf(reported[reported_count], sizeof reported[0], "%s", path);
        ++reported_count;
    }
    return true;
}

// One line on standard error: the file and why it could not be written.
// `error` is an errno value; a file the player owns and may not write is
// called read-only, since that is what the player did to it.
void report_unsaved(const char* path, int error) {
    if (!first_report(path)) return;
    const char* why = std::strerror(error);
    struct stat st;
    if ((error == EACCES || error == EPERM) && ::stat(path, &st) == 0 && st.st_uid == ::geteuid())
        why = "the file is read-only";
    std::fprintf(stderr, "tamafuri: %s was not saved: %s\n", path, why);
    std::fflush(stderr);
}

// One line on standard error when another user's save file has been
// replaced by one of the player's own.
void report_replaced(const char* path) {
    if (!first_report(path)) return;
    std::fprintf(stderr,
                 "tamafuri: %s belonged to another user and could not be written; saved into a file of your "
                 "own in its place\n",
                 path);
    std::fflush(stderr);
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
    errno = ELOOP;
    return false;
}

// Creates a temporary file beside path under a name of this writer's own:
// path + "." and six letters, made with O_EXCL, so that two games writing
// the same file never share (or remove) each other's temporary file. Its
// name goes to temp; -1 when none can be made.
int open_own_temp(const char* path, char* temp, size_t temp_size) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint64_t calls = 0;
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
                    (static_cast<uint64_t>(::getpid()) << 40) ^ (++calls * 0x9E3779B97F4A7C15u);
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[7];
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            suffix[i] = letters[(seed >> 33) % (sizeof letters - 1)];
        }
        suffix[6] = 0;
        const int n = std::snprintf(temp, temp_size, "%s.%s", path, suffix);
        if (n < 0 || static_cast<size_t>(n) >= temp_size) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int fd = ::open(temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

enum ReplaceResult : int8_t { Replaced, NoTemporaryFile, NotWritten, NotRenamed };

// Closes the temporary file and puts it in place of path; on any failure it
// is removed again. errno tells why when it fails.
ReplaceResult finish_temp(int fd, const char* temp, const char* path) {
    bool ok = ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp);
        errno = error;
        return NotWritten;
    }
    pause_at(SavePoint::BeforeRename);
    if (std::rename(temp, path) != 0) {
        error = errno;
        ::unlink(temp);
        errno = error;
        return NotRenamed;
    }
    sync_parent_folder(path);
    return Replaced;
}

// The normal way to write a file: the text goes into a temporary file beside
// it, which is then renamed over it.
ReplaceResult replace_through_temp(const char* path, const char* text, size_t size) {
    char temp[PATH_MAX + 16];
    const int fd = open_own_temp(path, temp, sizeof temp);
    if (fd < 0) return NoTemporaryFile;
    if (!write_all(fd, text, size)) {
        // The disk is full or the file may not grow: writing in place would
        // fail the same way, after destroying the old content.
        const int error = errno;
        ::close(fd);
        ::unlink(temp);
        errno = error;
        return NotWritten;
    }
    return finish_temp(fd, temp, path);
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
// False (errno telling why) when the text could not be written.
bool rewrite_in_place(const char* path, const char* text, size_t size) {
    int fd = ::open(path, O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES) fd = ::open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return false;
    }
    if (file_holds(fd, text, size)) {
        ::close(fd);
        return true;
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
    const int error = errno;
    const bool ok = left == 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) errno = left == 0 ? errno : error;
    return ok;
}

// True when path names an existing file that belongs to another user: a
// save file the player cannot write but may replace with a file of their
// own when the folder allows it.
bool owned_by_another(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid != ::geteuid();
}

// Writes text as the whole content of path (links followed). False, with
// errno telling why, when nothing could be written; the file is then as it
// was.
bool write_whole_file(const char* path, const char* text) {
    // A symbolic link keeps pointing at the file it names; that file takes
    // the text.
    char target[PATH_MAX];
    if (!follow_links(path, target, sizeof target)) return false;
    if (::faccessat(AT_FDCWD, target, F_OK, AT_EACCESS) == 0 &&
        ::faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) {
        // A file the player has made read-only stays as it is. Another
        // user's file (left by a start as root, say) is replaced by one of
        // the player's own, which takes a folder the player may write.
        if (!owned_by_another(target)) {
            errno = EACCES;
            return false;
        }
        if (replace_through_temp(target, text, std::strlen(text)) != Replaced) return false;
        report_replaced(path);
        return true;
    }
    const size_t size = std::strlen(text);
    switch (replace_through_temp(target, text, size)) {
    case Replaced: return true;
    case NotWritten: return false;
    case NoTemporaryFile:
    case NotRenamed: break;
    }
    return rewrite_in_place(target, text, size);
}

// ---- Appending log records -----------------------------------------------------

// Opens a log for appending one record, creating it when missing (created
// then tells so). Only a plain file counts: a FIFO or device in its place
// must neither block the game nor take the record. The log is opened for
// reading too when allowed, so that a half record at its end can be found.
// -1 with errno set when it cannot be opened for writing.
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
        errno = EISDIR;
        return -1;
    }
    return fd;
}

// Waits until no other game is saving into this log, however long that
// takes: the holder is another game in the middle of its save. False when
// the file system keeps no locks; the record is then still appended, but
// nothing else in the log is changed.
bool lock_log(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) return true;
        if (errno != EINTR) return false;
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

// The longest tail a record of this game can leave without its newline:
// the digits of any 32-bit number and a sign.
constexpr off_t half_record_bound = 16;

// Cuts off a half record at the end of the log: digits whose newline never
// reached the disk (a crash, or an older version), which the next record's
// digits would otherwise join into a number never played. A log that ends
// in a newline, as every log the game finished writing does, costs one
// byte's read. A tail without a newline longer than any record is not one
// of the game's half records and stays. Returns false when the log cannot
// be read or cut.
bool cut_half_record(int fd) {
    const off_t end = file_length(fd);
    if (end <= 0) return end == 0;
    char last = 0;
    if (::pread(fd, &last, 1, end - 1) != 1) return false;
    if (last == stored_newline) return true;
    char tail[half_record_bound + 1];
    const off_t from = end > half_record_bound + 1 ? end - (half_record_bound + 1) : 0;
    const size_t want = static_cast<size_t>(end - from);
    if (::pread(fd, tail, want, from) != static_cast<ssize_t>(want)) return false;
    off_t keep = -1;
    for (size_t i = want; i-- > 0;) {
        if (tail[i] == stored_newline) {
            keep = from + static_cast<off_t>(i) + 1;
            break;
        }
    }
    if (keep < 0) {
        if (from > 0) return true;  // no record of this game's making
        keep = 0;
    }
    return ::ftruncate(fd, keep) == 0;
}

// Appends one record in a single write. A record that lands only in part
// is cut off again from where it landed, when the log is locked (unlocked,
// another game's record may already follow it; the next locked save cuts
// it instead). False, with errno telling why, when the record is not
// whole on disk.
bool append_record(int fd, const char* record, size_t size, bool locked) {
    const off_t before = file_length(fd);
    ssize_t n;
    do {
        n = ::write(fd, record, size);
    } while (n < 0 && errno == EINTR);
    if (static_cast<size_t>(n) == size) return true;
    const int error = n < 0 ? errno : ENOSPC;
    if (n > 0 && locked) {
        // Shortening a file works on a full disk and under a file-size
        // limit alike.
        off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (end < n) end = before + n;
        const int cut = ::ftruncate(fd, end - n);
        static_cast<void>(cut);
    }
    errno = error;
    return false;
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

// A log of another user that the player may not write, in a folder the
// player may: it is replaced, under its lock, by a file of the player's own
// holding the same bytes and then the record. The old file stays open (and
// locked) in *held until the caller is done. False, with errno set, when
// that cannot be done; the log is then as it was.
bool append_to_own_copy(const char* path, const char* record, size_t size, bool tidy, int* held) {
    char target[PATH_MAX];
    if (!follow_links(path, target, sizeof target)) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int old_fd = ::open(target, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (old_fd < 0) return false;
        struct stat st;
        if (::fstat(old_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(old_fd);
            errno = EISDIR;
            return false;
        }
        const bool locked = lock_log(old_fd);
        if (locked && !still_at(old_fd, target)) {
            ::close(old_fd);  // another game replaced it meanwhile
            continue;
        }
        pause_at(SavePoint::LogLocked);
        if (::access(target, W_OK) == 0) {
            // Another game already made it the player's own: append there.
            ::close(old_fd);
            errno = EAGAIN;
            return false;
        }
        char temp[PATH_MAX + 16];
        const int fd = open_own_temp(target, temp, sizeof temp);
        if (fd < 0) {
            const int error = errno;
            ::close(old_fd);
            errno = error;
            return false;
        }
        bool ok = true;
        char chunk[log_read_chunk];
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(old_fd, chunk, sizeof chunk, at);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) ok = false;
            if (got <= 0) break;
            if (!write_all(fd, chunk, static_cast<size_t>(got))) {
                ok = false;
                break;
            }
            at += got;
        }
        // The copy is no append-only file: after a half record is cut off,
        // the record goes at its new end.
        ok = ok && (!tidy || cut_half_record(fd)) && ::lseek(fd, 0, SEEK_END) >= 0 && write_all(fd, record, size);
        if (!ok) {
            const int error = errno;
            ::close(fd);
            ::unlink(temp);
            ::close(old_fd);
            errno = error;
            return false;
        }
        if (finish_temp(fd, temp, target) != Replaced) {
            const int error = errno;
            ::close(old_fd);
            errno = error;
            return false;
        }
        *held = old_fd;
        return true;
    }
    errno = EAGAIN;
    return false;
}

// Adds one record to the log at path (a half record at its end cut off
// first when tidy is set), on its own: whatever happens to the
// other log of the pair. The log is left locked in *held (-1 when none),
// so that the caller can add the partner record before another game adds
// its own; closing it lets the next game in. Says once on standard error
// when the record could not be saved.
void add_record(const char* path, const char* record, size_t size, bool tidy, int* held) {
    *held = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool created = false;
        const int fd = open_log(path, &created);
        if (fd < 0) {
            const int error = errno;
            if ((error == EACCES || error == EPERM) && owned_by_another(path)) {
                if (append_to_own_copy(path, record, size, tidy, held)) {
                    report_replaced(path);
                    return;
                }
                if (errno == EAGAIN) continue;
                report_unsaved(path, errno);
                return;
            }
            report_unsaved(path, error);
            return;
        }
        const bool locked = lock_log(fd);
        if (locked && !still_at(fd, path)) {
            ::close(fd);  // replaced or removed by another game meanwhile
            continue;
        }
        pause_at(SavePoint::LogLocked);
        // The tidy-up needs the lock and the log's last bytes; without
        // either, the record is appended as it is.
        if (locked && tidy) cut_half_record(fd);
        if (!append_record(fd, record, size, locked)) {
            report_unsaved(path, errno);
            // A log this call made and could put nothing in goes again, so
            // that the record screen keeps showing no games rather than a
            // row of -1.
            if (created && locked && file_length(fd) == 0) ::unlink(path);
        }
        *held = fd;
        return;
    }
    report_unsaved(path, EAGAIN);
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

// Creates the marker empty (played) only where no file of that name exists.
void create_played_marker(const char* path) {
    char target[PATH_MAX];
    if (!follow_links(path, target, sizeof target)) return;
    pause_at(SavePoint::BeforeCreate);
    // Made only where nothing is: O_EXCL never replaces a marker, above all
    // a token that another game has just put there.
    const int fd = ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
        sync_parent_folder(target);
    } else if (errno != EEXIST) {
        report_unsaved(path, errno);
    }
}

}  // namespace

void (*save_pause)(SavePoint) = nullptr;

void forget_reported_saves() { reported_count = 0; }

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
    // Carriage returns are no characters, but reading them takes time: the
    // read stops after text_read_slack bytes more than the characters it
    // can keep.
    uint64_t bytes_left = static_cast<uint64_t>(room) + text_read_slack;
    bool ended = false;
    char chunk[4096];
    while (!ended && kept < room && bytes_left > 0) {
        const size_t want = bytes_left < sizeof chunk ? static_cast<size_t>(bytes_left) : sizeof chunk;
        ssize_t n = ::read(fd, chunk, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end, or a read error: keep what was read
        bytes_left -= static_cast<uint64_t>(n);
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
    if (!write_whole_file(path, text)) report_unsaved(path, errno);
    keep_saved_files();
    return 0;
}

int append_text_file(const char* path, const char* text) {
    const size_t size = std::strlen(text);
    if (size == 0) return 0;
    int held = -1;
    add_record(path, text, size, false, &held);
    if (held >= 0) ::close(held);
    keep_saved_files();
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

// Two games saving into one folder at once take turns through each log's
// lock (an advisory flock): a game waits for it as long as the other takes
// to save, so records neither mix nor get cut. The hands log stays locked
// while the chain record is added, so record i of both logs comes from the
// same game whenever both logs take their records. The lock holds between
// programs that take it, on one machine (a network file system may not
// pass it on); where the file system keeps no locks, records are still
// appended whole, one write each, and only the tidy-up is skipped.
void append_practice_log(int32_t difficulty, int32_t moves, int32_t best_chain, uint8_t outcome) {
    if (outcome != Won) return;
    const char* hands_path = practice_log_path(difficulty, false);
    const char* chain_path = practice_log_path(difficulty, true);
    if (hands_path == nullptr || chain_path == nullptr) return;

    char hands_record[512], chain_record[512];
    const size_t hands_size = make_record(moves, hands_record);
    const size_t chain_size = make_record(best_chain, chain_record);

    int hands = -1, chain = -1;
    add_record(hands_path, hands_record, hands_size, true, &hands);
    pause_at(SavePoint::BetweenLogs);
    add_record(chain_path, chain_record, chain_size, true, &chain);
    if (chain >= 0) ::close(chain);
    if (hands >= 0) ::close(hands);  // lets the next game in
    keep_saved_files();
}

void mark_level_cleared(uint8_t level) { mark_marker_cleared(level_marker_path(level), clear_token(level)); }

void mark_level_played(uint8_t level) { mark_marker_played(level_marker_path(level)); }

void mark_marker_cleared(const char* path, const char* token) {
    if (path == nullptr || token == nullptr) return;
    if (!write_whole_file(path, token)) {
        report_unsaved(path, errno);
        // No room for the token: the level was still played, and an empty
        // marker needs no room on the disk.
        create_played_marker(path);
    }
    keep_saved_files();
}

void mark_marker_played(const char* path) {
    if (path == nullptr) return;
    create_played_marker(path);
    keep_saved_files();
}
