// The records archive that carries Save_data between the desktop and the
// browser: what it writes GNU tar reads back byte for byte, what GNU tar
// makes of a game folder it reads, and every damaged, hostile or empty
// archive is refused whole with a reason, leaving no file taken. A load is
// all or nothing: one that fails part way leaves the folder as it was.
#include "save/records_archive.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Practice logs are stored with each byte passed through scramble_char, newlines included, while
// the level markers hold their token as it is; test data for the logs has to go through here
// first.
std::string scrambled(const std::string& plain) {
    std::string s = plain;
    for (char& c : s) c = static_cast<char>(scramble_char(static_cast<uint8_t>(c)));
    return s;
}

// The stream is a temporary, so the file is flushed and closed before this returns and can be read
// at once.
void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Absence gets a text of its own, so that it compares unequal to an empty file, which is a
// meaningful state: a level played but not cleared.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> bytes_of(const fs::path& p) {
    const std::string s = read_file(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Keyed by name, the result does not depend on the order in which the archive listed its files.
std::map<std::string, std::string> files_of(const std::vector<RecordsFile>& files) {
    std::map<std::string, std::string> m;
    for (const RecordsFile& f : files) m[records_file_name(f.index)] = std::string(f.bytes.begin(), f.bytes.end());
    return m;
}

// Gives each test a fresh temporary folder with two game folders: desk, filled with the records in
// desk_, and web, whose Save_data is empty. desk_ doubles as the expected content after a round
// trip.
class RecordsArchive : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tamafuri-records.XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::create_directories(dir_ / "desk" / "Save_data");
        fs::create_directories(dir_ / "web" / "Save_data");
        desk_ = {
            {"log_easy_hands", scrambled("12\n9\n")},
            {"log_easy_chain", scrambled("3\n1\n")},
            {"log_hard_hands", scrambled("40\n")},
            {"log_hard_chain", scrambled("-1\n")},
            {"Level1_Save", clear_token(1)},
            {"Level4_Save", ""},  // played, not cleared
        };
        for (const auto& [name, bytes] : desk_) write_file(dir_ / "desk" / "Save_data" / name, bytes);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<uint8_t> archive_of(const fs::path& folder) {
        std::vector<uint8_t> a;
        std::string message;
        EXPECT_TRUE(records_write(folder.c_str(), 1700000000, a, message)) << message;
        return a;
    }

    fs::path dir_;
    std::map<std::string, std::string> desk_;
};

TEST_F(RecordsArchive, WrittenReadAndReplacedByteForByte) {
    const std::vector<uint8_t> a = archive_of(dir_ / "desk");
    std::vector<RecordsFile> files;
    std::string message;
    ASSERT_TRUE(records_read(a.data(), a.size(), files, message)) << message;
    EXPECT_EQ(files_of(files), desk_);

    // The browser's folder had records of its own: afterwards it holds
    // exactly the archive's, and nothing else of the game's is left.
    write_file(dir_ / "web" / "Save_data" / "log_normal_hands", scrambled("5\n"));
    // The archive holds this name too, so its content must be replaced; log_normal_hands is a
    // record the archive lacks, and it must vanish.
    write_file(dir_ / "web" / "Save_data" / "Level1_Save", "");
    write_file(dir_ / "web" / "Save_data" / "notes", "mine");
    ASSERT_TRUE(records_replace((dir_ / "web").c_str(), files, message)) << message;
    // Goes through all names the game knows, not just those in desk_, so a leftover record shows
    // up as well as a missing one.
    for (int i = 0; i < records_file_count; ++i) {
        const std::string name = records_file_name(i);
        const auto it = desk_.find(name);
        EXPECT_EQ(read_file(dir_ / "web" / "Save_data" / name), it == desk_.end() ? "<none>" : it->second) << name;
    }
    EXPECT_EQ(read_file(dir_ / "web" / "Save_data" / "notes"), "mine");
    EXPECT_FALSE(fs::exists(dir_ / "web" / "Save_data" / "Level1_Save.load"));
}

