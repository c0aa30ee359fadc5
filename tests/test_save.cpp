// The save-data files: decimal text, the log scrambling, reading logs back,
// the practice logs and the level markers, and saving without a usable
// Save_data folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "modes_fixture.h"
#include "rules/puzzle.h"

using namespace modes_test;

namespace {

// Adds nothing to ModesTest but the suite's name. The tests use relative paths and count on
// starting in a folder that holds just an empty Save_data: one of them removes it and then expects
// the working folder to list as empty.
class Save : public ModesTest {};

// Fills the buffer with 'z' first, so that a missing terminator shows: "12" without its zero byte
// would come back as "12zzz..." and fail the comparison.
std::string decimal(double v) {
    char buf[512];
    std::memset(buf, 'z', sizeof buf);
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions that
    // return void.
    EXPECT_EQ(format_decimal(v, buf), 0);
    return buf;
}

TEST_F(Save, FormatDecimalWritesWholeNumbers) {
    struct Case {
        // A double holds every 32-bit integer exactly, so both limits below arrive unrounded.
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {12, "12"},
        {305, "305"},
        {-3, "-3"},
        {1000000, "1000000"},
        {INT32_MAX, "2147483647"},
        {INT32_MIN, "-2147483648"},  // negating it must not overflow
    };
    for (const Case& c : cases) EXPECT_EQ(decimal(c.value), c.text) << c.value;
}

TEST_F(Save, ScrambleByteKeepsLogsFreeOfLineEndsAndZeros) {
    // Every character a log can hold must stay clear of the bytes that end
    // parsing (0) or that text-mode reading drops or stops at (10, 13, 26).
    for (char c : std::string("0123456789-\n")) {
        const uint8_t s = scramble_char(static_cast<uint8_t>(c));
        EXPECT_NE(s, 0) << c;
        EXPECT_NE(s, 10) << c;
        EXPECT_NE(s, 13) << c;
        EXPECT_NE(s, 26) << c;
    }
    // An int counter, because a uint8_t would wrap from 255 to 0 and never reach 256. Being its
    // own inverse lets one function serve both writing and reading, and means no two bytes
    // scramble to the same value.
    for (int b = 0; b < 256; ++b) {
        const uint8_t once = scramble_char(static_cast<uint8_t>(b));
        EXPECT_EQ(scramble_char(once), b) << "scrambling twice restores " << b;
    }
    // Checks the whole-string helper, which later tests use to build the expected log contents.
    // The round trip alone would also pass if it changed nothing.
    EXPECT_NE(scrambled("12\n7\n"), "12\n7\n");
    EXPECT_EQ(scrambled(scrambled("12\n7\n")), "12\n7\n");
}

TEST_F(Save, ParseLogReadsRecordsInFileOrder) {
    struct Case {
        const char* name;
        std::string plain;  // before scrambling
        // Digits accumulate modulo 2^32 and are read as signed. 4294967301 is 2^32 + 5, so it
        // gives 5; 99999999999 less 23 times 2^32 leaves 1215752191; 10^40 is a multiple of 2^32,
        // so forty nines give -1.
        std::vector<int32_t> numbers;
        // Digits go into the current slot as they are read, but only a newline counts the record.
        // "12\n7" therefore returns 1 with 7 already in slot 1, which a caller must not take for a
        // record.
        int32_t after_last;  // the slot after the counted ones
    } cases[] = {
        {"empty", "", {}, 0},
        {"two records", "12\n7\n", {12, 7}, 0},
        {"no final newline", "12\n7", {12}, 7},
        {"a stray byte", "1x2\n", {12}, 0},
        {"two newlines", "3\n\n5\n", {3, 0, 5}, 0},
        {"largest 32-bit", "2147483647\n", {INT32_MAX}, 0},
        {"wraps to the most negative", "2147483648\n", {INT32_MIN}, 0},
        {"wraps past 32 bits", "4294967301\n", {5}, 0},
        {"eleven nines", "99999999999\n", {1215752191}, 0},
        {"forty digits then one", std::string(40, '9') + "\n1\n",
         {static_cast<int32_t>(0xFFFFFFFFu), 1}, 0},  // 10^40 - 1 wraps to all ones
    };
    for (const Case& c : cases) {
        std::string text = scrambled(c.plain);
        // parse_log is given no size, so the caller must provide enough room. Each counted record
        // uses up at least its newline, so there are never more records than bytes; the extra slot
        // keeps slots[n] in range, even for an empty log.
        std::vector<int32_t> slots(text.size() + 1, 0);
        const int n = parse_log(text.c_str(), slots.data());
        // Fatal on purpose: with a wrong count the loop below would index past the end of
        // c.numbers.
        ASSERT_EQ(n, static_cast<int>(c.numbers.size())) << c.name;
        for (int i = 0; i < n; ++i) EXPECT_EQ(slots[i], c.numbers[i]) << c.name << " record " << i;
        EXPECT_EQ(slots[n], c.after_last) << c.name;
    }
    // A stored zero byte ends the log.
    std::string text = scrambled("4\n") + std::string(1, '\0') + scrambled("6\n");
    int32_t slots[8] = {};
    // The zero byte is stored raw, not scrambled. The record after it is complete, so a parser
    // that read on would return 2 here.
    EXPECT_EQ(parse_log(text.c_str(), slots), 1);
    EXPECT_EQ(slots[0], 4);
}

TEST_F(Save, ReadTextFileReadsLikeFileSizeCode) {
    struct Case {
        const char* name;
        // The literal with byte 26 is split in two because a hex escape swallows every hex digit
        // after it: c and d would otherwise become part of the escape.
        std::string bytes;
        std::string text;
    } cases[] = {
        {"empty", "", ""},
        {"carriage returns skipped", "ab\r\ncd\r", "ab\ncd"},
        {"byte 26 ends the file", "ab\x1a" "cd", "ab"},
        {"a token", clear_token(8), clear_token(8)},
    };
    for (const Case& c : cases) {
        write_file("f", c.bytes);
        // The code is the length of the text as read, plus one. "ab\r\ncd\r" has 7 bytes but only
        // 5 characters once the carriage returns are skipped, so its code is 6.
        const int32_t code = file_size_code("f");
        // Exactly as large as the code says, so the text and its terminator must fit with nothing
        // to spare. An empty file still gets one byte, for the terminator.
        std::vector<char> buf(code, 'z');
        // Starts at a value no row expects, so a count that is never stored shows even for the
        // empty file, where the right answer is 0.
        size_t n = 99;
        EXPECT_EQ(read_text_file("f", buf.data(), buf.size(), &n), 0) << c.name;
        EXPECT_EQ(std::string(buf.data()), c.text) << c.name;
        EXPECT_EQ(n, c.text.size()) << c.name;
        EXPECT_EQ(n + 1, static_cast<size_t>(code)) << c.name;
    }
}

TEST_F(Save, ReadTextFileNeverRunsPastItsBuffer) {
    // The file grew after it was measured: only what fits is read.
    write_file("f", std::string(100, '5'));
    // Larger than the size passed below, so a write past the limit lands in memory the test owns
    // and shows up as a lost 'z'.
    char buf[16];
    std::memset(buf, 'z', sizeof buf);
    size_t n = 0;
    // The size includes the terminator: 10 leaves room for 9 of the 100 characters.
    EXPECT_EQ(read_text_file("f", buf, 10, &n), 0);
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(std::string(buf), std::string(9, '5'));
    EXPECT_EQ(std::string(buf + 10, 6), "zzzzzz") << "bytes past the given size untouched";
}

TEST_F(Save, ReadTextFileThatCannotBeOpenedRingsAndLeavesTheBuffer) {
    // A folder is a separate case from a missing file: on Linux it can be opened for reading, and
    // only the read itself fails.
    fs::create_directory("adir");
    for (const char* path : {"missing", "adir"}) {
        char buf[4] = {'x', 'y', 'z', 0};
        // gtest allows one stdout capture at a time, so each pass must collect its own before the
        // next begins.
        testing::internal::CaptureStdout();
        EXPECT_EQ(read_text_file(path, buf, sizeof buf), 1) << path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\a") << path;
        EXPECT_STREQ(buf, "xyz") << path;
    }
}

TEST_F(Save, WonGamesAppendOneRecordToEachLogInOrder) {
    // The second argument goes to the hands log and the third to the chain log.
    append_practice_log(Easy, 12, 3, Won);
    EXPECT_EQ(read_file("Save_data/log_easy_hands"), scrambled("12\n"));
    EXPECT_EQ(read_file("Save_data/log_easy_chain"), scrambled("3\n"));
    // A chain of 0 is still written. Both logs thus gain one record per won game, and the same
    // position in each belongs to the same game.
    append_practice_log(Easy, 10, 0, Won);
    EXPECT_EQ(read_file("Save_data/log_easy_hands"), scrambled("12\n10\n"));
    EXPECT_EQ(read_file("Save_data/log_easy_chain"), scrambled("3\n0\n"));
    EXPECT_EQ(listing("Save_data"), (std::vector<std::string>{"log_easy_chain", "log_easy_hands"}));

    append_practice_log(Normal, 7, 1, Won);
    append_practice_log(Hard, 31, 5, Won);
    EXPECT_EQ(read_file("Save_data/log_normal_hands"), scrambled("7\n"));
    EXPECT_EQ(read_file("Save_data/log_normal_chain"), scrambled("1\n"));
    EXPECT_EQ(read_file("Save_data/log_hard_hands"), scrambled("31\n"));
    EXPECT_EQ(read_file("Save_data/log_hard_chain"), scrambled("5\n"));
}

// Every save tells the kit once, when it is complete: by then the file
// holds what the save wrote, so a kit that stores the folder elsewhere (the
// page's browser store) stores it whole before the game goes on.
TEST_F(Save, EverySaveTellsTheKitOnceItIsComplete) {
    struct Case {
        const char* what;
        std::function<void()> save;
        const char* path;
        std::string want;
    };
    // The order matters for the last two rows: the append adds " more" to the "text" that the row
    // before it left on disk.
    const Case cases[] = {
        {"a won practice game", [] { append_practice_log(Easy, 12, 3, Won); }, "Save_data/log_easy_chain",
         scrambled("3\n")},
        {"a cleared level", [] { mark_level_cleared(2); }, "Save_data/Level2_Save", clear_token(2)},
        {"a played level", [] { mark_level_played(4); }, "Save_data/Level4_Save", ""},
        {"a pack's level cleared", [] { mark_marker_cleared("Save_data/pack_Level1", "token"); },
         "Save_data/pack_Level1", "token"},
        {"a pack's level played", [] { mark_marker_played("Save_data/pack_Level2"); }, "Save_data/pack_Level2", ""},
        {"a file written", [] { write_text_file("Save_data/written", "text"); }, "Save_data/written", "text"},
        {"a text appended", [] { append_text_file("Save_data/written", " more"); }, "Save_data/written",
         "text more"},
    };
    for (const Case& c : cases) {
        // Tells a hook that never ran from one that found an empty file, which is the right
        // content for the played markers.
        std::string at_kit = "<not told>";
        // The hook keeps references to this pass's at_kit and c. The next pass replaces it before
        // saving anything.
        headless::on_keep_saved_files([&] { at_kit = read_file(c.path); });
        // The counter runs on from row to row, so only the difference is checked.
        const int before = headless::saves_kept();
        c.save();
        // A won practice game writes two logs but must still count as a single save.
        EXPECT_EQ(headless::saves_kept() - before, 1) << c.what;
        EXPECT_EQ(at_kit, c.want) << c.what;
    }
    // Drops the last hook before the saves below, since the at_kit it refers to went out of scope
    // with the loop.
    headless::on_keep_saved_files(nullptr);
    const int before = headless::saves_kept();
    // Three saves that write nothing, each for its own reason: a lost game, a level past the last
    // one, and a null path.
    append_practice_log(Easy, 12, 3, Lost);
    mark_level_cleared(9);
    mark_marker_played(nullptr);
    EXPECT_EQ(headless::saves_kept(), before) << "nothing written, nothing to tell";
}

TEST_F(Save, GamesNotWonAndUnknownDifficultiesWriteNothing) {
    append_practice_log(Easy, 12, 3, Lost);
    append_practice_log(Normal, 12, 3, Abandoned);
    // Both calls say Won, so only the unknown difficulty can be what stops them.
    append_practice_log(3, 12, 3, Won);
    append_practice_log(-1, 12, 3, Won);
    EXPECT_TRUE(listing("Save_data").empty());

    append_practice_log(Easy, 5, 1, Won);
    append_practice_log(Easy, 9, 9, Lost);
    EXPECT_EQ(read_file("Save_data/log_easy_hands"), scrambled("5\n")) << "a lost game leaves the log";
}

TEST_F(Save, ALogThatIsNoPlainFileTakesNoRecordAndNeverBlocks) {
    // A FIFO with no reader would block an ordinary open for ever; the alarm
    // ends the test program instead of hanging it if that ever comes back.
    ASSERT_EQ(mkfifo("Save_data/log_easy_hands", 0600), 0);
    // The second kind of obstacle: a folder cannot be opened for appending, whatever its
    // permissions.
    fs::create_directory("Save_data/log_easy_chain");
    alarm(10);
    append_practice_log(Easy, 12, 3, Won);
    // Cancels the pending alarm, which would otherwise end the program during some later test.
    alarm(0);
    EXPECT_TRUE(fs::is_fifo("Save_data/log_easy_hands"));
    EXPECT_TRUE(fs::is_directory("Save_data/log_easy_chain"));
    append_practice_log(Normal, 4, 1, Won);
    EXPECT_EQ(read_file("Save_data/log_normal_hands"), scrambled("4\n")) << "other logs still work";
}

TEST_F(Save, LogsLinkedElsewhereTakeTheirRecordsThere) {
    // The hands log links to a file that exists, the chain log to one not
    // made yet: both records land in the linked files, the links stay.
    fs::create_directory("kept");
    write_file("kept/hands", "");
    // A relative link resolves from the folder that holds it, Save_data, not from the working
    // directory; hence the "../".
    fs::create_symlink("../kept/hands", "Save_data/log_easy_hands");
    fs::create_symlink("../kept/chain", "Save_data/log_easy_chain");
    append_practice_log(Easy, 12, 3, Won);
    // The first game had to create kept/chain through its link; this one appends to a file that
    // now exists.
    append_practice_log(Easy, 9, 1, Won);
    EXPECT_EQ(read_file("kept/hands"), scrambled("12\n9\n"));
    EXPECT_EQ(read_file("kept/chain"), scrambled("3\n1\n"));
    EXPECT_TRUE(fs::is_symlink("Save_data/log_easy_hands"));
    EXPECT_TRUE(fs::is_symlink("Save_data/log_easy_chain"));
}

TEST_F(Save, ClearTokensAreDistinctShiftJisTextsOfTheirLengths) {
    // Lengths in bytes, so a full-width character counts as two.
    const size_t lengths[level_count] = {88, 88, 91, 88, 88, 87, 91, 138};
    for (int level = 1; level <= level_count; ++level) {
        const std::string t = clear_token(level);
        EXPECT_EQ(t.size(), lengths[level - 1]) << level;
        bool ascii_letter = false, digit = false, punct = false, wide = false;
        for (size_t i = 0; i < t.size(); ++i) {
            const uint8_t b = static_cast<uint8_t>(t[i]);
            // These are the bytes that reading a text file drops or stops at, or that end a C
            // string. A token holding one would not read back equal to itself.
            EXPECT_TRUE(b != 0 && b != 10 && b != 13 && b != 26) << level << " byte " << i;
            if (b >= 0x81) {  // a full-width character: lead byte and trail byte
                // Fatal, because a lead byte in last place would make the next line step past the
                // text.
                ASSERT_LT(i + 1, t.size()) << level;
                // Steps over the trail byte, so the loop never takes it for a lead byte. The range
                // check below also rules out 0, 10, 13 and 26 for it.
                const uint8_t trail = static_cast<uint8_t>(t[++i]);
                EXPECT_TRUE(trail >= 0x40 && trail <= 0xFC && trail != 0x7F) << level << " byte " << i;
                // Rejects 0xA0 to 0xDF, where Shift-JIS keeps its single-byte half-width katakana:
                // those are not lead bytes.
                EXPECT_TRUE(b <= 0x9F || (b >= 0xE0 && b <= 0xFC)) << level;
                wide = true;
            } else {
                ascii_letter |= std::isalpha(b) != 0;
                digit |= std::isdigit(b) != 0;
                punct |= std::ispunct(b) != 0;
            }
        }
        EXPECT_TRUE(ascii_letter && digit && punct && wide) << level;
        // Comparing with the lower levels only still covers each pair once.
        for (int other = 1; other < level; ++other) EXPECT_NE(t, clear_token(other)) << level;
    }
    // Outside 1 to 8 the result is null, so a caller must check the level before making a
    // std::string of it.
    EXPECT_EQ(clear_token(0), nullptr);
    EXPECT_EQ(clear_token(9), nullptr);
}

TEST_F(Save, MarkLevelClearedWritesExactlyTheToken) {
    for (int level = 1; level <= level_count; ++level) {
        mark_level_cleared(static_cast<uint8_t>(level));
        EXPECT_EQ(read_file(level_marker_path(level)), clear_token(level)) << level;
    }
    mark_level_cleared(0);
    mark_level_cleared(9);
    EXPECT_EQ(listing("Save_data").size(), 8u) << "only the eight markers, no leftover files";
    EXPECT_EQ(std::string(level_marker_path(1)), "Save_data/Level1_Save");
    EXPECT_EQ(std::string(level_marker_path(8)), "Save_data/Level8_Save");
}

TEST_F(Save, MarkerIsReplacedNeverEmptiedInPlace) {
    // A second name for the old marker shows what happened to its content:
    // an in-place rewrite would empty it before writing the token.
    write_file("Save_data/Level3_Save", "");
    // Both names share one file. Replacing the marker points only its own name at a new file,
    // whereas a rewrite in place would make the token appear in old_marker too. The link lies
    // outside Save_data to keep the listing below exact.
    ASSERT_EQ(link("Save_data/Level3_Save", "old_marker"), 0);
    // A file under a temporary-looking name may be another game's, busy
    // writing: it is neither used nor removed.
    write_file("Save_data/Level3_Save.tmp", "another game's");
    mark_level_cleared(3);
    EXPECT_EQ(read_file("Save_data/Level3_Save"), clear_token(3));
    EXPECT_EQ(read_file("old_marker"), "") << "the old content was never touched";
    EXPECT_EQ(read_file("Save_data/Level3_Save.tmp"), "another game's");
    EXPECT_EQ(listing("Save_data"), (std::vector<std::string>{"Level3_Save", "Level3_Save.tmp"}));

    // The way back from cleared to played: no part of the longer token may remain.
    write_text_file("Save_data/Level3_Save", "");
    EXPECT_EQ(read_file("Save_data/Level3_Save"), "");
}

TEST_F(Save, MarkerThatCannotBeReplacedStaysAsItWas) {
    // A file can be neither renamed over a folder nor written into one as if it were a file, so
    // both ways of saving the marker fail.
    fs::create_directory("Save_data/Level2_Save");  // a folder in its place
    mark_level_cleared(2);
    EXPECT_TRUE(fs::is_directory("Save_data/Level2_Save"));
    EXPECT_TRUE(fs::is_empty("Save_data/Level2_Save"));
    EXPECT_EQ(listing("Save_data"), std::vector<std::string>{"Level2_Save"}) << "no temporary file left";
}

TEST_F(Save, LeftoverTemporaryFolderDoesNotBlockTheMarker) {
    // A folder under the temporary name cannot be removed; another name is
    // used, and nothing but the marker is added.
    fs::create_directory("Save_data/Level4_Save.tmp");
    // Covers a marker that does not exist yet; the clear below covers replacing one that does.
    write_text_file("Save_data/Level4_Save", "");
    EXPECT_EQ(read_file("Save_data/Level4_Save"), "");
    mark_level_cleared(4);
    EXPECT_EQ(read_file("Save_data/Level4_Save"), clear_token(4));
    EXPECT_EQ(listing("Save_data"), (std::vector<std::string>{"Level4_Save", "Level4_Save.tmp"}));
}

TEST_F(Save, WithoutSaveDataFolderNothingIsSaved) {
    // fs::remove deletes a folder only when it is empty, as Save_data is at the start.
    fs::remove("Save_data");
    append_practice_log(Easy, 12, 3, Won);
    mark_level_cleared(1);
    write_text_file(level_marker_path(2), "");
    // The saves must not create the missing folder themselves.
    EXPECT_TRUE(listing(".").empty());

    // Now the name is taken by a plain file, so no path below it can be opened.
    write_file("Save_data", "a file, not a folder");
    append_practice_log(Hard, 12, 3, Won);
    mark_level_cleared(5);
    EXPECT_EQ(listing("."), std::vector<std::string>{"Save_data"});
    EXPECT_EQ(read_file("Save_data"), "a file, not a folder");
}

TEST_F(Save, ReadOnlySaveDataFolderKeepsEverythingAsItWas) {
    write_file("Save_data/Level6_Save", "");
    write_file("Save_data/log_easy_hands", scrambled("4\n"));
    open_directory_to_all();
    // A read-only folder stops names from being added, replaced or removed, but not writing to a
    // file already in it. The log therefore gets its own read-only mode.
    chmod("Save_data", 0555);
    chmod("Save_data/log_easy_hands", 0444);
    // Root is not held back by permission bits, so the saves have to run as an ordinary user for
    // the modes above to matter. What they did is then judged from the disk.
    EXPECT_TRUE(run_unprivileged([] {
        append_practice_log(Easy, 12, 3, Won);
        append_practice_log(Normal, 12, 3, Won);
        mark_level_cleared(6);
        mark_level_cleared(7);
        write_text_file(level_marker_path(8), "");
        return true;
    }));
    EXPECT_EQ(listing("Save_data"), (std::vector<std::string>{"Level6_Save", "log_easy_hands"}));
    EXPECT_EQ(read_file("Save_data/Level6_Save"), "");
    EXPECT_EQ(read_file("Save_data/log_easy_hands"), scrambled("4\n"));
}

// What lands on disk when a level is cleared, as an ordinary user, for
// markers in awkward places. The marker of level 3 starts out empty
// (played) unless the row says otherwise.
TEST_F(Save, ClearLandsWheneverAnyWritingIsPossible) {
    const std::string token = clear_token(3);
    struct Case {
        const char* name;
        std::function<void()> arrange;  // run as root in a fresh Save_data
        // For a linked marker this is the link's target, where the token must land.
        const char* read_from;          // the file that should hold the result
        std::string expected;           // its content afterwards
        bool marker_stays_a_link;
    } cases[] = {
        {"read-only folder, writable marker",
         [] {
             write_file("Save_data/Level3_Save", "");
             chmod("Save_data/Level3_Save", 0666);
             // No new file can be put in this folder, so the marker can only be rewritten in
             // place, which its 0666 mode allows.
             chmod("Save_data", 0555);
         },
         "Save_data/Level3_Save", token, false},
        {"marker linked to a file in the same folder",
         [] {
             write_file("Save_data/real3", "");
             chmod("Save_data/real3", 0666);
             fs::create_symlink("real3", "Save_data/Level3_Save");
         },
         "Save_data/real3", token, true},
        {"marker linked into another folder",
         [] {
             fs::create_directory("elsewhere");
             // The target's folder is writable to everyone here, unlike in the next row.
             chmod("elsewhere", 0777);
             write_file("elsewhere/m", "");
             chmod("elsewhere/m", 0666);
             fs::create_symlink("../elsewhere/m", "Save_data/Level3_Save");
         },
         "elsewhere/m", token, true},
        {"marker linked into a read-only folder",
         [] {
             fs::create_directory("elsewhere");
             write_file("elsewhere/m", "");
             chmod("elsewhere/m", 0666);
             // The target cannot be replaced by a new file in this folder, only written in place.
             chmod("elsewhere", 0555);
             fs::create_symlink((fs::current_path() / "elsewhere/m").c_str(), "Save_data/Level3_Save");
         },
         "elsewhere/m", token, true},
        {"marker linked to a file not made yet",
         [] {
             fs::create_directory("elsewhere");
             // The player has to create the target through the dangling link, which needs write
             // access to its folder.
             chmod("elsewhere", 0777);
             fs::create_symlink("../elsewhere/m", "Save_data/Level3_Save");
         },
         "elsewhere/m", token, true},
        {"leftover temporary folder",
         [] {
             write_file("Save_data/Level3_Save", "");
             chmod("Save_data/Level3_Save", 0666);
             // The folder inside keeps the leftover from being removed even by a plain rmdir,
             // which takes only empty folders.
             fs::create_directories("Save_data/Level3_Save.tmp/inside");
         },
         "Save_data/Level3_Save", token, false},
        {"another user's leftover temporary file in a sticky folder",
         [] {
             write_file("Save_data/Level3_Save", "");
             chmod("Save_data/Level3_Save", 0666);
             write_file("Save_data/Level3_Save.tmp", "half");
             // In a sticky folder only a file's owner, the folder's owner or root may remove or
             // rename it. The player owns neither, so the leftover stays and the marker cannot be
             // replaced; its 0666 mode still lets the token be written in place.
             chmod("Save_data", 01777);
         },
         "Save_data/Level3_Save", token, false},
        {"the player's own read-only marker in a writable folder: kept",
         [] {
             write_file("Save_data/Level3_Save", "");
             chmod("Save_data/Level3_Save", 0444);
             // Hands the marker to the player, which takes root. The writable folder would allow a
             // replacement, so what keeps the marker is respect for its owner's read-only mode.
             if (chown("Save_data/Level3_Save", 65534, 65534) != 0) ADD_FAILURE() << "chown";
         },
         "Save_data/Level3_Save", "", false},
        {"another user's marker in a writable folder: replaced by the player's own",
         [] {
             write_file("Save_data/Level3_Save", "");
             // Still owned by root and writable only by it, so the player cannot write in place.
             // The 0777 folder does let a new file take over the name.
             chmod("Save_data/Level3_Save", 0644);
         },
         "Save_data/Level3_Save", token, false},
        {"read-only folder, read-only marker: kept",
         [] {
             write_file("Save_data/Level3_Save", "");
             chmod("Save_data/Level3_Save", 0444);
             chmod("Save_data", 0555);
         },
         "Save_data/Level3_Save", "", false},
        {"read-only folder, no marker: nothing can be written",
         [] { chmod("Save_data", 0555); },
         "Save_data/Level3_Save", "<none>", false},
    };
    open_directory_to_all();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        for (const char* folder : {"Save_data", "elsewhere"}) {
            // Earlier rows leave folders read-only, so the owner's rights are restored before
            // removal. Errors go into ec because "elsewhere" exists only after some rows.
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(folder, ec);
        }
        fs::create_directory("Save_data");
        // Set explicitly because the umask may have cut down the mode given at creation.
        chmod("Save_data", 0777);
        c.arrange();
        // Taken after arrange, so files a row leaves lying around are expected to be there
        // afterwards as well.
        std::vector<std::string> before = listing("Save_data");
        EXPECT_TRUE(run_unprivileged([] {
            mark_level_cleared(3);
            return true;
        }));
        EXPECT_EQ(read_file(c.read_from), c.expected);
        // is_symlink looks at the name itself without following it, so it notices a link that was
        // replaced by a plain file.
        EXPECT_EQ(fs::is_symlink("Save_data/Level3_Save"), c.marker_stays_a_link);
        std::vector<std::string> after = listing("Save_data");
        // When a row starts without the marker and expects one, that single new name is allowed.
        // It goes in at its sorted place, because the two lists are compared in order.
        if (c.expected != "<none>" && std::find(before.begin(), before.end(), "Level3_Save") == before.end())
            before.insert(std::upper_bound(before.begin(), before.end(), "Level3_Save"), "Level3_Save");
        EXPECT_EQ(after, before) << "no temporary file left";
    }
}

}  // namespace
