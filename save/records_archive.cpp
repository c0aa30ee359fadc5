/*
 * Packs the record files under Save_data into a ustar archive and unpacks such an archive back
 * over them. Loading runs in two stages: the archive is parsed and checked entirely in memory, and
 * only a fully accepted one reaches the disk, in one all-or-nothing replacement. Saving walks the
 * same fixed list of names and skips missing files. Both directions identify a file by its index
 * in that list, so the order of names and the size limits are shared. No state is kept between
 * calls; results and reasons travel through the caller's vectors and message string.
 */
#include "save/records_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Tar's unit: a header fills one block, and file data is padded with zeros to a whole number of
// them.
constexpr size_t block = 512;
constexpr const char* folder_name = "Save_data";

// Header fields: offset and length.
constexpr size_t name_at = 0, name_len = 100;
constexpr size_t mode_at = 100;
constexpr size_t uid_at = 108, gid_at = 116;
constexpr size_t size_at = 124, size_len = 12;
constexpr size_t mtime_at = 136, mtime_len = 12;
constexpr size_t checksum_at = 148, checksum_len = 8;
constexpr size_t type_at = 156;
constexpr size_t magic_at = 257;
constexpr size_t prefix_at = 345, prefix_len = 155;

// Even indices are the hands logs and odd ones the chain logs, two per difficulty: index 3 gives
// difficulty 1 and chain true.
const char* log_path(int index) { return practice_log_path(index / 2, index % 2 == 1); }

// Logs take the indices below 2 * difficulty_count; the level markers follow them.
bool is_log(int index) { return index < 2 * difficulty_count; }

// Every byte a log holds as the game writes it: "0" to "9", "-" and the
// newline, scrambled.
bool log_byte(uint8_t b) {
    // Relies on scramble_char undoing itself: a stored byte put through it again must give the
    // plain character.
    const uint8_t c = scramble_char(b);
    return (c >= '0' && c <= '9') || c == '-' || c == '\n';
}

bool all_zero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// The header's checksum: its bytes added up with the checksum field read
// as spaces. Old tars added signed bytes; both sums are taken.
void header_sums(const uint8_t* h, long* unsigned_sum, long* signed_sum) {
    *unsigned_sum = 0;
    *signed_sum = 0;
    // The two sums differ only when a header byte is 128 or more: 0xE9 adds 233 to one and -23 to
    // the other. The checksum field adds 8 * 32 = 256 to both, whatever it holds.
    for (size_t i = 0; i < block; ++i) {
        const bool field = i >= checksum_at && i < checksum_at + checksum_len;
        *unsigned_sum += field ? ' ' : h[i];
        *signed_sum += field ? ' ' : static_cast<signed char>(h[i]);
    }
}

// An octal number field: optional leading spaces, octal digits, then only
// spaces or zero bytes. False for anything else (GNU's base-256 sizes too:
// no record file comes near the sizes that need them).
bool octal_field(const uint8_t* p, size_t n, uint64_t* value) {
    size_t i = 0;
    while (i < n && p[i] == ' ') ++i;
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i, ++digits) {
        // Below 2^60, v * 8 + 7 still fits in 64 bits; from there on another digit could overflow,
        // so the field is refused.
        if (v >> 60) return false;
        v = v * 8 + (p[i] - '0');
    }
    for (; i < n; ++i)
        if (p[i] != ' ' && p[i] != 0) return false;
    // A field of nothing but spaces or zero bytes has no value; it is refused, not taken as 0. The
    // caller's value is written only on success.
    if (digits == 0) return false;
    *value = v;
    return true;
}

// Makes a name from the archive fit for a one-line message: it stops at the first zero byte or
// after n bytes, and bytes outside printable ASCII, quotes and backslashes become escapes, a
// newline for instance \x0A.
std::string quoted(const uint8_t* p, size_t n) {
    std::string s = "\"";
    for (size_t i = 0; i < n && p[i] != 0; ++i) {
        const uint8_t c = p[i];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            s += static_cast<char>(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            s += esc;
        }
    }
    return s + "\"";
}

