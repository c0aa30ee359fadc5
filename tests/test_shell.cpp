// Start-up, the settings files, the shared menu machinery and the title menu,
// driven through the headless kit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "screens/app_state.h"
#include "screens/menu.h"
#include "glyph_check.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "app/app.h"
#include "modes/modes.h"

namespace fs = std::filesystem;
using headless::Input;
using headless::SoundOp;

namespace {

// Writes in binary, so CR LF pairs and byte 26 reach the disk unchanged for the length tests. The
// stream is a temporary that closes at the end of its statement, so the file is complete on
// return. An existing file is replaced.
void write_file(const fs::path& p, const std::string& bytes) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Each test runs in a fresh working directory with a fresh kit and AppState.
class Shell : public ::testing::Test {
protected:
    // Clears the glyph misses before the test draws anything, so the check in TearDown blames this
    // test only for its own.
    Shell() { text_reset_glyph_misses(); }
    void SetUp() override {
        old_dir_ = fs::current_path();
        // A writable array, not a pointer to a literal: mkdtemp replaces the six X characters in
        // place.
        char tmpl[] = "/tmp/tamafuri-shell-XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::current_path(dir_);
        headless::reset();
        app_state = AppState{};
        // 64 stands for no pad button, so only a test that sets a number here can confirm or
        // cancel from the pad.
        app_state.select_button = 64;
        app_state.cancel_button = 64;
        // Three different made-up handles let plays_of tell the sounds apart in tests that call
        // the menus directly and load no sound files.
        app_state.cursor_sound = 11;
        app_state.delete_sound = 12;
        app_state.cancel_sound = 13;
        // The title cursor lives outside AppState, so resetting app_state does not reset it.
        // Without this line a test would open the menu where the previous one left it.
        title_cursor = 0;
    }
    void TearDown() override {
        expect_no_glyph_misses();
        // Leave the directory before deleting it; otherwise the process would sit in a removed
        // directory and the next SetUp could not read its current path.
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
    }
    // Plays of a sound handle, in order.
    static int plays_of(int handle) {
        int n = 0;
        for (const auto& s : headless::sound_calls())
            if (s.op == SoundOp::Play && s.handle == handle) ++n;
        return n;
    }
    static int plays() {
        int n = 0;
        for (const auto& s : headless::sound_calls()) n += s.op == SoundOp::Play;
        return n;
    }
    fs::path old_dir_, dir_;
};

const int32_t red = 0xFF0000;
const int32_t other_item = 0x6464FF;

// Gives -1 when the frame lacks the text. No 24-bit colour equals -1, so a missing item fails the
// comparison instead of dereferencing null.
int32_t color_of(const headless::Frame& f, const char* text) {
    const TextRecord* t = f.find(text);
    return t ? t->color : -1;
}

// ---- file_size_code and the settings files ---------------------------------------

TEST_F(Shell, FileSizeCodeCountsCharactersAsTextMode) {
    // The code is the number of characters plus one, which keeps an empty file (1) apart from no
    // file (0). Carriage returns are not counted and byte 26 ends the text: "ab\r\n" has a, b and
    // LF, so 3 + 1 = 4, while "ab", byte 26, "cd" stops at 2 + 1 = 3. That literal is split
    // because c and d would otherwise be read as part of the hex escape.
    struct Case {
        const char* name;
        std::string bytes;
        int32_t code;
    } cases[] = {
        {"empty", "", 1},
        {"two letters, CR LF", "ab\r\n", 4},
        {"two letters, LF", "ab\n", 4},
        {"only byte 26", "\x1a", 1},
        {"byte 26 in the middle", "ab\x1a" "cd", 3},
        {"bytes 0 and 255 count", std::string("\0\xff", 2), 3},
        {"lone carriage returns", "\r\r\r", 1},
        {"a megabyte of digits", std::string(1 << 20, '7'), (1 << 20) + 1},
    };
    for (const Case& c : cases) {
        write_file("f", c.bytes);
        EXPECT_EQ(file_size_code("f"), c.code) << c.name;
    }
    EXPECT_EQ(file_size_code("missing"), 0);
    fs::create_directory("adir");
    EXPECT_EQ(file_size_code("adir"), 0) << "a directory is not a file";
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so code that
    // opened it that way would hang the test rather than fail it.
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    EXPECT_EQ(file_size_code("fifo"), 0) << "a FIFO must neither block nor count";
}

TEST_F(Shell, SettingsMapFileLengths) {
    EXPECT_FALSE(load_screen_setting()) << "no file: full screen";
    write_file("Configuration_data/screen", "");
    EXPECT_FALSE(load_screen_setting()) << "empty: full screen";
    write_file("Configuration_data/screen", " ");
    EXPECT_TRUE(load_screen_setting()) << "one character: window";

    // Each character takes 333 ms off 999 until three give 0; four or more give 333. Characters
    // are counted as in file_size_code, so "ab\r\n" has three and gives 0, and a leading byte 26
    // leaves none and gives 999.
    struct Speed {
        const char* bytes;  // nullptr: no file
        int32_t ms;
    } speeds[] = {{nullptr, 999}, {"", 999}, {"a", 666}, {"ab", 333}, {"abc", 0},
                  {"abcd", 333}, {"abcde", 333}, {"ab\r\n", 0}, {"ab\n", 0}, {"\x1a" "abc", 999}};
    for (const Speed& s : speeds) {
        fs::remove("Configuration_data/speed");
        if (s.bytes) write_file("Configuration_data/speed", s.bytes);
        // No row expects -7, so a load that leaves the field untouched is caught, and the value
        // from the previous row cannot pass for this one.
        app_state.step_delay_ms = -7;
        load_speed_setting();
        EXPECT_EQ(app_state.step_delay_ms, s.ms) << (s.bytes ? s.bytes : "(missing)");
    }

    // Button files: k characters give button number k + 1, below 5 none (64).
    EXPECT_EQ(load_button_setting("Configuration_data/select"), 64);
    // The mask sets bit setting - 1: 4 characters give setting 5 and 1 << 4, 31 give 32 and the
    // top bit. Setting 33 lies past the 32 bits and, like 64, yields an empty mask.
    struct Button {
        int chars;
        int32_t setting;
        uint32_t mask;
    } buttons[] = {{0, 64, 0},          {3, 64, 0},           {4, 5, 1u << 4},
                   {27, 28, 1u << 27},  {28, 29, 1u << 28},   {31, 32, 1u << 31},
                   {32, 33, 0}};
    for (const Button& b : buttons) {
        write_file("Configuration_data/select", std::string(b.chars, 'x'));
        int32_t n = load_button_setting("Configuration_data/select");
        EXPECT_EQ(n, b.setting) << b.chars << " characters";
        EXPECT_EQ(pad_button_mask(n), b.mask) << b.chars << " characters";
    }
}

// ---- The title menu ----------------------------------------------------------------

TEST_F(Shell, TitleFrameLayout) {
    ASSERT_EQ(platform_init(), 0);
    // The window is closed before the menu starts, so exactly one frame is drawn before it returns
    // -1.
    headless::close_window();
    EXPECT_EQ(run_title_menu(), -1);
    ASSERT_EQ(headless::frames().size(), 1u);
    const headless::Frame& f = headless::frames()[0];

    // The diagonal bar: six lines in (100, 100, 50).
    std::vector<ShapeRecord> lines;
    for (const ShapeRecord& s : f.shapes)
        if (s.kind == 'L') lines.push_back(s);
    ASSERT_EQ(lines.size(), 6u);
    const int ends[6][2] = {{450, 450}, {450, 449}, {451, 449}, {451, 448}, {452, 448}, {452, 447}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i].x1, 25 + i);
        EXPECT_EQ(lines[i].y1, 25);
        EXPECT_EQ(lines[i].x2, ends[i][0]);
        EXPECT_EQ(lines[i].y2, ends[i][1]);
        EXPECT_EQ(lines[i].color, 0x646432);
    }

    struct Text {
        std::string text;
        int x, y, size;
        int32_t color;
    } expected[] = {
        {headless::sjis("●"), 30, 30, 128, 0xFF0000},
        {"Tamafuri", 90, 100, 64, 0xFFFFFF},
        {"Practice Mode", 200, 320, 32, red},
        {"Challenge Series", 200, 352, 32, other_item},
        {"Record", 200, 384, 32, other_item},
        {"Exit", 200, 416, 32, other_item},
    };
    // The circle is drawn four times and the title twice, so find has to yield the first one
    // drawn. The later ones are checked by index below.
    for (const Text& e : expected) {
        const TextRecord* t = f.find(e.text);
        ASSERT_NE(t, nullptr) << e.text;
        EXPECT_EQ(t->x, e.x) << e.text;
        EXPECT_EQ(t->y, e.y) << e.text;
        EXPECT_EQ(t->size, e.size) << e.text;
        EXPECT_EQ(t->color, e.color) << e.text;
    }
    // Four dango in colour order along the bar, the blue title over the white one.
    ASSERT_EQ(f.texts.size(), 11u);
    // The 11 texts are 4 dango, 2 titles, 4 items and the credit line, so the indexes used below
    // depend on this drawing order.
    const int32_t dango_colors[4] = {0xFF0000, 0x00FF00, 0x6464FF, 0xFF00FF};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.texts[i].x, 30 + 75 * i);
        EXPECT_EQ(f.texts[i].y, 30 + 75 * i);
        EXPECT_EQ(f.texts[i].color, dango_colors[i]);
    }
    EXPECT_EQ(f.texts[5].text, "Tamafuri");
    EXPECT_EQ(f.texts[5].x, 95);
    EXPECT_EQ(f.texts[5].y, 105);
    EXPECT_EQ(f.texts[5].color, 0x0000FF);
    // The credit line fits between x = 450 and the right edge at size 16.
    const TextRecord& credit = f.texts.back();
    EXPECT_EQ(credit.x, 450);
    EXPECT_EQ(credit.y, 460);
    EXPECT_EQ(credit.size, 16);
    EXPECT_EQ(credit.color, 0x6496FF);
    // Counts 8 pixels for each byte, half the text size of 16.
    EXPECT_LE(450 + 8 * static_cast<int>(credit.text.size()), screen_width);

    // The pixels agree: the bar's colour on the diagonal, the red dango's
    // centre, black background in a corner.
    const auto& px = headless::last_pixels();
    // Pixels are stored row by row, at y * screen_width + x. The point (94, 94) is the red dango's
    // centre, 30 + 128 / 2 each way, and also lies on the bar, so its colour proves that the dango
    // is drawn after the bar.
    EXPECT_EQ(px[25 * screen_width + 25], 0x646432u);
    EXPECT_EQ(px[94 * screen_width + 94], 0xFF0000u) << "the red dango covers the bar";
    EXPECT_EQ(px[479 * screen_width + 0], 0u);
}

