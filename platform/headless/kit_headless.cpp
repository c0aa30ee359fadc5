// The headless kit: no window, a virtual millisecond clock, scripted input,
// and a record of every presented frame and every sound call. Drawing goes
// to the same canvas as in the real game (draw.cpp), so tests see the real
// pixels and texts, and input goes through the same input layer (input.h):
// each scripted state becomes the raw events that lead to it.
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <utility>

#include "platform/autoplay.h"
#include "platform/input.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/sound_format.h"

namespace {

// This much virtual time after the clock was last set, the window is
// closed, so that a loop that never stops still ends a test.
constexpr int64_t runaway_limit_ms = 100LL * 3600 * 1000;

struct Kit {
    int64_t clock = 0;
    int64_t clock_set_at = 0;  // where set_clock_ms last put the clock
    int64_t last_change = 0;  // when the current input state began
    std::deque<headless::Input> script;
    std::vector<int> keys;
    uint32_t pad = 0;
    bool mouse = false;
    bool closed = false;
    bool fail_init = false;
    bool keep_pixels = false;
    headless::WindowSettings settings;
    std::vector<headless::Frame> frames;
    std::vector<uint32_t> last_pixels;
    std::vector<headless::SoundCall> sounds;
    std::vector<headless::GeneratedPress> generated;
    std::map<int, std::string> handles;
    int next_handle = 1;
    int saves_kept = 0;
    std::function<void()> keep_hook;
    bool ends_without_notice = false;
};

Kit kit;

// The one joypad the script holds (its id in the input layer); a direction
// is the stick pushed all the way.
constexpr int script_pad = 0;

// The stick for a script's pad bits: up wins over down, left over right.
InputEvent stick_of(uint32_t pad) {
    const int x = pad & pad_left ? -1000 : pad & pad_right ? 1000 : 0;
    const int y = pad & pad_up ? -1000 : pad & pad_down ? 1000 : 0;
    return InputEvent{InputPadAxes, script_pad, x, y};
}

bool holds(const std::vector<int>& keys, int k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); }

// Makes a scripted state current: what it lets go is let go first, then what
// it presses is pressed. True when something was newly pressed.
bool apply(const headless::Input& in) {
    kit.last_change = kit.clock;
    if (in.close) {
        input_closed();
        kit.closed = true;
        return false;
    }
    std::vector<InputEvent> ups, downs;
    for (int k : kit.keys)
        if (!holds(in.keys, k)) ups.push_back({InputKeyUp, k, 0, 0});
    for (int k : in.keys)
        if (!holds(kit.keys, k)) downs.push_back({InputKeyDown, k, 0, 0});
    for (int b = 0; b < 24; b++) {
        const uint32_t bit = 1u << (b + 4);
        if ((kit.pad & bit) && !(in.pad & bit)) ups.push_back({InputPadButton, script_pad, b, 0});
        if (!(kit.pad & bit) && (in.pad & bit)) downs.push_back({InputPadButton, script_pad, b, 1});
    }
    const InputEvent stick_before = stick_of(kit.pad), stick = stick_of(in.pad);
    if (stick.b != stick_before.b || stick.c != stick_before.c) downs.push_back(stick);
    if (kit.mouse && !in.mouse) ups.push_back({InputMouseUp, 0, 0, 0});
    if (!kit.mouse && in.mouse) downs.push_back({InputMouseDown, 0, 0, 0});
    kit.keys = in.keys;
    kit.pad = in.pad;
    kit.mouse = in.mouse;
    bool pressed = false;
    for (const InputEvent& e : ups) input_handle(e);
    for (const InputEvent& e : downs) pressed = input_handle(e) || pressed;
    return pressed;
}

// Makes every scripted state that is due by now current. True when
// something was newly pressed.
bool apply_due() {
    bool pressed = false;
    while (!kit.script.empty() && !kit.closed &&
           kit.last_change + kit.script.front().after_ms <= kit.clock) {
        headless::Input in = kit.script.front();
        kit.script.pop_front();
        pressed = apply(in) || pressed;
    }
    if (kit.clock - kit.clock_set_at > runaway_limit_ms) kit.closed = true;
    return pressed;
}