// The index of "Save_data/<name>" among the fourteen, -1 for the folder
// itself, -2 for any other name.
int entry_index(const std::string& name) {
    // Only one leading "./" is dropped, and the rest must match exactly, so "Save_data/../x" gives
    // -2. The index is all that is kept of the name: files are later written under
    // records_file_name, never under text from the archive.
    std::string n = name;
    if (n.compare(0, 2, "./") == 0) n.erase(0, 2);
    if (n == folder_name || n == std::string(folder_name) + "/") return -1;
    for (int i = 0; i < records_file_count; ++i)
        if (n == std::string(folder_name) + "/" + records_file_name(i)) return i;
    return -2;
}

// Writes the lowest digits from right to left, padded with zeros: 0644 in a field of 8 becomes
// "0000644" and a zero byte. Higher digits that do not fit are dropped, so the value must be below
// 8^(len - 1).
void put_octal(uint8_t* field, size_t len, uint64_t value) {
    // len - 1 digits and a terminating zero byte.
    for (size_t i = len - 1; i-- > 0;) {
        field[i] = static_cast<uint8_t>('0' + (value & 7));
        value >>= 3;
    }
    field[len - 1] = 0;
}

void add_header(std::vector<uint8_t>& out, const std::string& name, char type, uint64_t size, int64_t mtime,
                unsigned mode) {
    uint8_t h[block] = {};
    std::memcpy(h + name_at, name.data(), name.size() < name_len ? name.size() : name_len);
    put_octal(h + mode_at, 8, mode);
    put_octal(h + uid_at, 8, 0);
    put_octal(h + gid_at, 8, 0);
    put_octal(h + size_at, size_len, size);
    // An octal field has no sign, so times before 1970 are stored as 0.
    put_octal(h + mtime_at, mtime_len, mtime < 0 ? 0 : static_cast<uint64_t>(mtime));
    h[type_at] = static_cast<uint8_t>(type);
    // The literal is split because "\000" in one piece would be a single octal escape, leaving
    // fewer than the 8 bytes copied here.
    std::memcpy(h + magic_at, "ustar\0" "00", 8);
    // The sum must come after every other field is filled in; a field changed later would make the
    // header fail its check.
    long sum = 0, unused = 0;
    header_sums(h, &sum, &unused);
    // Six digits, a zero byte and a space.
    put_octal(h + checksum_at, 7, static_cast<uint64_t>(sum));
    h[checksum_at + 7] = ' ';
    out.insert(out.end(), h, h + block);
}

// An empty folder gives a path relative to the working directory, with no slash put in front.
std::string path_in(const char* folder, const char* name) {
    std::string p = folder;
    if (!p.empty() && p.back() != '/') p += '/';
    return p + folder_name + "/" + name;
}

// The whole of a plain file (following links), at most limit bytes. 1 read,
// 0 missing, -1 unreadable or too big (errno says why; EFBIG for too big).
int read_file(const std::string& path, uint64_t limit, std::vector<uint8_t>& out) {
    // Without O_NONBLOCK, opening a pipe that has no writer would wait here, before fstat could
    // turn it down.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    out.clear();
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may change errno, so the read error is kept across it; the other failure paths
            // set errno after closing for the same reason.
            const int e = errno;
            ::close(fd);
            errno = e;
            return -1;
        }
        if (n == 0) break;
        // Checked before the bytes are added, so out never grows past limit. The count is of bytes
        // really read, so a file that grows meanwhile is caught too; exactly limit bytes are
        // accepted.
        if (out.size() + static_cast<size_t>(n) > limit) {
            ::close(fd);
            errno = EFBIG;
            return -1;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    ::close(fd);
    return 1;
}

}  // namespace

// The result points into the path string past "Save_data/", so every log and marker path must
// begin with that folder name. With six logs, index 6 is the marker of level 1 and index 13 that
// of level 8. Null outside the range.
const char* records_file_name(int index) {
    if (index < 0 || index >= records_file_count) return nullptr;
    const char* path = is_log(index) ? log_path(index) : level_marker_path(index - 2 * difficulty_count + 1);
    return path + std::strlen(folder_name) + 1;
}

