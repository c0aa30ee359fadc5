// The kit in a web page (Emscripten): the canvas element, the page's
// keyboard, mouse and joypad events, its clock and Web Audio. The page side
// lives in kit_web.js; this file keeps the game's view of it.
//
// The game's blocking loops run unchanged: every wait here sleeps through
// Asyncify (kit_web_wait, kit_web_show), handing the
// page back to the browser until an event comes or the time is up, so an
// idle game costs nothing. The page queues its input events; the kit takes
// them one at a time, and wait_for_key stops taking them at the press it
// was waiting for, so the release stays queued and even the shortest tap
// is seen as held by the is_key_down / read_pad_state calls that follow.
//
// The game folder is the page's file system: Save_data and
// Configuration_data are kept in the browser's IndexedDB. After every save
// the save code tells the kit (keep_saved_files), and the kit sleeps until
// the page has stored the changed files there.

#include <emscripten.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/autoplay.h"
#include "platform/canvas.h"
#include "platform/platform.h"
#include "platform/scale.h"
#include "platform/sound_format.h"
#include "platform/text.h"

// kit_web.js.
extern "C" {
int kit_web_open(int fill);
void kit_web_caption(const char* utf8);
void kit_web_icon(const uint32_t* argb);
void kit_web_close();
void kit_web_show(const uint8_t* rgba);
void kit_web_wait(int ms);
int kit_web_take_event(int32_t* out);
int kit_web_peek_event();
int kit_web_hidden();
void kit_web_awaiting_press(int waiting);
double kit_web_now();
int kit_web_pads_connected();
void kit_web_poll_pads();
int kit_web_load(const char* path, double max_file_bytes, double max_pcm_bytes);
void kit_web_forget(int buffer);
void kit_web_play(int buffer, int voice, int loop);
void kit_web_stop(int voice);
void kit_web_keep_files();
}

