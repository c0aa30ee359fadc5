#include "save/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/settings.h"

namespace {

void pause_at(SavePoint point) {
    if (save_pause != nullptr) save_pause(point);
}

// ---- Telling the player what could not be done -------------------------------------

// What has already been said in this run: each file is named once for
// each kind of trouble, however often it comes again.
constexpr int reported_slots = 48;
char reported[reported_slots][112];
int reported_count = 0;

// True the first time this (kind, path) is named in this run.
bool first_report(const char* kind, const char* path) {
    char key[sizeof reported[0]];
    std::snprintf(key, sizeof key, "%s%s", kind, path);
    for (int i = 0; i < reported_count; ++i) {
        if (std::strncmp(reported[i], key, sizeof reported[i]) == 0) return false;
    }
    if (reported_count < reported_slots) {
        std::snprintf(reported[reported_count], sizeof reported[0], "%s", key);
        ++reported_count;
    }
    return true;
}

// One line on standard error, the first time this kind of trouble meets
// this file in the run.
__attribute__((format(printf, 3, 4))) void report_once(const char* kind, const char* path, const char* format,
                                                        ...) {
    if (!first_report(kind, path)) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

// When another user's save file has been replaced by one of the player's
// own.
void report_replaced(const char* path) {
    report_once("", path,
                "tamafuri: %s belonged to another user and could not be written; saved into a file of your own in "
                "its place\n",
                path);
}

void report_waiting(const char* path) {
    report_once("wait ", path,
                "tamafuri: %s is held by another program; the game waits until it is let go (closing the window "
                "keeps this game's record for the next start)\n",
                path);
}

// ---- Replacing a file ----------------------------------------------------------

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

// True for the six letters and digits of a temporary file's name: of at
// least two of the kinds (capitals, small letters, digits), so that a word
// such as ".backup" that a player gives a copy is never taken for one.
bool temporary_suffix(const char* suffix) {
    if (std::strlen(suffix) != 6) return false;
    bool upper = false, lower = false, digit = false;
    for (int k = 0; k < 6; ++k) {
        const char c = suffix[k];
        upper = upper || (c >= 'A' && c <= 'Z');
        lower = lower || (c >= 'a' && c <= 'z');
        digit = digit || (c >= '0' && c <= '9');
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return (upper ? 1 : 0) + (lower ? 1 : 0) + (digit ? 1 : 0) >= 2;
}

// Creates a temporary file beside path under a name of this writer's own:
// path + "." and six letters, made with O_EXCL, so that two games writing
// the same file never share (or remove) each other's temporary file. Its
// name goes to temp; -1 when none can be made. The file stays locked while
// it is open.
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
        if (!temporary_suffix(suffix)) continue;  // one word-like name in a hundred
        const int n = std::snprintf(temp, temp_size, "%s.%s", path, suffix);
        if (n < 0 || static_cast<size_t>(n) >= temp_size) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int fd = ::open(temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Held for as long as this writer lives, so that a later start
            // tells a file still being written from one left behind.
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST) return fd;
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
bool replace_whole_file(const char* path, const char* text) {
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

// ---- Files of lines that only grow ------------------------------------------------------

// Opens a file of lines for appending, creating it when missing (created
// then tells so). Only a plain file counts: a FIFO or device in its place
// must neither block the game nor take the line. The file is opened for
// reading too when allowed, so that its last line can be looked at. -1 with
// errno set when it cannot be opened for writing.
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

// How often a wait for a held file looks again, and lets the window answer
// in between.
constexpr int lock_poll_ms = 20;
// A wait longer than this many looks (some 300 ms) is said on standard
// error.
constexpr int quiet_polls = 15;

// Lets the window answer for about ms milliseconds. False once it has been
// closed (a close request, or a terminate signal, which comes as one). A
// kit whose clock is not the wall's (the tests') returns at once: the rest
// of the time is slept here, so that a wait never spins.
bool answer_window_for(int ms) {
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    if (pump_messages_until(now_ms(0), ms) == -1) return false;
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t spent_ns = (now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec);
    const int64_t left_ns = static_cast<int64_t>(ms) * 1000000LL - spent_ns;
    if (left_ns > 0) {
        const struct timespec rest = {static_cast<time_t>(left_ns / 1000000000LL),
                                      static_cast<long>(left_ns % 1000000000LL)};
        ::nanosleep(&rest, nullptr);
    }
    return true;
}

enum class Lock : int8_t { Locked, NoLocks, Busy, Abandoned };

// Takes the file's lock (an advisory flock). Another game holds it only as
// long as its save takes, but any program that can read the file can take
// it, for as long as it likes: the wait lets the window answer and ends the
// moment it is closed (Abandoned). Without may_wait a held lock gives Busy
// at once. NoLocks when the file system keeps none.
Lock wait_for_lock(int fd, const char* path, bool may_wait) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::Locked;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Lock::NoLocks;
        break;
    }
    if (!may_wait) return Lock::Busy;
    // Another game's save is over in moments; a longer wait is said.
    for (int polls = 0;; ++polls) {
        if (polls == quiet_polls) report_waiting(path);
        if (!answer_window_for(lock_poll_ms)) return Lock::Abandoned;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::Locked;
        if (errno != EWOULDBLOCK && errno != EINTR) return Lock::NoLocks;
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

// Appends one line in a single write. A line that lands only in part is
// cut off again from where it landed, when the file is locked (unlocked,
// another game's line may already follow it; the next locked save cuts it
// instead). False, with errno telling why, when the line is not whole on
// disk.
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

// How far back from its end the start of an unfinished last line is
// looked for at first: with the last byte, half a page. Only a longer one
// is looked for further.
constexpr off_t first_look_back = 2047;

enum class Tail : int8_t { Clean, Unread, Kept };

// Moves the unfinished last line of the file, from keep to end, to the end
// of path + ".tail" (ended there by a line end), then cuts it off: nothing
// is lost, and the next line starts on one of its own.
Tail set_tail_aside(int fd, const char* path, off_t keep, off_t end, const LineFiles& kind) {
    char side[PATH_MAX + 8];
    if (std::snprintf(side, sizeof side, "%s.tail", path) >= static_cast<int>(sizeof side)) return Tail::Kept;
    const int out = ::open(side, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st;
    if (out < 0 || ::fstat(out, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (out >= 0) ::close(out);
        return Tail::Kept;
    }
    bool ok = true;
    char chunk[16384];
    for (off_t at = keep; ok && at < end;) {
        const size_t want = end - at < static_cast<off_t>(sizeof chunk) ? static_cast<size_t>(end - at) : sizeof chunk;
        const ssize_t got = ::pread(fd, chunk, want, at);
        if (got < 0 && errno == EINTR) continue;
        ok = got > 0 && write_all(out, chunk, static_cast<size_t>(got));
        at += got > 0 ? got : 0;
    }
    ok = ok && write_all(out, &kind.line_end, 1) && ::fsync(out) == 0;
    ::close(out);
    if (!ok || ::ftruncate(fd, keep) != 0) return Tail::Kept;
    report_once("tail ", path,
                "tamafuri: %s ended in %lld bytes without a line end, which no game wrote there; they were "
                "moved to %s, so that the new record starts on a line of its own\n",
                path, static_cast<long long>(end - keep), side);
    return Tail::Clean;
}

// Where the unfinished last line of a file of `end` bytes starts: after its
// last line end, looked for back to `limit` bytes before the end. -1 when
// it starts further back; -2 when the file cannot be read.
off_t unfinished_line_start(int fd, off_t end, off_t limit, char line_end) {
    char chunk[65536];
    off_t from = end;
    while (from > 0 && end - from < limit) {
        off_t step = end - from < first_look_back ? first_look_back : static_cast<off_t>(sizeof chunk);
        if (step > limit - (end - from)) step = limit - (end - from);
        const off_t start = from > step ? from - step : 0;
        const size_t want = static_cast<size_t>(from - start);
        if (::pread(fd, chunk, want, start) != static_cast<ssize_t>(want)) return -2;
        for (size_t i = want; i-- > 0;) {
            if (chunk[i] == line_end) return start + static_cast<off_t>(i) + 1;
        }
        from = start;
    }
    return from == 0 ? 0 : -1;
}

// Ends the file on a line end before a line is added, so that the new line
// can never join an unfinished one. An unfinished line no longer than
// kind.half_line_bound is half a line of this game's own (a crash, an
// older version): it is cut off. A longer one is none of the game's
// making, and is kept: moved aside whole. A file longer than the game
// reads (kind.copy_bound) is not searched beyond half a page: there the
// unfinished line is ended where it is by a line end of its own, past
// anything the record screen reads. A file that ends well costs one
// byte's read. Unread when the file cannot be read (the line is then
// appended as it is); Kept when the unfinished line could be neither moved
// aside nor ended (nothing may then be appended).
Tail tidy_tail(int fd, const char* path, const LineFiles& kind) {
    const off_t end = file_length(fd);
    if (end <= 0) return end == 0 ? Tail::Clean : Tail::Unread;
    char last = 0;
    if (::pread(fd, &last, 1, end - 1) != 1) return Tail::Unread;
    if (last == kind.line_end) return Tail::Clean;
    const bool beyond_reads = static_cast<uint64_t>(end) > kind.copy_bound;
    const off_t keep = unfinished_line_start(fd, end - 1, beyond_reads ? first_look_back : end, kind.line_end);
    if (keep == -2) return Tail::Unread;
    if (keep >= 0 && end - keep <= static_cast<off_t>(kind.half_line_bound))
        return ::ftruncate(fd, keep) == 0 ? Tail::Clean : Tail::Unread;
    if (keep >= 0) return set_tail_aside(fd, path, keep, end, kind);
    if (!append_record(fd, &kind.line_end, 1, true)) return Tail::Kept;
    report_once("tail ", path,
                "tamafuri: %s ends in more than %lld bytes without a line end, past what the game reads of "
                "it; the new record starts on a line of its own after them\n",
                path, static_cast<long long>(first_look_back));
    return Tail::Clean;
}

// True when the file holds exactly these bytes at offset.
bool holds_at(int fd, off_t offset, const char* bytes, size_t size) {
    char got[longest_journal_line];
    if (size > sizeof got) return false;
    ssize_t n;
    do {
        n = ::pread(fd, got, size, offset);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(size) && std::memcmp(got, bytes, size) == 0;
}

// ---- One line on its way into one file ------------------------------------------------

struct Line {
    const char* path = nullptr;
    const char* bytes = nullptr;
    size_t size = 0;
    int fd = -1;           // the file, open (and locked, when the file system keeps locks)
    bool locked = false;
    bool created = false;  // made by this game just now
    // Another user's file that the player may not write: fd reads it, and
    // the line goes into a copy of the player's own, renamed over it.
    bool foreign = false;
    char target[PATH_MAX] = {};  // the file the links lead to
    int copy_fd = -1;
    char copy_path[PATH_MAX + 16] = {};
};

enum class Hold : int8_t { Held, Gone, Busy, Abandoned };

// Opens and locks the line's file. Gone (after a line on standard error)
// when it cannot be written at all; Busy or Abandoned as wait_for_lock.
Hold take_file(Line& l, bool may_wait) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool created = false;
        bool foreign = false;
        int fd = open_log(l.path, &created);
        if (fd < 0) {
            const int error = errno;
            if ((error != EACCES && error != EPERM) || !owned_by_another(l.path)) {
                report_unsaved(l.path, error);
                return Hold::Gone;
            }
            if (!follow_links(l.path, l.target, sizeof l.target) ||
                (fd = ::open(l.target, O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
                report_unsaved(l.path, errno);
                return Hold::Gone;
            }
            struct stat st;
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                ::close(fd);
                report_unsaved(l.path, EISDIR);
                return Hold::Gone;
            }
            foreign = true;
        }
        const Lock lock = wait_for_lock(fd, l.path, may_wait);
        if (lock == Lock::Busy || lock == Lock::Abandoned) {
            ::close(fd);
            return lock == Lock::Busy ? Hold::Busy : Hold::Abandoned;
        }
        const bool locked = lock == Lock::Locked;
        if (locked && !still_at(fd, foreign ? l.target : l.path)) {
            ::close(fd);  // replaced or removed by another game meanwhile
            continue;
        }
        pause_at(SavePoint::LogLocked);
        if (foreign && ::access(l.target, W_OK) == 0) {
            // Another game already made it the player's own: append there.
            ::close(fd);
            continue;
        }
        l.fd = fd;
        l.locked = locked;
        l.created = created;
        l.foreign = foreign;
        return Hold::Held;
    }
    report_unsaved(l.path, EAGAIN);
    return Hold::Gone;
}

void let_go(Line& l) {
    if (l.copy_fd >= 0) {
        ::close(l.copy_fd);
        ::unlink(l.copy_path);
        l.copy_fd = -1;
    }
    if (l.fd >= 0) ::close(l.fd);  // lets the next game in
    l.fd = -1;
}

enum class Prep : int8_t { Ready, Deferred, Gone };

// Readies a held file for its line, and tells where the line will start
// (offset). Another user's file is copied into a temporary file of the
// player's own, up to kind.copy_bound: a larger one is left as it is and
// the line waits (Deferred), with a line on standard error saying why.
Prep ready_file(Line& l, const LineFiles& kind, off_t* offset, const char* journal, bool tidy = true) {
    if (!l.foreign) {
        // The tidy-up needs the lock and the file's last bytes; without
        // either, the line is appended as it is.
        if (tidy && l.locked && tidy_tail(l.fd, l.path, kind) == Tail::Kept) return Prep::Gone;
        *offset = file_length(l.fd);
        return Prep::Ready;
    }
    const off_t size = file_length(l.fd);
    if (size < 0 || static_cast<uint64_t>(size) > kind.copy_bound) {
        const unsigned long long mib = static_cast<unsigned long long>(kind.copy_bound >> 20);
        if (journal != nullptr) {
            report_once("big ", l.path,
                        "tamafuri: %s belongs to another user and holds more than the %llu MiB the game reads of "
                        "it, too much to copy into a file of your own: it was left as it is, and this game's record "
                        "for it waits in %s\n",
                        l.path, mib, journal);
        } else {
            report_once("big ", l.path,
                        "tamafuri: %s was not saved: it belongs to another user and holds more than the %llu MiB "
                        "the game reads of it, too much to copy into a file of your own\n",
                        l.path, mib);
        }
        return journal != nullptr ? Prep::Deferred : Prep::Gone;
    }
    l.copy_fd = open_own_temp(l.target, l.copy_path, sizeof l.copy_path);
    if (l.copy_fd < 0) {
        report_unsaved(l.path, errno);
        return Prep::Gone;
    }
    bool ok = true;
    char chunk[65536];
    for (off_t at = 0; ok && at < size;) {
        const size_t want =
            size - at < static_cast<off_t>(sizeof chunk) ? static_cast<size_t>(size - at) : sizeof chunk;
        const ssize_t got = ::pread(l.fd, chunk, want, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the file is shorter than it was: what there is
        ok = write_all(l.copy_fd, chunk, static_cast<size_t>(got));
        at += got;
    }
    // The copy is no append-only file: after its end is tidied, the line
    // goes at its new end.
    const int error = errno;
    const Tail t = !ok ? Tail::Unread : tidy ? tidy_tail(l.copy_fd, l.target, kind) : Tail::Clean;
    if (t != Tail::Clean) {
        if (t == Tail::Unread) report_unsaved(l.path, ok ? EIO : error);
        ::close(l.copy_fd);
        ::unlink(l.copy_path);
        l.copy_fd = -1;
        return Prep::Gone;
    }
    *offset = file_length(l.copy_fd);
    return Prep::Ready;
}

// Adds the line to its ready file. False, with errno telling why, when it
// is not whole on disk (nothing of it stays).
bool add_line(Line& l) {
    if (!l.foreign) {
        if (append_record(l.fd, l.bytes, l.size, l.locked)) return true;
        const int error = errno;
        // A file this call made and could put nothing in goes again, so
        // that the record screen keeps showing no games rather than a row
        // of -1.
        if (l.created && l.locked && file_length(l.fd) == 0) ::unlink(l.path);
        errno = error;
        return false;
    }
    if (::lseek(l.copy_fd, 0, SEEK_END) < 0 || !write_all(l.copy_fd, l.bytes, l.size)) {
        const int error = errno;
        ::close(l.copy_fd);
        ::unlink(l.copy_path);
        l.copy_fd = -1;
        errno = error;
        return false;
    }
    const ReplaceResult r = finish_temp(l.copy_fd, l.copy_path, l.target);
    l.copy_fd = -1;  // closed, and gone unless renamed
    if (r != Replaced) return false;
    report_replaced(l.path);
    return true;
}

// ---- The journal ---------------------------------------------------------------------------

// folder/tamafuri-journal.XXXXXX, a text file:
//   tamafuri journal 1
//   <state> <the line's bytes in hex> <path>      one line per file
// where the state is 20 characters: "?" x 20 while the file has not been
// looked at, the offset at which the line goes (20 digits) once the file is
// held and readied, and "-" x 20 once the line is in (or can never be).
// The state is rewritten in place. The game saving holds the journal's
// lock from its making to its removal; a journal nobody holds is one to
// finish.
constexpr char journal_header[] = "tamafuri journal 1\n";
constexpr int state_width = 20;

struct Journal {
    int fd = -1;
    char path[PATH_MAX + 16] = {};
    off_t state_at[most_line_appends] = {};
};

void set_state(Journal& j, int i, const char* state) {
    if (j.fd < 0) return;
    ssize_t n;
    do {
        n = ::pwrite(j.fd, state, state_width, j.state_at[i]);
    } while (n < 0 && errno == EINTR);
}

void set_done(Journal& j, int i) { set_state(j, i, "--------------------"); }

void set_offset(Journal& j, int i, off_t offset) {
    char state[state_width + 1];
    std::snprintf(state, sizeof state, "%020lld", static_cast<long long>(offset));
    set_state(j, i, state);
}

// Writes the journal of these lines. False (and no journal) when it cannot
// be made: the lines then go to their files without one, as best they can.
bool write_journal(const LineFiles& kind, const LineAppend* appends, int count, Journal& j) {
    char base[PATH_MAX];
    if (std::snprintf(base, sizeof base, "%s/tamafuri-journal", kind.folder) >= static_cast<int>(sizeof base))
        return false;
    char text[sizeof journal_header + most_line_appends * (state_width + 2 * longest_journal_line + PATH_MAX + 3)];
    size_t at = std::strlen(journal_header);
    std::memcpy(text, journal_header, at);
    for (int i = 0; i < count; ++i) {
        if (appends[i].size > longest_journal_line) return false;
        j.state_at[i] = static_cast<off_t>(at);
        std::memset(text + at, '?', state_width);
        at += state_width;
        text[at++] = ' ';
        for (size_t k = 0; k < appends[i].size; ++k) {
            at += static_cast<size_t>(std::snprintf(text + at, 3, "%02x", static_cast<uint8_t>(appends[i].bytes[k])));
        }
        const int n = std::snprintf(text + at, sizeof text - at, " %s\n", appends[i].path);
        if (n < 0 || static_cast<size_t>(n) >= sizeof text - at) return false;
        at += static_cast<size_t>(n);
    }
    j.fd = open_own_temp(base, j.path, sizeof j.path);
    if (j.fd < 0) return false;
    if (!write_all(j.fd, text, at)) {
        ::close(j.fd);
        ::unlink(j.path);
        j.fd = -1;
        return false;
    }
    return true;
}

// A journal as read back: its lines and their states.
struct JournalEntry {
    char path[PATH_MAX];
    char bytes[longest_journal_line];
    size_t size;
    int8_t state;  // 0 not looked at, 1 offset known, 2 done
    off_t offset;
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads the journal's text. The number of entries, or -1 when it is none
// of this layer's journals (or names a file that is not of its kind).
int parse_journal(const char* text, size_t size, const LineFiles& kind, JournalEntry* entries, Journal& j) {
    const size_t header = std::strlen(journal_header);
    if (size < header || std::memcmp(text, journal_header, header) != 0) return -1;
    size_t at = header;
    int count = 0;
    while (at < size) {
        if (count == most_line_appends || size - at < state_width + 2) return -1;
        JournalEntry& e = entries[count];
        j.state_at[count] = static_cast<off_t>(at);
        const char* state = text + at;
        bool digits = true, unknown = true, done = true;
        for (int i = 0; i < state_width; ++i) {
            digits = digits && state[i] >= '0' && state[i] <= '9';
            unknown = unknown && state[i] == '?';
            done = done && state[i] == '-';
        }
        if (!digits && !unknown && !done) return -1;
        e.state = done ? 2 : digits ? 1 : 0;
        e.offset = 0;
        if (digits) {
            for (int i = 0; i < state_width; ++i) e.offset = e.offset * 10 + (state[i] - '0');
            if (e.offset < 0) return -1;
        }
        at += state_width;
        if (text[at++] != ' ') return -1;
        e.size = 0;
        while (at + 1 < size && text[at] != ' ') {
            const int hi = hex_digit(text[at]), lo = hex_digit(text[at + 1]);
            if (hi < 0 || lo < 0 || e.size == sizeof e.bytes) return -1;
            e.bytes[e.size++] = static_cast<char>(hi * 16 + lo);
            at += 2;
        }
        if (at >= size || text[at++] != ' ' || e.size == 0 || e.bytes[e.size - 1] != kind.line_end) return -1;
        const char* end = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
        if (end == nullptr || static_cast<size_t>(end - (text + at)) >= sizeof e.path) return -1;
        std::memcpy(e.path, text + at, static_cast<size_t>(end - (text + at)));
        e.path[end - (text + at)] = 0;
        bool known = false;
        for (int i = 0; i < kind.path_count; ++i) known = known || std::strcmp(kind.paths[i], e.path) == 0;
        if (!known) return -1;
        at = static_cast<size_t>(end - text) + 1;
        ++count;
    }
    return count;
}

// Finishes one journal left by a game that has ended.
void finish_journal(const LineFiles& kind, const char* path) {
    Journal j;
    j.fd = ::open(path, O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (j.fd < 0) return;
    std::snprintf(j.path, sizeof j.path, "%s", path);
    struct stat st;
    if (::fstat(j.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (::flock(j.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) || !still_at(j.fd, path)) {
        ::close(j.fd);  // not a journal, or its game is still saving
        return;
    }
    static char
        text[sizeof journal_header + most_line_appends * (state_width + 2 * longest_journal_line + PATH_MAX + 3)];
    size_t size = 0;
    for (;;) {
        const ssize_t n = ::pread(j.fd, text + size, sizeof text - size, static_cast<off_t>(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += static_cast<size_t>(n);
        if (size == sizeof text) break;
    }
    static JournalEntry entries[most_line_appends];
    const int count = parse_journal(text, size, kind, entries, j);
    if (count < 0) {
        // A journal cut short before its game took any file (nothing was
        // appended yet), or none of this game's: nothing to finish.
        ::unlink(path);
        ::close(j.fd);
        return;
    }
    bool all_done = true;
    for (int i = 0; i < count; ++i) {
        JournalEntry& e = entries[i];
        if (e.state == 2) continue;
        Line l;
        l.path = e.path;
        l.bytes = e.bytes;
        l.size = e.size;
        const Hold h = take_file(l, false);
        if (h == Hold::Gone) {
            set_done(j, i);
            continue;
        }
        if (h != Hold::Held) {
            all_done = false;  // held by another program: the next time
            continue;
        }
        if (e.state == 1 && holds_at(l.fd, e.offset, e.bytes, e.size)) {
            set_done(j, i);  // in already: the game ended just after writing it
            let_go(l);
            continue;
        }
        off_t offset = 0;
        const Prep p = ready_file(l, kind, &offset, path);
        if (p == Prep::Ready) {
            set_offset(j, i, offset);
            if (!add_line(l)) report_unsaved(l.path, errno);
            set_done(j, i);
        } else if (p == Prep::Gone) {
            set_done(j, i);
        } else {
            all_done = false;
        }
        let_go(l);
    }
    if (all_done) ::unlink(path);
    ::close(j.fd);
}

// The journals in folder, into journal_paths: their names are all read
// before any is finished or removed. How many.
constexpr int most_journals = 64;
char journal_paths[most_journals][PATH_MAX];

int find_journals(const char* folder) {
    DIR* dir = ::opendir(folder);
    if (dir == nullptr) return 0;
    int count = 0;
    const size_t prefix = std::strlen(journal_prefix);
    while (const dirent* e = ::readdir(dir)) {
        if (count == most_journals || std::strncmp(e->d_name, journal_prefix, prefix) != 0) continue;
        const int n = std::snprintf(journal_paths[count], sizeof journal_paths[0], "%s/%s", folder, e->d_name);
        if (n > 0 && static_cast<size_t>(n) < sizeof journal_paths[0]) ++count;
    }
    ::closedir(dir);
    return count;
}

}  // namespace

void (*save_pause)(SavePoint) = nullptr;

void forget_reported_saves() { reported_count = 0; }

void report_unsaved(const char* path, int error) {
    const char* why = std::strerror(error);
    struct stat st;
    // A file the player owns and may not write is called read-only, since
    // that is what the player did to it.
    if ((error == EACCES || error == EPERM) && ::stat(path, &st) == 0 && st.st_uid == ::geteuid())
        why = "the file is read-only";
    report_once("", path, "tamafuri: %s was not saved: %s\n", path, why);
}

void finish_line_appends(const LineFiles& kind) {
    const int count = find_journals(kind.folder);
    for (int i = 0; i < count; ++i) finish_journal(kind, journal_paths[i]);
}

// Two games saving into one folder at once take turns through each file's
// lock: a game waits for it as long as the other takes to save, so lines
// neither mix nor get cut. Every file stays locked until every line is
// in, so that line i of the files comes from the same game whenever all of
// them take their lines. The lock holds between programs that take it, on
// one machine (a network file system may not pass it on); where the file
// system keeps no locks, lines are still appended whole, one write each,
// and only the tidy-up is skipped.
void append_lines_once(const LineFiles& kind, const LineAppend* appends, int count) {
    if (count > most_line_appends) count = most_line_appends;
    finish_line_appends(kind);

    Journal j;
    const bool journaled = write_journal(kind, appends, count, j);
    pause_at(SavePoint::JournalWritten);

    Line lines[most_line_appends];
    bool ready[most_line_appends] = {};
    int waited_for = -1;
    for (int i = 0; i < count; ++i) {
        lines[i].path = appends[i].path;
        lines[i].bytes = appends[i].bytes;
        lines[i].size = appends[i].size;
        const Hold h = take_file(lines[i], true);
        if (h == Hold::Gone) {
            set_done(j, i);
            continue;
        }
        if (h != Hold::Held) {
            waited_for = i;  // the window was closed while waiting
            break;
        }
        off_t offset = 0;
        const Prep p = ready_file(lines[i], kind, &offset, journaled ? j.path : nullptr);
        if (p == Prep::Ready) {
            ready[i] = true;
            set_offset(j, i, offset);
        } else {
            if (p == Prep::Gone) set_done(j, i);
            let_go(lines[i]);
        }
    }
    if (waited_for < 0) {
        pause_at(SavePoint::AllLocked);
        bool first = true;
        for (int i = 0; i < count; ++i) {
            if (!ready[i]) continue;  // written off, or left for a later game
            if (!first) pause_at(SavePoint::BetweenLogs);
            first = false;
            if (!add_line(lines[i])) report_unsaved(lines[i].path, errno);
            set_done(j, i);
        }
        pause_at(SavePoint::AllWritten);
    }
    for (int i = 0; i < count; ++i) let_go(lines[i]);
    if (journaled) {
        // What is left waits for a later game: deferred lines, or all of
        // them after a wait that the player ended.
        bool left = waited_for >= 0;
        if (!left) {
            char state[state_width];
            for (int i = 0; i < count && !left; ++i) {
                left = ::pread(j.fd, state, state_width, j.state_at[i]) == state_width && state[0] != '-';
            }
        }
        if (!left) ::unlink(j.path);
        ::close(j.fd);
    }
    if (waited_for >= 0) {
        const char* held = appends[waited_for].path;
        if (journaled) {
            report_once("left ", held,
                        "tamafuri: the window was closed while the game waited for %s; this game's record "
                        "waits in %s, and the next start saves it\n",
                        held, j.path);
        } else {
            report_unsaved(held, EWOULDBLOCK);
        }
    }
}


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

int read_text_file(const char* path, char* buffer, size_t buffer_size, size_t* chars_read) {
    if (chars_read != nullptr) *chars_read = 0;
    const int fd = open_for_reading(path);
    if (fd < 0) return 1;
    if (buffer_size == 0) {
        ::close(fd);
        return 0;
    }
    const size_t kept = text_file_read(fd, buffer_size - 1, buffer);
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

bool write_whole_file(const char* path, const char* text) { return replace_whole_file(path, text); }

void create_if_missing(const char* path) {
    char target[PATH_MAX];
    if (!follow_links(path, target, sizeof target)) return;
    pause_at(SavePoint::BeforeCreate);
    // Made only where nothing is: O_EXCL never replaces a file, above all
    // a marker's token that another game has just put there.
    const int fd = ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
        sync_parent_folder(target);
    } else if (errno != EEXIST) {
        report_unsaved(path, errno);
    }
}

int append_text_file(const char* path, const char* text) {
    const size_t size = std::strlen(text);
    if (size == 0) return 0;
    // Any text, taken as it is: no tidy-up of the file's end. Another
    // user's file is copied up to the bound of the game's reads.
    const LineFiles any = {".", nullptr, 0, 0, 0, 16u * 1024 * 1024};
    Line l;
    l.path = path;
    l.bytes = text;
    l.size = size;
    if (take_file(l, true) != Hold::Held) return 0;
    off_t offset = 0;
    if (ready_file(l, any, &offset, nullptr, false) == Prep::Ready && !add_line(l)) report_unsaved(path, errno);
    let_go(l);
    keep_saved_files();
    return 0;
}


void remove_leftover_temporaries(const char* folder, const char* const* names, int count) {
    DIR* dir = ::opendir(folder);
    if (dir == nullptr) return;
    constexpr int most = 256;
    static char found[most][NAME_MAX + 1];
    int found_count = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (found_count == most) break;
        for (int i = 0; i < count; ++i) {
            const size_t n = std::strlen(names[i]);
            if (std::strncmp(e->d_name, names[i], n) != 0 || e->d_name[n] != '.') continue;
            const char* suffix = e->d_name + n + 1;
            const bool temporary = temporary_suffix(suffix);
            if (temporary || std::strcmp(suffix, "old") == 0) {
                std::snprintf(found[found_count++], sizeof found[0], "%s", e->d_name);
                break;
            }
        }
    }
    ::closedir(dir);
    for (int i = 0; i < found_count; ++i) {
        char path[PATH_MAX];
        if (std::snprintf(path, sizeof path, "%s/%s", folder, found[i]) >= static_cast<int>(sizeof path)) continue;
        const size_t length = std::strlen(path);
        if (length > 4 && std::strcmp(path + length - 4, ".old") == 0) {
            // A records load that ended between setting a file aside and
            // putting the new one in its place: the old one goes back.
            char original[PATH_MAX];
            std::snprintf(original, sizeof original, "%.*s", static_cast<int>(length - 4), path);
            struct stat st;
            if (::lstat(original, &st) != 0 && errno == ENOENT) ::rename(path, original);
            continue;
        }
        const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        // A writer that is still at work holds its file's lock.
        const bool left_behind = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                                 !(::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) && still_at(fd, path);
        if (left_behind) ::unlink(path);
        ::close(fd);
    }
}

void forget_line_appends(const char* folder) {
    const int count = find_journals(folder);
    for (int i = 0; i < count; ++i) {
        const char* path = journal_paths[i];
        const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (!(::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) && still_at(fd, path)) ::unlink(path);
        ::close(fd);
    }
}

int replace_files_together(const char* folder, const WholeFile* files, int count, int* failed) {
    *failed = -1;
    if (count > most_files_together) {
        *failed = most_files_together;
        return E2BIG;
    }
    char target[most_files_together][PATH_MAX];
    char temp[most_files_together][PATH_MAX + 16];
    int fd[most_files_together];
    bool set_aside[most_files_together] = {}, placed[most_files_together] = {};
    for (int i = 0; i < count; ++i) fd[i] = -1;
    int error = 0;
    auto fail = [&](int i, int e) {
        if (*failed < 0) {
            *failed = i;
            error = e;
        }
    };
    // Every new file whole beside its place first: nothing has changed yet.
    for (int i = 0; i < count && *failed < 0; ++i) {
        if (std::snprintf(target[i], sizeof target[i], "%s/%s", folder, files[i].name) >=
            static_cast<int>(sizeof target[i])) {
            fail(i, ENAMETOOLONG);
            break;
        }
        struct stat st;
        if (::lstat(target[i], &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            fail(i, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
            break;
        }
        if (!files[i].present) continue;
        fd[i] = open_own_temp(target[i], temp[i], sizeof temp[i]);
        const char* bytes = reinterpret_cast<const char*>(files[i].bytes);
        if (fd[i] < 0 || !write_all(fd[i], bytes, files[i].size)) fail(i, errno);
    }
    // Then each old file is set aside (name + ".old") and the new one put in
    // its place; the first thing that fails undoes them all.
    for (int i = 0; i < count && *failed < 0; ++i) {
        char old[PATH_MAX + 8];
        std::snprintf(old, sizeof old, "%s.old", target[i]);
        struct stat st;
        if (::lstat(target[i], &st) == 0) {
            if (::rename(target[i], old) != 0) {
                fail(i, errno);
                break;
            }
            set_aside[i] = true;
        }
        if (files[i].present) {
            if (::rename(temp[i], target[i]) != 0) {
                fail(i, errno);
                break;
            }
            placed[i] = true;
        }
    }
    for (int i = 0; i < count; ++i) {
        char old[PATH_MAX + 8];
        std::snprintf(old, sizeof old, "%s.old", target[i]);
        if (*failed >= 0) {
            if (placed[i]) ::unlink(target[i]);
            if (set_aside[i]) ::rename(old, target[i]);
            if (fd[i] >= 0 && !placed[i]) ::unlink(temp[i]);
        } else if (set_aside[i]) {
            ::unlink(old);
        }
        if (fd[i] >= 0) ::close(fd[i]);
    }
    return *failed < 0 ? 0 : error;
}
