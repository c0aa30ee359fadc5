// Control and inspection of the headless kit (kit_headless.cpp), for tests
// and benchmarks. The game code itself never includes this header.
//
// Time is virtual: it starts at 0 and moves only when the game waits.
// pump_messages advances it by 1 ms (pump_messages_until a millisecond at a
// time, as a loop over pump_messages would), wait_ms by the time asked, and
// wait_for_key jumps straight to the next scripted input.
//
// Input is a script: a queue of input states, each becoming current a number
// of virtual milliseconds after the one before it. A state lists the keys and
// pad bits held while it lasts, or closes the window. When wait_for_key needs
// a change and the script is empty, the window is closed, so a game that
// waits for more input than a test gives it ends instead of hanging.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace headless {

struct Input {
    std::vector<int> keys;  // held key codes (key_enter, ...)
    uint32_t pad = 0;       // held pad bits
    bool mouse = false;     // a mouse button held inside the window
    bool close = false;     // the window is closed (keys and pad ignored)
    int after_ms = 20;      // virtual ms after the previous state became current
};

// Fresh kit: clock 0, window open, nothing held, empty script and records,
// platform_init succeeding, font size 16. Call at the start of every test.
void reset();

// Appends one input state to the script.
void push(const Input& in);
// A press and release: the keys (and pad bits) are held for hold_ms, then
// nothing is held. `after_ms` is the gap before the press.
void press(std::initializer_list<int> keys, uint32_t pad = 0, int hold_ms = 30, int after_ms = 20);
void press_pad(uint32_t pad, int hold_ms = 30, int after_ms = 20);
// The window is closed after_ms after the previous state.
void close_window(int after_ms = 20);
// Number of script states not yet reached.
size_t pending_inputs();

// Makes the next platform_init fail with -1.
void fail_init(bool fail);
// When on, every presented frame keeps its pixels (off by default: only the
// last presented frame's pixels are kept, in last_pixels()).
void keep_frame_pixels(bool on);

struct Frame {
    int32_t time_ms;                  // virtual time at flip_screen
    std::vector<TextRecord> texts;    // every text drawn since clear_screen
    std::vector<ShapeRecord> shapes;  // every line and box since clear_screen
    std::vector<uint32_t> pixels;     // only with keep_frame_pixels(true)

    // The first text record whose bytes equal `sjis`, or nullptr.
    const TextRecord* find(const std::string& sjis) const;
    bool has(const std::string& sjis) const { return find(sjis) != nullptr; }
};

const std::vector<Frame>& frames();
// The pixels of the last presented frame (0x00RRGGBB, 640 x 480).
const std::vector<uint32_t>& last_pixels();

enum class SoundOp { Load, Play, Stop };
struct SoundCall {
    int32_t time_ms;
    SoundOp op;
    int handle;        // for Load: the handle returned
    int mode;          // for Play: PlayOnce or PlayLoop
    int result;        // what the call returned
    std::string path;  // for Load
};
const std::vector<SoundCall>& sound_calls();
// The path a handle was loaded from, or "" for -1 or an unknown handle.
std::string sound_path(int handle);

// What start-up configured before platform_init.
struct WindowSettings {
    bool windowed = false;
    std::string title;
    int icon = 0;
    bool log_file = true;
    bool initialised = false;
    bool shut_down = false;
};
const WindowSettings& window_settings();

// The presses a show (autoplay.h) has played, in order: the virtual time
// each became held and its key. reset() clears them.
struct GeneratedPress {
    int64_t time_ms;
    int key;
};
const std::vector<GeneratedPress>& generated_presses();

bool window_closed();

// Every keep_saved_files call is counted (reset() clears the count); the
// hook, when set, runs inside the call, so that a test sees the files as
// the kit is told of them.
int saves_kept();
void on_keep_saved_files(std::function<void()> hook);
// What ends_without_notice reports: false, as on the desktop, unless set.
void set_ends_without_notice(bool on);
// Current virtual time in ms (the full count, not reduced to 31 bits).
int64_t clock_ms();
// Moves the virtual clock (for testing the 31-bit wrap of now_ms).
void set_clock_ms(int64_t t);

// Converts UTF-8 text to the Shift-JIS bytes the game draws, for writing
// expected texts readably in tests ("●×∞" etc.).
std::string sjis(const char* utf8);

}  // namespace headless