bool records_read(const uint8_t* data, size_t size, std::vector<RecordsFile>& files, std::string& message) {
    files.clear();
    // Every refusal goes through here, so files collected from earlier entries never reach the
    // caller beside a false result.
    auto refuse = [&](const std::string& why) {
        files.clear();
        message = why;
        return false;
    };
    if (size > records_archive_bound) {
        return refuse("it is larger than " + std::to_string(records_archive_bound >> 20) +
                      " MiB, far more than any records");
    }
    if (size == 0) return refuse("it is empty");
    // With size a multiple of the block and at moving only by whole blocks, a full header is there
    // to read whenever at is not yet size.
    if (size % block != 0) {
        return refuse("it is not a tar archive: its length is not a whole number of 512-byte blocks");
    }
    bool seen[records_file_count] = {};
    size_t at = 0;
    int entry = 0;
    for (;;) {
        if (at == size) return refuse("it ends before the end-of-archive block: it is cut short");
        const uint8_t* h = data + at;
        if (all_zero(h, block)) {
            // One zero block is enough to end the archive, but everything after it must be zero as
            // well.
            if (!all_zero(h, size - at)) return refuse("there is data after the end-of-archive block");
            break;
        }
        ++entry;
        const std::string which = "entry " + std::to_string(entry);
        long unsigned_sum = 0, signed_sum = 0;
        header_sums(h, &unsigned_sum, &signed_sum);
        uint64_t stored = 0;
        // Either way of summing is accepted. The checksum comes before any other field is used, so
        // a file that is no tar at all fails here on its first entry.
        if (!octal_field(h + checksum_at, checksum_len, &stored) ||
            (stored != static_cast<uint64_t>(unsigned_sum) && static_cast<long>(stored) != signed_sum)) {
            return refuse(entry == 1 ? "it is not a tar archive (or its first header is damaged)"
                                     : "the header of " + which + " is damaged (its checksum does not match)");
        }
        // Only five bytes are compared, because POSIX and GNU tar differ in what follows "ustar".
        if (std::memcmp(h + magic_at, "ustar", 5) != 0) {
            return refuse("the header of " + which + " is not in the ustar format");
        }
        const std::string shown = quoted(h + name_at, name_len);
        // A prefix would be the front part of the path, so the name field alone would not be the
        // entry's real name.
        if (!all_zero(h + prefix_at, prefix_len)) {
            return refuse(which + " has a name longer than any in Save_data");
        }
        // A name that fills all 100 bytes has no zero byte after it, so the length is searched
        // within the field.
        size_t name_size = 0;
        while (name_size < name_len && h[name_at + name_size] != 0) ++name_size;
        const std::string name(reinterpret_cast<const char*>(h + name_at), name_size);
        uint64_t length = 0;
        if (!octal_field(h + size_at, size_len, &length)) {
            return refuse("the size of " + shown + " is not a number this reader takes");
        }
        const char type = static_cast<char>(h[type_at]);
        const int index = entry_index(name);
        at += block;
        // The folder entry has no data blocks, so the next header follows directly. It does not
        // count as a record file: an archive holding only this entry is refused at the end.
        if (type == '5' && index == -1 && length == 0) continue;  // the folder itself
        // A zero byte is the older mark for a plain file and is taken like '0'.
        if (type != '0' && type != '\0') {
            const char* what = type == '1'   ? "a hard link"
                               : type == '2' ? "a symbolic link"
                               : type == '5' ? "a folder"
                               : type == 'x' || type == 'g'
                                   ? "an extended header (make the archive with tar --format=ustar or gnu)"
                                   : "not a plain file";
            return refuse(shown + " is " + what + ": only the files of Save_data are taken");
        }
        if (index < 0) {
            return refuse(shown + " is not one of the game's record files (Save_data/log_..._hands, "
                                  "Save_data/log_..._chain, Save_data/Level1_Save to Level8_Save)");
        }
        // The test is on the index, so "./Save_data/Level1_Save" after "Save_data/Level1_Save" is
        // a duplicate too.
        if (seen[index]) return refuse(shown + " is in it twice");
        seen[index] = true;
        const uint64_t bound = is_log(index) ? log_read_bound : records_marker_bound;
        if (length > bound) {
            return refuse(shown + " holds " + std::to_string(length) + " bytes, more than the " +
                          std::to_string(bound) + " the game reads of it");
        }
        // Rounds up to whole blocks: 0 stays 0, 512 stays 512, and 513 becomes 1024. The bound
        // check above keeps length small enough that the sum cannot overflow.
        const uint64_t padded = (length + block - 1) / block * block;
        if (padded > size - at) return refuse(shown + " is cut short: the archive ends inside it");
        RecordsFile f;
        f.index = index;
        f.bytes.assign(data + at, data + at + length);
        if (is_log(index)) {
            // Logs are checked byte by byte; of a marker only the size is checked here.
            for (size_t i = 0; i < f.bytes.size(); ++i) {
                if (!log_byte(f.bytes[i])) {
                    return refuse(shown + " is damaged: byte " + std::to_string(i) +
                                  " is none that a practice log holds");
                }
            }
        }
        files.push_back(std::move(f));
        at += static_cast<size_t>(padded);
    }
    if (files.empty()) {
        return refuse(entry == 0 ? "it holds no files at all (an empty archive, or nothing but zero bytes)"
                                 : "it holds none of the game's record files (Save_data/log_..._hands, "
                                   "Save_data/log_..._chain, Save_data/Level1_Save to Level8_Save)");
    }
    message.clear();
    return true;
}