TEST_F(RecordsArchive, GnuTarReadsWhatIsWrittenAndWritesWhatIsRead) {
    // Ours through GNU tar.
    const std::vector<uint8_t> a = archive_of(dir_ / "desk");
    std::ofstream(dir_ / "ours.tar", std::ios::binary).write(reinterpret_cast<const char*>(a.data()),
                                                               static_cast<std::streamsize>(a.size()));
    fs::create_directories(dir_ / "out");
    const std::string untar = "tar -xf '" + (dir_ / "ours.tar").string() + "' -C '" + (dir_ / "out").string() + "'";
    ASSERT_EQ(std::system(untar.c_str()), 0);
    for (const auto& [name, bytes] : desk_) EXPECT_EQ(read_file(dir_ / "out" / "Save_data" / name), bytes) << name;

    // GNU tar's own, of a whole game folder's Save_data (its folder entry
    // included), in its default format and in POSIX ustar.
    for (const char* format : {"gnu", "ustar"}) {
        const fs::path tar = dir_ / (std::string(format) + ".tar");
        const std::string make = "tar --format=" + std::string(format) + " -cf '" + tar.string() + "' -C '" +
                                 (dir_ / "desk").string() + "' Save_data";
        ASSERT_EQ(std::system(make.c_str()), 0);
        const std::vector<uint8_t> t = bytes_of(tar);
        std::vector<RecordsFile> files;
        std::string message;
        ASSERT_TRUE(records_read(t.data(), t.size(), files, message)) << format << ": " << message;
        EXPECT_EQ(files_of(files), desk_) << format;
    }
}

// Header field offsets, to damage archives with.
constexpr size_t name_at = 0, size_at = 124, checksum_at = 148, type_at = 156, prefix_at = 345;

// A tar checksum is the sum of the 512 header bytes with its own 8-byte field counted as spaces.
// It is stored here as six octal digits, a NUL and a space; the largest possible sum, 512 * 255 =
// 130560, is 377000 in octal and fits.
void fix_checksum(std::vector<uint8_t>& a, size_t header) {
    unsigned long sum = 0;
    for (size_t i = 0; i < 512; ++i) sum += (i >= checksum_at && i < checksum_at + 8) ? ' ' : a[header + i];
    char field[8];
    std::snprintf(field, sizeof field, "%06lo", sum & 0777777);
    std::memcpy(&a[header + checksum_at], field, 7);
    a[header + checksum_at + 7] = ' ';
}

// Clearing all 100 bytes first keeps the tail of a longer old name from sticking to a shorter one.
// The name may have at most 100 characters, and the checksum is renewed last because it covers the
// name.
void set_name(std::vector<uint8_t>& a, size_t header, const std::string& name) {
    std::memset(&a[header + name_at], 0, 100);
    std::memcpy(&a[header + name_at], name.data(), name.size());
    fix_checksum(a, header);
}

// An archive of one file: the folder entry at 0, the file's header at 512.
std::vector<uint8_t> one_file(const std::string& name, const std::string& bytes) {
    char tmpl[] = "/tmp/tamafuri-one.XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    fs::create_directories(dir / "Save_data");
    write_file(dir / "Save_data" / name, bytes);
    std::vector<uint8_t> a;
    std::string message;
    records_write(dir.c_str(), 0, a, message);
    fs::remove_all(dir);
    return a;
}