// Jumps the clock to the next scripted state and applies it; an empty
// script closes the window.
bool advance_to_next_input() {
    if (kit.script.empty()) {
        kit.closed = true;
        return false;
    }
    kit.clock = std::max(kit.clock, kit.last_change + kit.script.front().after_ms);
    return apply_due();
}

void record_sound(headless::SoundOp op, int handle, int mode, int result, const std::string& path) {
    kit.sounds.push_back({static_cast<int32_t>(kit.clock), op, handle, mode, result, path});
}

}  // namespace

// ---- Window and life cycle ----------------------------------------------------

void set_windowed(bool windowed) { kit.settings.windowed = windowed; }
void set_window_title(const char* text) { kit.settings.title = text ? text : ""; }
void set_window_icon(int resource_id) { kit.settings.icon = resource_id; }
void set_log_file_enabled(bool enabled) { kit.settings.log_file = enabled; }

void keep_saved_files() {
    ++kit.saves_kept;
    if (kit.keep_hook) kit.keep_hook();
}

bool ends_without_notice() { return kit.ends_without_notice; }

int platform_init() {
    if (kit.fail_init) {
        std::fprintf(stderr, "tamafuri: cannot open a window (headless kit told to fail)\n");
        return -1;
    }
    kit.settings.initialised = true;
    input_choose_keys(read_kit_settings().chosen_keys, nullptr);
    return 0;
}

void platform_shutdown() {
    kit.settings.shut_down = true;
    kit.closed = true;
}

int pump_messages() {
    ++kit.clock;
    apply_due();
    return kit.closed ? -1 : 0;
}

void flip_screen() {
    headless::Frame f;
    f.time_ms = static_cast<int32_t>(kit.clock);
    f.texts = drawn_texts();
    f.shapes = drawn_shapes();
    const uint32_t* px = canvas().px;
    kit.last_pixels.assign(px, px + screen_width * screen_height);
    if (kit.keep_pixels) f.pixels = kit.last_pixels;
    kit.frames.push_back(std::move(f));
}

// ---- Waiting for input (input.h) -------------------------------------------------

bool kit_is_open() { return !kit.closed; }
void kit_close() { kit.closed = true; }
int64_t kit_clock_ms() { return kit.clock; }
// What is due is made current as the clock moves (pump_messages, the waits
// below): a state scripted after the game's last look comes as the next
// change, never as one already there.
bool kit_take_events() { return false; }

// Without a limit the clock jumps straight to the next scripted state (an
// empty script closes the window); with one, to that state if it comes by
// then, else to the limit.
bool kit_wait_event(int64_t due) {
    if (due < 0) return advance_to_next_input();
    if (!kit.script.empty() && kit.last_change + kit.script.front().after_ms <= due) {
        kit.clock = std::max(kit.clock, kit.last_change + kit.script.front().after_ms);
        return apply_due();
    }
    kit.clock = std::max(kit.clock, due);
    return false;
}

// A scripted state is made current whole: its presses are together already.
bool kit_peek_event(InputEvent*) { return false; }
void kit_take_peeked_event() {}
bool kit_inactive() { return false; }
void kit_block_while_inactive() {}
void kit_awaiting_press(bool) {}
void kit_press_generated(int, int, int key) { kit.generated.push_back({kit.clock, key}); }

// ---- Timing -------------------------------------------------------------------

int32_t now_ms(int) { return static_cast<int32_t>(kit.clock & 0x7fffffff); }

int32_t elapsed_since(int32_t t0) {
    return static_cast<int32_t>((static_cast<uint32_t>(now_ms(0)) - static_cast<uint32_t>(t0)) & 0x7fffffffu);
}

int pump_messages_until(int32_t t0, int32_t ms) {
    while (elapsed_since(t0) < ms) {
        if (pump_messages() == -1) return -1;
    }
    return 0;
}