// A file that cannot be read does not stop the work: the rest are still archived and the archive
// is properly ended, but the result is false and message keeps the first failure only.
bool records_write(const char* folder, int64_t mtime, std::vector<uint8_t>& archive, std::string& message) {
    archive.clear();
    message.clear();
    bool ok = true;
    add_header(archive, std::string(folder_name) + "/", '5', 0, mtime, 0755);
    for (int i = 0; i < records_file_count; ++i) {
        std::vector<uint8_t> bytes;
        // The same limits as in records_read, so no file goes in that would be refused for its
        // size on loading.
        const uint64_t bound = is_log(i) ? log_read_bound : records_marker_bound;
        const int r = read_file(path_in(folder, records_file_name(i)), bound, bytes);
        if (r == 0) continue;
        if (r < 0) {
            if (message.empty()) {
                message = std::string(folder_name) + "/" + records_file_name(i) + " cannot be read: " +
                          std::strerror(errno);
            }
            ok = false;
            continue;
        }
        add_header(archive, std::string(folder_name) + "/" + records_file_name(i), '0', bytes.size(), mtime, 0644);
        archive.insert(archive.end(), bytes.begin(), bytes.end());
        // The archive was a whole number of blocks before this file, so rounding up its total
        // length pads just this file's data.
        archive.resize((archive.size() + block - 1) / block * block, 0);
    }
    // The end of the archive: two zero blocks.
    archive.resize(archive.size() + 2 * block, 0);
    return ok;
}

bool records_replace(const char* folder, const std::vector<RecordsFile>& files, std::string& message) {
    message.clear();
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    dir += folder_name;
    ::mkdir(dir.c_str(), 0777);
    // All fourteen at once: those of the archive take its bytes, the others
    // go; a failure anywhere leaves every one as it was.
    WholeFile whole[records_file_count];
    // Every file starts as one to be removed, so an empty list would clear all the records;
    // records_read never accepts an archive that would give one.
    for (int i = 0; i < records_file_count; ++i) whole[i] = {records_file_name(i), nullptr, 0, false};
    for (const RecordsFile& f : files) {
        if (f.index < 0 || f.index >= records_file_count) continue;
        // Points into the caller's vectors without copying, so files must stay unchanged until the
        // replacement returns.
        whole[f.index] = {records_file_name(f.index), f.bytes.data(), f.bytes.size(), true};
    }
    // Stays -1 when the failure is tied to no particular file, and the message then names none.
    int failed = -1;
    const int error = replace_files_together(dir.c_str(), whole, records_file_count, &failed);
    if (error != 0) {
        const char* name = failed >= 0 && failed < records_file_count ? records_file_name(failed) : "a record file";
        message = std::string(folder_name) + "/" + name + " cannot be written: " + std::strerror(error);
        // Leaves before the journals are forgotten: the old logs are still in place, and
        // unfinished lines still belong to them.
        return false;
    }
    // A practice record that a game left half saved belonged to the
    // records just replaced.
    forget_line_appends(dir.c_str());
    return true;
}

// Nothing on disk is touched until records_read has accepted the whole archive. On success message
// carries the count, "1 file" or "3 files", in place of a reason.
RecordsLoad records_load(const char* folder, const uint8_t* data, size_t size, std::string& message) {
    std::vector<RecordsFile> files;
    if (!records_read(data, size, files, message)) return RecordsLoad::Refused;
    if (!records_replace(folder, files, message)) return RecordsLoad::NotWritten;
    message = std::to_string(files.size()) + (files.size() == 1 ? " file" : " files");
    return RecordsLoad::Loaded;
}
