// The headless kit: no window, a virtual millisecond clock, scripted input,
// and a record of every presented frame and every sound call. Drawing goes
// to the same canvas as in the real game (draw.cpp), so tests see the real
// pixels and texts.
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <utility>

#include "platform/autoplay.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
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
    std::map<int, std::string> handles;
    int next_handle = 1;
    int saves_kept = 0;
    std::function<void()> keep_hook;
    bool ends_without_notice = false;
};

Kit kit;

// A show of generated presses (autoplay.h), as in the real kit.
constexpr int show_first_press_ms = 100;

struct Show {
    std::vector<int> keys;
    size_t next = 0;
    int pace_ms = 0;
    int held = 0;  // the generated key held now; 0 for none
    bool stopped = false;
    std::vector<headless::GeneratedPress> played;
};

Show show;

bool show_running() { return !show.stopped && show.next < show.keys.size(); }

void apply(const headless::Input& in) {
    kit.last_change = kit.clock;
    // The player's press or a close stops a show for good.
    if (show_running() && (in.close || !in.keys.empty() || in.pad != 0 || in.mouse)) {
        show.stopped = true;
        kit.closed = true;
        return;
    }
    if (in.close) {
        kit.closed = true;
        return;
    }
    kit.keys = in.keys;
    kit.pad = in.pad;
    kit.mouse = in.mouse;
}

// Makes every scripted state that is due by now current.
void apply_due() {
    while (!kit.script.empty() && !kit.closed &&
           kit.last_change + kit.script.front().after_ms <= kit.clock) {
        headless::Input in = kit.script.front();
        kit.script.pop_front();
        apply(in);
    }
    if (kit.clock - kit.clock_set_at > runaway_limit_ms) kit.closed = true;
}

// Jumps the clock to the next scripted state and applies it; an empty
// script closes the window.
void advance_to_next_input() {
    if (kit.script.empty()) {
        kit.closed = true;
        return;
    }
    kit.clock = std::max(kit.clock, kit.last_change + kit.script.front().after_ms);
    apply_due();
}

bool anything_held() { return !kit.keys.empty() || kit.pad != 0 || kit.mouse; }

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

// ---- Input --------------------------------------------------------------------

int is_key_down(int code) {
    if (show.held != 0 && show.held == code) return 1;
    return std::find(kit.keys.begin(), kit.keys.end(), code) != kit.keys.end() ? 1 : 0;
}

uint32_t read_pad_state(int pad) { return pad == 1 ? kit.pad : 0; }

namespace {

// wait_for_key during a show: the player's input due within the pace comes
// first (a press stops the show); otherwise the next generated press is held.
void play_next_press() {
    const bool first = show.next == 0;
    const int64_t due = kit.clock + (first && show.pace_ms > show_first_press_ms ? show_first_press_ms
                                                                                 : show.pace_ms);
    while (!kit.closed && !kit.script.empty() && kit.last_change + kit.script.front().after_ms <= due) {
        kit.clock = std::max(kit.clock, kit.last_change + kit.script.front().after_ms);
        apply_due();
    }
    if (kit.closed) return;
    kit.clock = std::max(kit.clock, due);
    show.held = show.keys[show.next++];
    show.played.push_back({kit.clock, show.held});
}

}  // namespace

void autoplay_start(const int* keys, int count, int pace_ms) {
    show = Show{};
    if (keys != nullptr && count > 0) show.keys.assign(keys, keys + count);
    show.pace_ms = pace_ms < 0 ? 0 : pace_ms;
}

bool autoplay_interrupted() { return show.stopped; }

int autoplay_played() { return static_cast<int>(show.next); }

int wait_for_key() {
    show.held = 0;
    if (!kit.closed && show_running()) {
        play_next_press();
        return 0;
    }
    while (!kit.closed && anything_held()) advance_to_next_input();
    while (!kit.closed && !anything_held()) advance_to_next_input();
    return 0;
}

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
    show = Show{};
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
const std::vector<GeneratedPress>& generated_presses() { return show.played; }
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