TEST_F(Shell, TitleCursorMovesWithoutWrapAndRemembersItsPlace) {
    ASSERT_EQ(platform_init(), 0);
    headless::press({key_up});      // at the top: nothing, silent
    headless::press({key_esc});     // not honoured: only redraws
    headless::press({key_down});
    headless::press({key_down});
    headless::press({key_down});
    headless::press({key_down});    // at "Exit": nothing, silent
    headless::press({key_up});
    headless::press({key_enter});
    EXPECT_EQ(run_title_menu(), 2);
    // Three Downs and one Up move the cursor. The Up at the top and the fourth Down at "Exit"
    // change nothing and add no sound.
    EXPECT_EQ(plays_of(app_state.cursor_sound), 4);
    EXPECT_EQ(plays_of(app_state.cancel_sound), 0);
    EXPECT_EQ(plays_of(app_state.delete_sound), 1);
    const auto& fr = headless::frames();
    ASSERT_EQ(fr.size(), 8u) << "one frame before each press";
    // Entry i is the item that is red before press i acts. Frame 3 follows the first Down, and
    // frames 5 and 6 both show "Exit" because the fourth Down cannot move.
    const char* selected[8] = {"Practice Mode", "Practice Mode", "Practice Mode", "Challenge Series",
                               "Record", "Exit", "Exit", "Record"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(color_of(fr[i], selected[i]), red) << "frame " << i;

    // The next visit opens where the cursor was left.
    headless::close_window();
    EXPECT_EQ(run_title_menu(), -1);
    EXPECT_EQ(color_of(headless::frames().back(), "Record"), red);
    EXPECT_EQ(app_state.quit_requested, 1);
}

TEST_F(Shell, PressesThatDoNotCount) {
    ASSERT_EQ(platform_init(), 0);
    // A held key acts once: it stays down across two input states before release.
    headless::push(Input{{key_down}, 0, false, false, 20});
    headless::push(Input{{key_down, key_left}, 0, false, false, 300});
    headless::push(Input{{}, 0, false, false, 30});
    headless::press({key_pad_enter});  // keypad Enter is another key
    headless::push(Input{{}, 0, true, false, 20});  // a mouse click only wakes the menu
    headless::push(Input{{}, 0, false, false, 30});
    headless::press_pad(1u << 4);     // pad button 1: nothing with the default setting 64
    headless::press_pad(pad_down);    // pad directions move
    headless::press_pad(pad_up);
    headless::close_window();
    EXPECT_EQ(run_title_menu(), -1);
    // From 0 the held Down moves to 1, the pad goes to 2 and back to 1: three moves, three cursor
    // sounds.
    EXPECT_EQ(title_cursor, 1);
    EXPECT_EQ(plays_of(app_state.cursor_sound), 3);
    EXPECT_EQ(plays_of(app_state.delete_sound), 0);
    // The opening frame plus one for each of six wake-ups: Down, keypad Enter, the click, pad
    // button 1, pad Down and pad Up. Adding Left while Down is still held draws no further frame.
    EXPECT_EQ(headless::frames().size(), 7u);
}

TEST_F(Shell, PadButtonSettings) {
    ASSERT_EQ(platform_init(), 0);
    // The menu needs a drawing callback, but these checks look only at results and sounds, so it
    // draws nothing.
    auto draw = [](int32_t) {};
    // Select and cancel on the same button: it confirms and never cancels.
    app_state.select_button = app_state.cancel_button = 5;
    int32_t cursor = 0;
    headless::press_pad(1u << 4);
    EXPECT_EQ(run_cursor_menu(3, &cursor, true, false, draw), 0);
    EXPECT_EQ(plays_of(app_state.delete_sound), 1);
    EXPECT_EQ(plays_of(app_state.cancel_sound), 0);

    // Separate buttons 2 (cancel) and 24 (select).
    app_state.select_button = 28;
    app_state.cancel_button = 6;
    headless::press_pad(1u << 5);
    // A cancel and a closed window both return -1; a caller can tell them apart only by
    // quit_requested.
    EXPECT_EQ(run_cursor_menu(3, &cursor, true, false, draw), -1);
    EXPECT_EQ(app_state.quit_requested, 0) << "a cancel is not a closed window";
    headless::press_pad(1u << 27);
    EXPECT_EQ(wait_confirm_or_cancel(), Confirm);
    headless::press({key_esc});
    EXPECT_EQ(wait_confirm_or_cancel(), Cancel);
    // One from the pad cancel in the menu and one from Esc in wait_confirm_or_cancel; the confirm
    // between them adds none.
    EXPECT_EQ(plays_of(app_state.cancel_sound), 2);
    // Up beats Down, both beat Confirm.
    headless::press({key_down, key_up, key_enter});
    headless::press({key_enter});
    cursor = 1;
    EXPECT_EQ(run_cursor_menu(3, &cursor, true, false, draw), 0);
}

TEST_F(Shell, ConfirmPausesHalfASecondWithTheMenuOnScreen) {
    ASSERT_EQ(platform_init(), 0);
    // The last argument is the gap before the press. Enter lands at 100 ms, the sound plays then,
    // and the 500 ms pause ends at 600.
    headless::press({key_enter}, 0, 30, 100);
    EXPECT_EQ(run_title_menu(), 0);
    int32_t played_at = -1;
    for (const auto& s : headless::sound_calls())
        if (s.op == SoundOp::Play && s.handle == app_state.delete_sound) played_at = s.time_ms;
    ASSERT_EQ(played_at, 100);
    EXPECT_EQ(headless::clock_ms(), 600);
    EXPECT_EQ(headless::frames().size(), 1u) << "nothing is drawn during the pause";

    // A window closed during the pause ends it early; the choice still stands
    // and the flag is left for the next screen to set.
    headless::press({key_down}, 0, 30, 20);
    headless::press({key_enter}, 0, 30, 20);
    headless::close_window(100);
    int64_t before = headless::clock_ms();
    EXPECT_EQ(run_title_menu(), 1);
    EXPECT_EQ(app_state.quit_requested, 0);
    // The scripted gaps and holds add up to about 200 ms, while a full pause alone would take 500.
    EXPECT_LT(headless::clock_ms() - before, 300);
}

TEST_F(Shell, ThePauseSurvivesTheClockWrap) {
    ASSERT_EQ(platform_init(), 0);
    // Enter comes 20 ms later, so the 500 ms pause crosses 2^31, where a signed 32-bit millisecond
    // count turns negative. It should end near 2^31 + 320, inside the limit below.
    headless::set_clock_ms((1LL << 31) - 200);
    headless::press({key_enter});
    EXPECT_EQ(run_title_menu(), 0);
    EXPECT_LT(headless::clock_ms(), (1LL << 31) + 600) << "the wait must not stall across the wrap";
}

// ---- The whole program -------------------------------------------------------------

TEST_F(Shell, StartUpConfiguresLoadsAndEndsThroughExit) {
    // Only the lengths matter: one character selects a window, three give a delay of 0, and four
    // and five give buttons 5 and 6.
    write_file("Configuration_data/screen", "w");
    write_file("Configuration_data/speed", "abc");
    write_file("Configuration_data/select", "xxxx");
    write_file("Configuration_data/cansel", "xxxxx");
    // Listed in the order in which start-up must load them, since the loop below matches calls by
    // index.
    const char* paths[6] = {"Sound_Effect/cursor", "Sound_Effect/delete", "Sound_Effect/cancel",
                            "Music/MENU_MUSIC", "Music/TRIAL_MUSIC", "Music/Challenge_Series_MUSIC"};
    // The length is given explicitly because the header contains zero bytes, at which a plain C
    // string would end.
    for (const char* p : paths) write_file(p, std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
    for (int i = 0; i < 3; ++i) headless::press({key_down});
    headless::press({key_enter});
    EXPECT_EQ(app_main(), 0);

    const auto& w = headless::window_settings();
    EXPECT_TRUE(w.windowed);
    EXPECT_EQ(w.title, "Tamafuri");
    EXPECT_EQ(w.icon, 101);
    EXPECT_FALSE(w.log_file);
    EXPECT_TRUE(w.shut_down);
    EXPECT_EQ(app_state.step_delay_ms, 0);
    EXPECT_EQ(app_state.select_button, 5);
    EXPECT_EQ(app_state.cancel_button, 6);

    const auto& calls = headless::sound_calls();
    // Six loads and the looping menu music; asserted so that the indexing below stays in bounds.
    ASSERT_GE(calls.size(), 7u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(calls[i].op, SoundOp::Load);
        EXPECT_EQ(calls[i].path, paths[i]);
        EXPECT_GE(calls[i].handle, 0);
    }
    EXPECT_EQ(calls[6].op, SoundOp::Play);
    EXPECT_EQ(calls[6].handle, app_state.menu_music);
    EXPECT_EQ(calls[6].mode, PlayLoop);
    EXPECT_EQ(title_cursor, 3);
    EXPECT_EQ(plays_of(app_state.cursor_sound), 3);
    EXPECT_EQ(plays_of(app_state.delete_sound), 1);
}

TEST_F(Shell, NoFilesAtAllStillPlaysSilently) {
    // No settings: full screen, 999 ms, no pad buttons. No sounds: -1 handles.
    headless::press({key_down});
    headless::close_window();
    EXPECT_EQ(app_main(), 0);
    EXPECT_FALSE(headless::window_settings().windowed);
    EXPECT_EQ(app_state.step_delay_ms, 999);
    EXPECT_EQ(app_state.select_button, 64);
    EXPECT_EQ(app_state.cancel_button, 64);
    EXPECT_EQ(app_state.menu_music, -1);
    EXPECT_EQ(app_state.cursor_sound, -1);
    EXPECT_EQ(app_state.quit_requested, 1);
    EXPECT_EQ(title_cursor, 1) << "the menu works without its sounds";
    // This covers plays as well as loads: playing a -1 handle also reports -1 and does not stop
    // the program.
    for (const auto& s : headless::sound_calls()) EXPECT_EQ(s.result, -1);
}

// Four kinds of bad sound: an empty file, a cut-off header, other content and a directory. Each
// must end as handle -1, the same as a missing file, with app_main still returning 0.
TEST_F(Shell, BadSoundFilesAreSilentNotFatal) {
    write_file("Sound_Effect/cursor", "");
    write_file("Sound_Effect/delete", "RIFF");  // truncated
    write_file("Sound_Effect/cancel", "%PDF-1.4 not a sound");
    fs::create_directories("Music/MENU_MUSIC");  // a directory in its place
    headless::close_window();
    EXPECT_EQ(app_main(), 0);
    EXPECT_EQ(app_state.cursor_sound, -1);
    EXPECT_EQ(app_state.delete_sound, -1);
    EXPECT_EQ(app_state.cancel_sound, -1);
    EXPECT_EQ(app_state.menu_music, -1);
}

TEST_F(Shell, FailedInitEndsAtOnceWithMinusOne) {
    // Has to come after the reset in SetUp and before app_main, which initialises the platform
    // itself.
    headless::fail_init(true);
    EXPECT_EQ(app_main(), -1);
    EXPECT_TRUE(headless::sound_calls().empty()) << "no sound is loaded";
    EXPECT_TRUE(headless::frames().empty());
    // A platform that never started is not shut down either.
    EXPECT_FALSE(headless::window_settings().shut_down);
}

TEST_F(Shell, ClosingDuringThePauseAfterRecordEndsWithoutAKey) {
    headless::press({key_down});
    headless::press({key_down});
    headless::press({key_enter});
    // Falls inside the 500 ms pause after Enter. The pause ends early without setting
    // quit_requested, so the screen behind "Record" has to notice the closed window itself.
    headless::close_window(100);
    headless::press({key_enter}, 0, 30, 5000);  // a key that must never be needed
    EXPECT_EQ(app_main(), 0);
    EXPECT_EQ(app_state.quit_requested, 1);
    // A press is two input states, down and release. Both are still queued, so nothing waited for
    // the late Enter.
    EXPECT_EQ(headless::pending_inputs(), 2u);
}

}  // namespace