namespace {

// Event kinds, as kit_web.js queues them: kind, then three numbers.
enum EventKind : int32_t {
    KeyDown = 1,     // key
    KeyUp = 2,       // key
    MouseDown = 3,   // button (0..31)
    MouseUp = 4,     // button
    MouseInside = 5, // 1 inside the canvas, 0 outside
    PadAdded = 6,    // pad id
    PadRemoved = 7,  // pad id
    PadButton = 8,   // pad id, button (0..63), 1 down / 0 up
    PadAxes = 9,     // pad id, x, y (-1000..1000)
    FocusLost = 10,  // every key and button lets go
};

// Keys are numbered as platform.h numbers them (0..255); keys without a
// number there come from the page as 256 and up.
constexpr int max_keys = 512;
constexpr int max_pads = 8;
// A stick direction counts beyond 35 % of the travel (-1000..1000 scale).
constexpr int pad_dead_zone = 349;
// Blocking waits sleep until an event arrives; the joypads are polled this
// often while one is connected (the page gets no events for them).
constexpr int pad_poll_ms = 16;

struct PadSlot {
    int id;
    int axis_x, axis_y;
    uint64_t buttons;
};

struct Kit {
    bool windowed = false;
    char title[256] = "";
    int icon = 0;
    bool log_file = true;  // kept for the record only: this kit writes no log
    bool ready = false;
    bool closed = false;
    uint8_t keys[max_keys] = {};
    uint32_t mouse_buttons = 0;
    bool mouse_inside = false;
    PadSlot pads[max_pads] = {};
    int pad_count = 0;
    double last_pump = -1e9;
    uint8_t rgba[screen_width * screen_height * 4];
};

Kit kit;

// ---- Joypads ----------------------------------------------------------------

uint32_t pad_directions(const PadSlot& p) {
    uint32_t bits = 0;
    if (p.axis_y > pad_dead_zone) bits |= pad_down;
    if (p.axis_x < -pad_dead_zone) bits |= pad_left;
    if (p.axis_x > pad_dead_zone) bits |= pad_right;
    if (p.axis_y < -pad_dead_zone) bits |= pad_up;
    return bits;
}

PadSlot* pad_find(int id) {
    for (int i = 0; i < kit.pad_count; i++)
        if (kit.pads[i].id == id) return &kit.pads[i];
    return nullptr;
}

void pad_remove(int id) {
    for (int i = 0; i < kit.pad_count; i++) {
        if (kit.pads[i].id != id) continue;
        for (int j = i + 1; j < kit.pad_count; j++) kit.pads[j - 1] = kit.pads[j];
        kit.pad_count--;
        return;
    }
}

// ---- A show of generated presses (autoplay.h) ----------------------------------

constexpr int show_first_press_ms = 100;

struct Show {
    std::vector<int> keys;
    size_t next = 0;
    int pace_ms = 0;
    int held = 0;  // the generated key held now; 0 for none
    bool stopped = false;
};

Show show;

bool show_running() { return !show.stopped && show.next < show.keys.size(); }

// ---- Events -----------------------------------------------------------------------

void release_everything() {
    std::memset(kit.keys, 0, sizeof kit.keys);
    kit.mouse_buttons = 0;
    for (int i = 0; i < kit.pad_count; i++) kit.pads[i].buttons = 0;
}

// Applies one event. True when it is a new press: a key, a mouse button in
// the canvas, a joypad button or a stick pushed out of the dead zone.
bool take_event(const int32_t* e) {
    switch (e[0]) {
    case KeyDown:
        if (e[1] < 0 || e[1] >= max_keys) return false;
        kit.keys[e[1]] = 1;
        return true;
    case KeyUp:
        if (e[1] >= 0 && e[1] < max_keys) kit.keys[e[1]] = 0;
        return false;
    case MouseDown:
        if (e[1] < 0 || e[1] > 31) return false;
        kit.mouse_buttons |= 1u << e[1];
        kit.mouse_inside = true;
        return true;
    case MouseUp:
        if (e[1] >= 0 && e[1] <= 31) kit.mouse_buttons &= ~(1u << e[1]);
        return false;
    case MouseInside:
        kit.mouse_inside = e[1] != 0;
        return false;
    case PadAdded:
        if (kit.pad_count < max_pads && !pad_find(e[1])) kit.pads[kit.pad_count++] = PadSlot{e[1], 0, 0, 0};
        return false;
    case PadRemoved:
        pad_remove(e[1]);
        return false;
    case PadButton: {
        PadSlot* p = pad_find(e[1]);
        if (!p || e[2] < 0 || e[2] >= 64) return false;
        const uint64_t bit = uint64_t{1} << e[2];
        if (e[3]) {
            p->buttons |= bit;
            return true;
        }
        p->buttons &= ~bit;
        return false;
    }
    case PadAxes: {
        PadSlot* p = pad_find(e[1]);
        if (!p) return false;
        const uint32_t before = pad_directions(*p);
        p->axis_x = e[2];
        p->axis_y = e[3];
        return (pad_directions(*p) & ~before) != 0;
    }
    case FocusLost:
        release_everything();
        return false;
    default:
        return false;
    }
}

void mark_closed() {
    if (kit.closed) return;
    if (show_running()) show.stopped = true;
    kit.closed = true;
}

// A press of the player's own during a show stops it, and the game counts
// as closed from then on, as in the desktop window.
bool handle_event(const int32_t* e) {
    const bool pressed = take_event(e);
    if (pressed && show_running()) {
        show.stopped = true;
        mark_closed();
    }
    return pressed;
}

// Handles every queued event; true when there was one.
bool drain_events() {
    int32_t e[4];
    bool any = false;
    if (kit_web_pads_connected()) kit_web_poll_pads();
    while (!kit.closed && kit_web_take_event(e)) {
        handle_event(e);
        any = true;
    }
    return any;
}

// Sleeps until an event is queued (or ms pass; -1: no limit) and handles the
// first one. True when it was a new press.
bool wait_event(int ms) {
    int32_t e[4];
    if (kit_web_pads_connected()) kit_web_poll_pads();
    if (!kit_web_take_event(e)) {
        int slice = ms;
        if (kit_web_pads_connected() && (slice < 0 || slice > pad_poll_ms)) slice = pad_poll_ms;
        kit_web_wait(slice);
        if (kit_web_pads_connected()) kit_web_poll_pads();
        if (!kit_web_take_event(e)) return false;
    }
    return handle_event(e);
}

// True for a queued event that lets something go (or may: a stick moving
// back).
bool is_release(int kind) {
    return kind == KeyUp || kind == MouseUp || kind == PadAxes || kind == PadButton || kind == FocusLost;
}

// Handles the events already queued up to the first release: keys pressed
// together act together.
void take_presses_pressed_together() {
    int32_t e[4];
    for (int kind = kit_web_peek_event(); !kit.closed && kind != 0 && !is_release(kind);
         kind = kit_web_peek_event()) {
        if (!kit_web_take_event(e)) break;
        handle_event(e);
    }
}

// While the page is hidden (another tab, a minimised window) the game
// stands still.
void block_while_hidden() {
    while (!kit.closed && kit_web_hidden()) wait_event(-1);
}

bool anything_held() {
    for (int k = 0; k < max_keys; k++)
        if (kit.keys[k]) return true;
    for (int i = 0; i < kit.pad_count; i++)
        if (kit.pads[i].buttons || pad_directions(kit.pads[i])) return true;
    return kit.mouse_buttons != 0 && kit.mouse_inside;
}

uint64_t now_whole_ms() { return static_cast<uint64_t>(kit_web_now()); }

// ---- Sound ------------------------------------------------------------------------

constexpr int max_sounds = 64;
constexpr int max_buffers = 8;

struct Sound {
    bool used;
    int buffer;  // the sound in kit_web.js; -1 without Web Audio
    int buffers;
    int next;
};

Sound sounds[max_sounds];

Sound* sound_at(int handle) {
    if (handle < 0 || handle >= max_sounds || !sounds[handle].used) return nullptr;
    return &sounds[handle];
}


// Shift-JIS to UTF-8 for the page's title.
void caption_utf8(const char* sjis, char* out, size_t size) {
    size_t n = 0;
    while (*sjis) {
        SjisChar c = sjis_next(sjis);
        sjis += c.bytes;
        uint32_t u = c.codepoint;
        char buf[4];
        size_t len;
        if (u < 0x80) {
            buf[0] = static_cast<char>(u);
            len = 1;
        } else if (u < 0x800) {
            buf[0] = static_cast<char>(0xc0 | (u >> 6));
            buf[1] = static_cast<char>(0x80 | (u & 0x3f));
            len = 2;
        } else {
            buf[0] = static_cast<char>(0xe0 | (u >> 12));
            buf[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
            buf[2] = static_cast<char>(0x80 | (u & 0x3f));
            len = 3;
        }
        if (n + len >= size) break;
        std::memcpy(out + n, buf, len);
        n += len;
    }
    out[n] = 0;
}

}  // namespace

// ---- Window and life cycle -------------------------------------------------------------

void set_windowed(bool windowed) { kit.windowed = windowed; }

void set_window_title(const char* text) { std::snprintf(kit.title, sizeof kit.title, "%s", text ? text : ""); }

void set_window_icon(int resource_id) { kit.icon = resource_id; }

void set_log_file_enabled(bool enabled) { kit.log_file = enabled; }

// The page merges the game folder's changes into its store and the game
// goes on once the store has taken them (or said why not).
void keep_saved_files() { kit_web_keep_files(); }

// A page can be reloaded, closed or left without the game ever hearing of
// it.
bool ends_without_notice() { return true; }

int platform_init() {
    if (kit.ready) return 0;
    // At least one character in the scale file: fill the page at any factor.
    const bool fill = fill_setting_read("Configuration_data/scale");
    if (kit_web_open(fill ? 1 : 0) != 0) {
        std::fprintf(stderr, "tamafuri: this page has no canvas to draw on\n");
        return -1;
    }
    // The caption and the icon become the page's title and its icon.
    char caption[768];
    caption_utf8(kit.title, caption, sizeof caption);
    kit_web_caption(caption);
    uint32_t icon[256];
    if (icon_resource_pixels(kit.icon, icon) == 0) kit_web_icon(icon);
    kit.closed = false;
    release_everything();
    kit.ready = true;
    return 0;
}

void platform_shutdown() {
    if (!kit.ready) return;
    for (int i = 0; i < max_sounds; i++) {
        if (!sounds[i].used) continue;
        for (int b = 0; b < sounds[i].buffers; b++) kit_web_stop(i * max_buffers + b);
        if (sounds[i].buffer >= 0) kit_web_forget(sounds[i].buffer);
        sounds[i] = Sound{};
    }
    kit.ready = false;
    kit.closed = true;
    kit_web_close();
}

int pump_messages() {
    if (!kit.ready || kit.closed) return -1;
    const double now = kit_web_now();
    const bool again = now - kit.last_pump <= 1.0;
    const bool handled = drain_events();
    block_while_hidden();
    // Timed pauses call this over and over until their time is up: with
    // nothing to handle, give the page back for a millisecond (or until the
    // next event) rather than spin.
    if (again && !handled && !kit.closed) wait_event(1);
    kit.last_pump = kit_web_now();
    return kit.closed ? -1 : 0;
}

// ---- Drawing ------------------------------------------------------------------------------

// Waits for the display's next refresh and shows the canvas in it: one
// frame of the game per refresh, each one painted, as the desktop's flip
// waits for the vertical refresh.
void flip_screen() {
    if (!kit.ready || kit.closed) return;
    const uint32_t* px = canvas().px;
    uint8_t* out = kit.rgba;
    for (int i = 0; i < screen_width * screen_height; i++, out += 4) {
        const uint32_t p = px[i];
        out[0] = static_cast<uint8_t>(p >> 16);
        out[1] = static_cast<uint8_t>(p >> 8);
        out[2] = static_cast<uint8_t>(p);
        out[3] = 255;
    }
    kit_web_show(kit.rgba);
}

// ---- Input ----------------------------------------------------------------------------------

int is_key_down(int code) {
    if (code < 0 || code > 255) return 0;
    if (show.held != 0 && show.held == code) return 1;
    return kit.keys[code] ? 1 : 0;
}

uint32_t read_pad_state(int pad) {
    if (pad < 1 || pad > kit.pad_count) return 0;
    const PadSlot& p = kit.pads[pad - 1];
    return pad_directions(p) | static_cast<uint32_t>((p.buttons & 0xffffff) << 4);
}

namespace {

// wait_for_key during a show: lets the last generated press go, waits the
// pace for the player (whose press stops the show in handle_event), then
// holds the next generated press.
int play_next_press() {
    const bool first = show.next == 0;
    uint64_t due = now_whole_ms() +
                   static_cast<uint64_t>(first && show.pace_ms > show_first_press_ms ? show_first_press_ms
                                                                                     : show.pace_ms);
    drain_events();
    while (!kit.closed) {
        if (kit_web_hidden()) {
            // The show stands still with the game and goes on a pace after
            // the page is back.
            block_while_hidden();
            due = now_whole_ms() + static_cast<uint64_t>(show.pace_ms);
            continue;
        }
        const uint64_t now = now_whole_ms();
        if (now >= due) break;
        wait_event(static_cast<int>(due - now));
    }
    if (kit.closed) return -1;
    show.held = show.keys[show.next++];
    return 0;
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
    if (!kit.ready || kit.closed) return -1;
    show.held = 0;
    if (show_running()) return play_next_press();
    // Until nothing is held.
    drain_events();
    while (!kit.closed && anything_held()) wait_event(-1);
    // Until something is held. The event of the press ends the wait at once;
    // other presses queued right behind it count too, while the first
    // release and all after it stay queued for later. The page knows while
    // the game waits here, ready for a press.
    kit_web_awaiting_press(1);
    while (!kit.closed && !anything_held()) {
        if (kit_web_hidden()) {
            block_while_hidden();
            continue;
        }
        if (wait_event(-1)) {
            take_presses_pressed_together();
            break;
        }
    }
    kit_web_awaiting_press(0);
    return kit.closed ? -1 : 0;
}

// ---- Timing -------------------------------------------------------------------------------

int32_t now_ms(int) { return static_cast<int32_t>(now_whole_ms() & 0x7fffffff); }

int32_t elapsed_since(int32_t t0) {
    uint32_t d = static_cast<uint32_t>(now_ms(0)) - static_cast<uint32_t>(t0);
    return static_cast<int32_t>(d & 0x7fffffff);
}

// The confirm pause and the settling pace: messages are handled as they
// come, and between them the page sleeps until the next event or the end.
int pump_messages_until(int32_t t0, int32_t ms) {
    for (;;) {
        if (!kit.ready || kit.closed) return -1;
        drain_events();
        block_while_hidden();
        if (kit.closed) return -1;
        const int32_t left = ms - elapsed_since(t0);
        if (left <= 0) return 0;
        wait_event(left);
    }
}

int wait_ms(int ms) {
    if (ms <= 0) return 0;
    const double end = kit_web_now() + ms;
    // Input that comes meanwhile is taken as it comes, so that a press
    // during the pause is not mistaken for a new one afterwards.
    for (;;) {
        const double left = end - kit_web_now();
        if (left <= 0) break;
        if (kit.ready && !kit.closed) {
            drain_events();
            // As in the desktop window, the game stands still while the
            // page is hidden; the pause is then over.
            block_while_hidden();
            wait_event(static_cast<int>(left + 0.999));
        } else {
            kit_web_wait(static_cast<int>(left + 0.999));
        }
    }
    return 0;
}

// ---- Sound ----------------------------------------------------------------------------------

// `shared_with` is accepted for its place in the call only: every handle
// keeps its own copy of its sound.
//
// The page decodes a whole file at once (it has no decoder that streams),
// so it keeps the bounds the desktop kept before its music streamed: a
// file of at most 64 MiB that decodes to at most 64 MiB of 16-bit samples.
constexpr uint64_t web_sound_file_bytes = uint64_t{64} << 20;
constexpr uint64_t web_sound_pcm_bytes = uint64_t{64} << 20;

int load_sound(const char* path, int buffers, int /*shared_with*/) {
    if (!path) return -1;
    int handle = 0;
    while (handle < max_sounds && sounds[handle].used) handle++;
    if (handle == max_sounds) return -1;
    if (buffers < 1) buffers = 1;
    if (buffers > max_buffers) buffers = max_buffers;
    // The same bounds as the desktop: only a plain file of a known format,
    // not above the size limit, is read. The browser decodes it in the
    // background while the game goes on (the first frame need not wait for
    // six decodings): a play asked for meanwhile starts once it is decoded,
    // and a sound that cannot be decoded, or decodes to more than the limit
    // of 16-bit samples, plays as silence. So a handle depends on the file's
    // format and size alone, as in the headless kit.
    if (sound_file_format(path) == SoundFormat::Unknown) return -1;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > web_sound_file_bytes)
        return -1;
    const int buffer = kit_web_load(path, static_cast<double>(web_sound_file_bytes),
                                    static_cast<double>(web_sound_pcm_bytes));
    if (buffer == -2) return -1;  // it could not be read after all
    sounds[handle] = Sound{true, buffer, buffers, 0};
    return handle;
}

int play_sound(int handle, int mode, int /*from_start*/) {
    Sound* s = sound_at(handle);
    if (!s) return -1;
    if (s->buffer < 0) return 0;
    // The next buffer in turn starts from the beginning, even if it is still
    // sounding.
    const int voice = handle * max_buffers + s->next;
    s->next = (s->next + 1) % s->buffers;
    kit_web_play(s->buffer, voice, mode == PlayLoop ? 1 : 0);
    return 0;
}

int stop_sound(int handle) {
    Sound* s = sound_at(handle);
    if (!s) return -1;
    for (int b = 0; b < s->buffers; b++) kit_web_stop(handle * max_buffers + b);
    return 0;
}