TEST_F(RecordsArchive, DamagedAndHostileArchivesAreRefusedWhole) {
    const std::vector<uint8_t> good = archive_of(dir_ / "desk");
    const std::vector<uint8_t> marker = one_file("Level2_Save", clear_token(2));
    struct Case {
        const char* what;
        std::vector<uint8_t> archive;
        const char* says;
    };
    std::vector<Case> cases;
    // Takes the archive by value: each case owns its copy, and good and marker stay intact for the
    // cases after it.
    auto add = [&](const char* what, std::vector<uint8_t> a, const char* says) {
        cases.push_back({what, std::move(a), says});
    };
    add("empty", {}, "empty");
    add("zero bytes, whole blocks of them", std::vector<uint8_t>(8 * 512, 0), "no files at all");
    add("only the end-of-archive blocks", std::vector<uint8_t>(2 * 512, 0), "no files at all");
    {
        char tmpl[] = "/tmp/tamafuri-none.XXXXXX";
        const fs::path none = mkdtemp(tmpl);
        fs::create_directories(none / "Save_data");
        std::vector<uint8_t> a;
        std::string message;
        records_write(none.c_str(), 0, a, message);
        fs::remove_all(none);
        add("only the folder entry", a, "none of the game's record files");
    }
    add("not whole blocks", std::vector<uint8_t>(good.begin(), good.end() - 100), "512-byte blocks");
    // 2048 is four whole blocks, so the length is accepted and the refusal comes from the header.
    add("text", std::vector<uint8_t>(2048, 'x'), "not a tar archive");
    {
        std::vector<uint8_t> a = good;
        // Changing one bit shifts the byte sum by 1, and the stored checksum no longer fits.
        a[512 + 3] ^= 1;  // a name byte, the checksum left as it was
        add("a damaged header", a, "checksum");
    }
    {
        std::vector<uint8_t> a = marker;
        // The checksum is recomputed here and in the later cases that edit a header, so that the
        // refusal comes from the altered field and not from the checksum test.
        set_name(a, 512, "Save_data/../../.bashrc");
        add("a name that climbs out", a, "not one of the game's record files");
    }
    {
        std::vector<uint8_t> a = marker;
        set_name(a, 512, "/Save_data/Level2_Save");
        add("an absolute name", a, "not one of the game's record files");
    }
    {
        std::vector<uint8_t> a = marker;
        set_name(a, 512, "Configuration_data/select");
        add("a settings file", a, "not one of the game's record files");
    }
    {
        std::vector<uint8_t> a = marker;
        a[512 + type_at] = '2';
        fix_checksum(a, 512);
        add("a symbolic link", a, "symbolic link");
    }
    {
        std::vector<uint8_t> a = marker;
        a[512 + type_at] = '1';
        fix_checksum(a, 512);
        add("a hard link", a, "hard link");
    }
    {
        std::vector<uint8_t> a = marker;
        a[512 + type_at] = 'x';
        fix_checksum(a, 512);
        add("an extended header", a, "extended header");
    }
    {
        std::vector<uint8_t> a = marker;
        a[512 + type_at] = '3';  // a device
        fix_checksum(a, 512);
        add("a device", a, "not a plain file");
    }
    {
        std::vector<uint8_t> a = marker;
        // In ustar the prefix field extends the name, so a plain name in the first 100 bytes is
        // not enough to accept the entry.
        std::memcpy(&a[512 + prefix_at], "../x", 4);
        fix_checksum(a, 512);
        add("a name prefix", a, "longer than any");
    }
    {
        // The same file twice: the file's header and data again before the end.
        const std::vector<uint8_t> entry(marker.begin() + 512, marker.begin() + 1536);
        // Folder entry, then the 1024 bytes of header and data twice, then 1024 zero bytes as the
        // end. Each entry is valid by itself; the repetition is what gets refused.
        std::vector<uint8_t> a(marker.begin(), marker.begin() + 512);
        a.insert(a.end(), entry.begin(), entry.end());
        a.insert(a.end(), entry.begin(), entry.end());
        a.resize(a.size() + 1024, 0);
        add("a file twice", a, "twice");
    }
    {
        std::vector<uint8_t> a = marker;
        // Octal 777777 is 262143 bytes, against the 2560 of the archive. Eleven digits leave the
        // field's twelfth byte as it was.
        std::memcpy(&a[512 + size_at], "00000777777", 11);  // far past the end
        fix_checksum(a, 512);
        add("a size past the end", a, "more than the");
    }
    {
        // The marker's header, its size one above the bound, and that much.
        std::vector<uint8_t> a(marker.begin(), marker.begin() + 1024);
        char size[12];
        std::snprintf(size, sizeof size, "%011lo", static_cast<unsigned long>(records_marker_bound + 1));
        std::memcpy(&a[512 + size_at], size, 11);
        fix_checksum(a, 512);
        // The data is really there, so the size bound and not a short archive causes the refusal.
        // With the bound of 4234, 4235 bytes round up to 9 blocks, 4608 bytes, plus 1024 for the
        // end.
        a.resize(a.size() + (records_marker_bound + 1 + 511) / 512 * 512 + 1024, 0);
        add("a marker above its bound", a, "more than the 4234 the game reads");
    }
    {
        std::vector<uint8_t> a = one_file("log_easy_hands", scrambled("12\n"));
        // Data starts at 1024, so this is byte 1 counted from 0, as the message says. The header
        // checksum does not cover the data and needs no update.
        a[1024 + 1] = 'Z';  // not a scrambled digit
        add("a log with a foreign byte", a, "byte 1 is none that a practice log holds");
    }
    {
        std::vector<uint8_t> a = marker;
        a[512 + size_at] = 0x80;  // GNU's base-256 size
        fix_checksum(a, 512);
        add("a base-256 size", a, "not a number");
    }
    {
        std::vector<uint8_t> a = good;
        a.back() = 1;
        add("bytes after the end", a, "after the end-of-archive block");
    }
    {
        // Each file is still complete, and the archive is refused for the lack of the two closing
        // zero blocks.
        std::vector<uint8_t> a(good.begin(), good.end() - 1024);
        add("no end block", a, "cut short");
    }
    {
        std::vector<uint8_t> a(marker.begin(), marker.begin() + 1024);
        add("a file cut short", a, "cut short");
    }

    for (const Case& c : cases) {
        // Starts with a made-up entry, so the empty list afterwards proves that a refusal clears
        // what the caller passed in.
        std::vector<RecordsFile> files = {{0, {1, 2, 3}}};
        std::string message;
        EXPECT_FALSE(records_read(c.archive.data(), c.archive.size(), files, message)) << c.what;
        EXPECT_TRUE(files.empty()) << c.what;
        EXPECT_NE(message.find(c.says), std::string::npos) << c.what << ": " << message;
    }

    // One above the bound is not read at all (so the buffer is not touched).
    std::vector<RecordsFile> files;
    std::string message;
    EXPECT_FALSE(records_read(good.data(), records_archive_bound + 1, files, message));
    EXPECT_NE(message.find("larger than 64 MiB"), std::string::npos) << message;
}