int wait_ms(int ms) {
    if (ms <= 0) return 0;
    int64_t end = kit.clock + ms;
    if (ms > 4) {
        while (!kit.closed && kit.clock < end - 4) pump_messages();
    }
    kit.clock = std::max(kit.clock, end);
    apply_due();
    return 0;
}

// ---- Sound ----------------------------------------------------------------------

int load_sound(const char* path, int, int) {
    int handle = -1;
    // Judged by the first bytes alone: nothing is decoded here.
    if (sound_file_format(path) != SoundFormat::Unknown) {
        handle = kit.next_handle++;
        kit.handles[handle] = path;
    }
    record_sound(headless::SoundOp::Load, handle, 0, handle, path ? path : "");
    return handle;
}

int play_sound(int handle, int mode, int) {
    int result = kit.handles.count(handle) ? 0 : -1;
    record_sound(headless::SoundOp::Play, handle, mode, result, "");
    return result;
}

int stop_sound(int handle) {
    int result = kit.handles.count(handle) ? 0 : -1;
    record_sound(headless::SoundOp::Stop, handle, 0, result, "");
    return result;
}

// ---- Test control -----------------------------------------------------------------

namespace headless {

void reset() {
    kit = Kit{};
    const int none[chosen_key_jobs] = {};
    input_choose_keys(none, nullptr);
    input_reset();
    input_take(InputEvent{InputPadAdded, script_pad, 0, 0});
    input_take(InputEvent{InputMouseInside, 1, 0, 0});
    autoplay_start(nullptr, 0, 0);
    draw_reset();
    draw_record_enable(true);
}

void push(const Input& in) { kit.script.push_back(in); }

void press(std::initializer_list<int> keys, uint32_t pad, int hold_ms, int after_ms) {
    Input down;
    down.keys = keys;
    down.pad = pad;
    down.after_ms = after_ms;
    push(down);
    Input up;
    up.after_ms = hold_ms;
    push(up);
}

void press_pad(uint32_t pad, int hold_ms, int after_ms) { press({}, pad, hold_ms, after_ms); }

void close_window(int after_ms) {
    Input in;
    in.close = true;
    in.after_ms = after_ms;
    push(in);
}

size_t pending_inputs() { return kit.script.size(); }
void fail_init(bool fail) { kit.fail_init = fail; }
void keep_frame_pixels(bool on) { kit.keep_pixels = on; }

const TextRecord* Frame::find(const std::string& text) const {
    for (const TextRecord& t : texts)
        if (t.text == text) return &t;
    return nullptr;
}

const std::vector<Frame>& frames() { return kit.frames; }
const std::vector<uint32_t>& last_pixels() { return kit.last_pixels; }
const std::vector<SoundCall>& sound_calls() { return kit.sounds; }

std::string sound_path(int handle) {
    auto it = kit.handles.find(handle);
    return it == kit.handles.end() ? std::string() : it->second;
}

const WindowSettings& window_settings() { return kit.settings; }
const std::vector<GeneratedPress>& generated_presses() { return kit.generated; }
bool window_closed() { return kit.closed; }
int saves_kept() { return kit.saves_kept; }
void on_keep_saved_files(std::function<void()> hook) { kit.keep_hook = std::move(hook); }
void set_ends_without_notice(bool on) { kit.ends_without_notice = on; }
int64_t clock_ms() { return kit.clock; }
void set_clock_ms(int64_t t) {
    kit.clock = t;
    kit.clock_set_at = t;
    kit.last_change = t;
}

std::string sjis(const char* utf8) {
    std::string out;
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    std::string in(utf8);
    char* src = in.data();
    size_t src_left = in.size();
    std::vector<char> buf(in.size() * 2 + 8);
    char* dst = buf.data();
    size_t dst_left = buf.size();
    iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    out.assign(buf.data(), buf.size() - dst_left);
    return out;
}

}  // namespace headless
