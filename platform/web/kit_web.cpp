// The kit in a web page (Emscripten): the canvas element, the page's
// keyboard, mouse and joypad events, its clock and Web Audio. The page side
// lives in kit_web.js; this file keeps the game's view of it.
//
// The game's blocking loops run unchanged: every wait here sleeps through
// Asyncify (kit_web_wait, kit_web_show), handing the
// page back to the browser until an event comes or the time is up, so an
// idle game costs nothing. The page queues its input events in the form of
// the shared input layer (platform/input.h), which takes them one at a time
// and answers the game's questions about keys and the joypad.
//
// The game folder is the page's file system: Save_data and
// Configuration_data are kept in the browser's IndexedDB. After every save
// the save code tells the kit (keep_saved_files), and the kit sleeps until
// the page has stored the changed files there.

#include <emscripten.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/canvas.h"
#include "platform/input.h"
#include "platform/key_names.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/sound_format.h"
#include "platform/text.h"

// kit_web.js.
extern "C" {
int kit_web_open(int fill, int music_volume, int effects_volume);
void kit_web_keys(const void* rows, int count, int row_size, int code_at, int toggle_at, int name_at, int web_at);
void kit_web_caption(const char* utf8);
void kit_web_icon(const uint32_t* argb);
void kit_web_close();
void kit_web_show(const uint8_t* rgba);
void kit_web_wait(int ms);
int kit_web_take_event(int32_t* out);
int kit_web_peek_event(int32_t* out);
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

// Blocking waits sleep until an event arrives; the joypads are polled this
// often while one is connected (the page gets no events for them).
constexpr int pad_poll_ms = 16;

struct Kit {
    bool windowed = false;
    char title[256] = "";
    int icon = 0;
    bool log_file = true;  // kept for the record only: this kit writes no log
    bool ready = false;
    bool closed = false;
    uint8_t rgba[screen_width * screen_height * 4];
};

Kit kit;

// ---- Events -----------------------------------------------------------------------

void mark_closed() {
    if (kit.closed) return;
    input_closed();
    kit.closed = true;
}

// The page's events are the input layer's already.
bool handle_event(const int32_t* e) { return input_handle(InputEvent{e[0], e[1], e[2], e[3]}); }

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

// While the page is hidden (another tab, a minimised window) the game
// stands still.
void block_while_hidden() {
    while (!kit.closed && kit_web_hidden()) wait_event(-1);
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
    const KitSettings settings = read_kit_settings();
    // The page's keys by the one key table, which the page reads from here
    // when it first needs a key, off the way to the first frame.
    kit_web_keys(key_names, key_name_count, static_cast<int>(sizeof(KeyName)),
                 static_cast<int>(offsetof(KeyName, code)), static_cast<int>(offsetof(KeyName, toggle)),
                 static_cast<int>(offsetof(KeyName, name)), static_cast<int>(offsetof(KeyName, web)));
    if (kit_web_open(settings.fill ? 1 : 0, settings.music_volume, settings.effects_volume) != 0) {
        std::fprintf(stderr, "tamafuri: this page has no canvas to draw on\n");
        return -1;
    }
    // The caption and the icon become the page's title and its icon.
    char caption[768];
    sjis_to_utf8(kit.title, caption, sizeof caption);
    kit_web_caption(caption);
    uint32_t icon[256];
    if (icon_resource_pixels(kit.icon, icon) == 0) kit_web_icon(icon);
    kit.closed = false;
    input_reset();
    input_choose_keys(settings.chosen_keys, nullptr);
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

int pump_messages() { return input_pump_messages(); }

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

// ---- Waiting for input (platform/input.h) ------------------------------------------------

bool kit_is_open() { return kit.ready && !kit.closed; }

void kit_close() { mark_closed(); }

int64_t kit_clock_ms() { return static_cast<int64_t>(now_whole_ms()); }

bool kit_take_events() { return drain_events(); }

bool kit_wait_event(int64_t due) {
    if (due < 0) return wait_event(-1);
    const int64_t left = due - kit_clock_ms();
    return wait_event(left > 0 ? static_cast<int>(left) : 0);
}

bool kit_peek_event(InputEvent* e) {
    int32_t q[4];
    if (!kit_web_peek_event(q)) return false;
    *e = InputEvent{q[0], q[1], q[2], q[3]};
    return true;
}

void kit_take_peeked_event() {
    int32_t e[4];
    if (kit_web_take_event(e)) handle_event(e);
}

bool kit_inactive() { return kit_web_hidden() != 0; }

void kit_block_while_inactive() { block_while_hidden(); }

void kit_awaiting_press(bool waiting) { kit_web_awaiting_press(waiting ? 1 : 0); }

void kit_press_generated(int, int, int) {}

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