TEST_F(RecordsArchive, NamesWithADotFolderAndTheFolderEntryAreTaken) {
    std::vector<uint8_t> a = one_file("Level5_Save", clear_token(5));
    // The folder's header is at 0 and the file's at 512; both get the names GNU tar stores when it
    // is given ./Save_data.
    set_name(a, 0, "./Save_data/");
    set_name(a, 512, "./Save_data/Level5_Save");
    std::vector<RecordsFile> files;
    std::string message;
    ASSERT_TRUE(records_read(a.data(), a.size(), files, message)) << message;
    ASSERT_EQ(files.size(), 1u);
    EXPECT_STREQ(records_file_name(files[0].index), "Level5_Save");
    EXPECT_EQ(std::string(files[0].bytes.begin(), files[0].bytes.end()), clear_token(5));
}

// Every name and byte in a folder, subfolders and all.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).string();
        m[name] = e.is_directory() ? "<folder>" : read_file(e.path());
    }
    return m;
}

TEST_F(RecordsArchive, AFolderWithoutRecordsMakesAnArchiveThatIsNotTaken) {
    // An empty folder still downloads as an archive, but loading it would
    // take every record away: it is refused, and the records stay.
    const std::vector<uint8_t> a = archive_of(dir_ / "web");
    const auto before = snapshot(dir_ / "desk");
    std::string message;
    // Refused means that the archive itself was turned down; a failure while writing gives
    // NotWritten instead, as the next test expects.
    EXPECT_EQ(records_load((dir_ / "desk").c_str(), a.data(), a.size(), message), RecordsLoad::Refused);
    EXPECT_NE(message.find("none of the game's record files"), std::string::npos) << message;
    const std::vector<uint8_t> zeros(10 * 512, 0);
    EXPECT_EQ(records_load((dir_ / "desk").c_str(), zeros.data(), zeros.size(), message), RecordsLoad::Refused);
    EXPECT_EQ(message, "it holds no files at all (an empty archive, or nothing but zero bytes)");
    EXPECT_EQ(snapshot(dir_ / "desk"), before);
}

TEST_F(RecordsArchive, ALoadThatFailsPartWayLeavesTheFolderByteForByte) {
    // The browser's folder holds records of its own; the desktop's archive
    // is loaded into it, and something fails at a file in the middle.
    const std::vector<uint8_t> a = archive_of(dir_ / "desk");
    const fs::path web = dir_ / "web" / "Save_data";
    write_file(web / "log_easy_hands", scrambled("5\n"));
    write_file(web / "log_normal_chain", scrambled("2\n"));
    write_file(web / "Level2_Save", clear_token(2));
    write_file(web / "Level7_Save", "");
    write_file(web / "notes", "mine");
    // befall puts the obstacle in place; size_limit, in bytes, becomes the child's limit on file
    // size. At 40 the four short logs still fit and the 88-byte token does not, so the load fails
    // after some files were already written.
    struct Case {
        const char* name;
        std::function<void()> befall;
        rlim_t size_limit;  // 0: none
        const char* says;
    } cases[] = {
        {"a folder in place of a marker the archive holds", [&] { fs::create_directory(web / "Level4_Save"); }, 0,
         "Save_data/Level4_Save cannot be written: Is a directory"},
        {"a folder in place of a record the archive lacks", [&] { fs::create_directory(web / "Level8_Save"); }, 0,
         "Save_data/Level8_Save cannot be written: Is a directory"},
        // The logs (a few bytes each) are written, level 1's token (88
        // bytes) is not: as when the browser's store fills up.
        {"no room for the fifth file", [] {}, 40, "Save_data/Level1_Save cannot be written: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before the snapshot, so that the obstacle belongs to the state that must survive.
        c.befall();
        const auto before = snapshot(dir_ / "web");
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        // The size limit and the ignored signal stay in the child. The hard limit is lowered as
        // well, and an unprivileged process could not raise it again for what follows.
        const pid_t pid = fork();
        if (pid == 0) {
            // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG,
            // whose text is "File too large".
            signal(SIGXFSZ, SIG_IGN);
            if (c.size_limit != 0) {
                const struct rlimit limit = {c.size_limit, c.size_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::string message;
            const RecordsLoad r = records_load((dir_ / "web").c_str(), a.data(), a.size(), message);
            const ssize_t n = write(pipe_fds[1], message.data(), message.size());
            // _exit skips the test framework's cleanup and the fixture's teardown in the copied
            // process. The exit code carries the result, and 9 means that the message could not be
            // sent.
            _exit(n < 0 ? 9 : static_cast<int>(r));
        }
        // With the parent's write end closed, read returns 0 if the child ends without a message,
        // instead of blocking forever.
        close(pipe_fds[1]);
        char said[512] = {};
        const ssize_t n = read(pipe_fds[0], said, sizeof said - 1);
        close(pipe_fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(RecordsLoad::NotWritten));
        EXPECT_EQ(std::string(said, n > 0 ? static_cast<size_t>(n) : 0), c.says);
        EXPECT_EQ(snapshot(dir_ / "web"), before);
        std::error_code ec;
        // Takes the obstacle away again so that it does not block the next case or the final load.
        fs::remove(web / "Level4_Save", ec);
        fs::remove(web / "Level8_Save", ec);
    }
    // With nothing in the way, it loads whole.
    std::string message;
    ASSERT_EQ(records_load((dir_ / "web").c_str(), a.data(), a.size(), message), RecordsLoad::Loaded);
    EXPECT_EQ(message, "6 files");
    auto after = snapshot(dir_ / "web");
    EXPECT_EQ(after["Save_data/notes"], "mine");
    after.erase("Save_data/notes");
    // What remains are the records alone, so the comparison also proves that log_normal_chain,
    // Level2_Save and Level7_Save are gone.
    after.erase("Save_data");
    std::map<std::string, std::string> want;
    for (const auto& [name, bytes] : desk_) want["Save_data/" + name] = bytes;
    EXPECT_EQ(after, want);
}

}  // namespace
