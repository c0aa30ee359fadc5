// The kit on SDL2: the window and its messages, presenting the canvas,
// keyboard / joypad / mouse input, the millisecond clock. Sound lives in
// kit_sdl_sound.cpp, drawing in draw.cpp and text.cpp (from glyphs made at
// build time: no font is opened).
//
// The window shows the canvas through its own surface (no SDL_Renderer: it
// would cost tens of MiB for a picture we already paint in software), scaled
// by the largest whole factor that fits, centred on black (or, when the
// player asks for it, by the largest factor of any size: platform/scale.h).
// A frame copies and sends only the part of the picture that changed; the
// black bars and the whole picture are sent again only when the window is
// new, has changed its size or has been uncovered.
//
// Every wait sleeps until the next event or the moment it waits for: on X11
// in poll() on the display connection and the pads' device nodes, elsewhere
// in SDL's own event wait.
//
// Input goes to the shared input layer (platform/input.h) as SDL's events
// are handled, never read back from SDL's own tables: the kit only turns
// SDL's keys, joypads and mouse into the layer's raw events and tells it how
// to wait for the next one.

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/canvas.h"
#include "platform/input.h"
#include "platform/key_names.h"
#include "platform/sdl/kit_sdl_access.h"
#include "platform/sdl/kit_sdl_probe.h"
#include "platform/platform.h"
#include "platform/scale.h"
#include "platform/settings.h"
#include "platform/text.h"

// From kit_sdl_sound.cpp.
void kit_sound_open(int music_volume, int effects_volume);
void kit_sound_close();
void kit_sound_event(uint32_t type);

namespace {

constexpr int max_pads = 8;
// Blocking waits sleep until an event arrives; every change of input, focus
// or window (and a terminate signal) comes as one. The limit is only a
// safety net (SDL hands some changes on only when it is next asked: a pad
// plugged in, a focus change it holds back a moment), long enough that an
// idle game costs next to nothing.
constexpr int wait_slice_ms = 500;

// The pads SDL has opened, in the order they came (the input layer keeps
// what each holds).
struct PadSlot {
    SDL_Joystick* joystick;
    SDL_JoystickID id;
    // The pad's device node, opened again for the kit's own poll(): it
    // becomes readable when the pad has something new for SDL to read. -1
    // when the pad has none the kit can open (a virtual pad, say).
    int node_fd;
};

struct Kit {
    // Settings made before platform_init.
    bool windowed = false;
    char title[256] = "";
    int icon = 0;
    bool log_file = true;  // kept for the record only: this kit writes no log
    bool fill = false;  // scale the picture by any factor, not whole ones
    FillMap fill_map{};

    bool ready = false;
    SDL_Window* window = nullptr;
    SDL_Surface* canvas_surface = nullptr;  // wraps canvas() for the slow path
    // The X server's connection, for sleeping in poll(); -1 on any other
    // video driver, where SDL's own event wait serves.
    int display_fd = -1;
    // Whether SDL's own wait may end late (see sleep_for_events).
    bool sdl_wait_may_overrun = true;
    bool closed = false;
    bool minimised = false;
    bool focus_lost = false;

    PadSlot pads[max_pads] = {};
    int pad_count = 0;

    bool presented = false;  // at least one frame shown

    // What the window surface holds, so that a frame need send only what
    // changed. While `shown_valid`, the surface `shown_surface` (of
    // shown_w x shown_h) has black bars and the picture of the canvas last
    // presented, which `shown_canvas` keeps as well when the picture is not
    // simply the canvas at 1x (empty until then).
    bool shown_valid = false;
    SDL_Surface* shown_surface = nullptr;
    int shown_w = 0, shown_h = 0;
    std::vector<uint32_t> shown_canvas;

    SdlKitCounts counts{};
    uint64_t last_flip = 0;  // performance counter at the last flip_screen
    bool report_first_frame = false;
    uint64_t init_ticks = 0;
};

Kit kit;

// ---- Key codes ---------------------------------------------------------------

// The key numbers of the input layer for SDL's keys: the game's number from
// the key table, or one of the kit's own (256 + SDL's) for a key the game has
// no number for; -1 for a lock or input-method key, which never counts as
// held (some systems report it held while the lock is on).
struct KeyTable {
    int16_t code_of[SDL_NUM_SCANCODES];
    SDL_Scancode scancode_of[256];
};

KeyTable make_key_table() {
    KeyTable t{};
    for (int s = 0; s < SDL_NUM_SCANCODES; s++) t.code_of[s] = static_cast<int16_t>(256 + s);
    for (SDL_Scancode& s : t.scancode_of) s = SDL_SCANCODE_UNKNOWN;
    for (int i = 0; i < key_name_count; i++) {
        const KeyName& k = key_names[i];
        if (k.sdl >= SDL_NUM_SCANCODES) continue;
        t.code_of[k.sdl] = static_cast<int16_t>(k.toggle ? -1 : k.code != 0 ? k.code : 256 + k.sdl);
        if (k.code != 0) t.scancode_of[k.code] = static_cast<SDL_Scancode>(k.sdl);
    }
    return t;
}

const KeyTable key_table = make_key_table();

// The input layer's number of an SDL key, -1 for none.
int key_code(SDL_Scancode s) { return s >= 0 && s < SDL_NUM_SCANCODES ? key_table.code_of[s] : -1; }

// The key that types what the key with this number types on a US keyboard,
// in the layout in use (kit_sdl_access.h).
int key_where_typed(int code) {
    const SDL_Scancode s = code > 0 && code < 256 ? key_table.scancode_of[code] : SDL_SCANCODE_UNKNOWN;
    return s == SDL_SCANCODE_UNKNOWN ? code : key_code(kit_key_where_typed(s));
}

// ---- Joypads -----------------------------------------------------------------

int axis_scaled(int16_t v) {
    int s = static_cast<int>(v) * 1000 / 32767;
    return s < -1000 ? -1000 : s;
}

PadSlot* pad_find(SDL_JoystickID id) {
    for (int i = 0; i < kit.pad_count; i++)
        if (kit.pads[i].id == id) return &kit.pads[i];
    return nullptr;
}

void pad_open(int device_index) {
    if (kit.pad_count == max_pads) return;
    if (pad_find(SDL_JoystickGetDeviceInstanceID(device_index))) return;
    SDL_Joystick* js = SDL_JoystickOpen(device_index);
    if (!js) return;
    PadSlot& p = kit.pads[kit.pad_count++];
    p = PadSlot{js, SDL_JoystickInstanceID(js), -1};
#if SDL_VERSION_ATLEAST(2, 24, 0)
    const char* node = SDL_JoystickPath(js);
    if (node && node[0] == '/') p.node_fd = open(node, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
    input_take(InputEvent{InputPadAdded, p.id, 0, 0});
    // The stick as it stands.
    if (SDL_JoystickNumAxes(js) >= 2)
        input_take(InputEvent{InputPadAxes, p.id, axis_scaled(SDL_JoystickGetAxis(js, 0)),
                              axis_scaled(SDL_JoystickGetAxis(js, 1))});
}

void pad_close(SDL_JoystickID id) {
    for (int i = 0; i < kit.pad_count; i++) {
        if (kit.pads[i].id != id) continue;
        SDL_JoystickClose(kit.pads[i].joystick);
        if (kit.pads[i].node_fd >= 0) close(kit.pads[i].node_fd);
        input_take(InputEvent{InputPadRemoved, id, 0, 0});
        for (int j = i + 1; j < kit.pad_count; j++) kit.pads[j - 1] = kit.pads[j];
        kit.pad_count--;
        return;
    }
}

// ---- Presenting ----------------------------------------------------------------

void fill_black(SDL_Surface* s, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(s, &r, SDL_MapRGB(s->format, 0, 0, 0));
}

// Whether the surface keeps red, green and blue where the canvas does (XRGB
// or ARGB, 32 bits), so that the canvas is copied without conversion.
bool is_xrgb(const SDL_PixelFormat* f) {
    return f->BytesPerPixel == 4 && f->Rmask == 0x00ff0000 && f->Gmask == 0x0000ff00 && f->Bmask == 0x000000ff;
}

// Where the picture lies on a surface of sw x sh: scaled by the largest
// whole factor that fits (at least 1), or filling it, centred.
FillRect picture_rect(int sw, int sh) {
    if (kit.fill) return fill_rect(sw, sh);
    int kw = sw / screen_width, kh = sh / screen_height;
    int k = kw < kh ? kw : kh;
    if (k < 1) k = 1;
    return FillRect{(sw - screen_width * k) / 2, (sh - screen_height * k) / 2, screen_width * k, screen_height * k};
}

// A window smaller than the picture at 1x shows the middle of it.
void copy_cropped(SDL_Surface* s, FillRect r, uint32_t alpha) {
    const uint32_t* src = canvas().px;
    auto* base = static_cast<uint8_t*>(s->pixels);
    int sx = r.x < 0 ? -r.x : 0, sy = r.y < 0 ? -r.y : 0;
    int dx = r.x < 0 ? 0 : r.x, dy = r.y < 0 ? 0 : r.y;
    int w = screen_width - sx, h = screen_height - sy;
    if (w > s->w - dx) w = s->w - dx;
    if (h > s->h - dy) h = s->h - dy;
    for (int y = 0; y < h; y++) {
        const uint32_t* from = src + (sy + y) * screen_width + sx;
        auto* to = reinterpret_cast<uint32_t*>(base + (dy + y) * s->pitch) + dx;
        for (int x = 0; x < w; x++) to[x] = from[x] | alpha;
    }
}

// Puts the whole picture of the canvas into r on the surface.
void draw_picture(SDL_Surface* s, FillRect r) {
    const bool inside = r.x >= 0 && r.y >= 0 && r.x + r.w <= s->w && r.y + r.h <= s->h;
    if (is_xrgb(s->format) && r.w <= fill_max_width) {
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
        if (inside) {
            fill_copy_xrgb(canvas().px, static_cast<uint8_t*>(s->pixels), s->pitch, r, kit.fill_map, s->format->Amask);
        } else {
            copy_cropped(s, r, s->format->Amask);
        }
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        return;
    }
    // Any other layout: let SDL convert (and stretch, nearest neighbour).
    if (!kit.canvas_surface) {
        kit.canvas_surface = SDL_CreateRGBSurfaceWithFormatFrom(canvas().px, screen_width, screen_height, 32,
                                                                screen_width * 4, SDL_PIXELFORMAT_RGB888);
        if (!kit.canvas_surface) return;
    }
    SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_BlitScaled(kit.canvas_surface, nullptr, s, &dst);
}

void count_update(uint64_t pixels, bool whole) {
    kit.counts.last_pixels_sent = pixels;
    if (pixels == 0) return;
    kit.counts.updates++;
    if (whole) kit.counts.full_updates++;
    kit.counts.pixels_sent += pixels;
}

// Shows what the canvas holds now. Called by flip_screen and again whenever
// the window needs repainting; between frames the canvas holds the frame last
// presented, since the game only draws between clear_screen and flip_screen.
//
// A new surface (the first frame, a new size) or an uncovered window gets
// everything: the black bars and the whole picture. Otherwise the bars are
// black already and only what changed since the last frame is copied and
// sent, found by comparing the canvas with the last one shown: at 1x that is
// the picture on the surface itself, scaled it is a copy kept for the
// purpose.
void present() {
    if (!kit.window || kit.closed) return;
    SDL_Surface* s = SDL_GetWindowSurface(kit.window);
    if (!s || s->w < 1 || s->h < 1) return;
    const FillRect r = picture_rect(s->w, s->h);
    const bool inside = r.x >= 0 && r.y >= 0 && r.x + r.w <= s->w && r.y + r.h <= s->h;
    const bool by_parts = inside && is_xrgb(s->format) && r.w <= fill_max_width;
    const bool at_1x = r.w == screen_width && r.h == screen_height && s->format->Amask == 0;
    const bool bars_black = kit.shown_valid && kit.shown_surface == s && kit.shown_w == s->w &&
                            kit.shown_h == s->h &&
                            (at_1x || kit.shown_canvas.size() == screen_width * screen_height);

    if (!bars_black) {
        fill_black(s, 0, 0, s->w, r.y);
        fill_black(s, 0, r.y + r.h, s->w, s->h - r.y - r.h);
        fill_black(s, 0, r.y, r.x, r.h);
        fill_black(s, r.x + r.w, r.y, s->w - r.x - r.w, r.h);
        draw_picture(s, r);
        SDL_UpdateWindowSurface(kit.window);
        count_update(static_cast<uint64_t>(s->w) * s->h, true);
        kit.shown_valid = inside;
        kit.shown_surface = s;
        kit.shown_w = s->w;
        kit.shown_h = s->h;
        if (by_parts && !at_1x) kit.shown_canvas.assign(canvas().px, canvas().px + screen_width * screen_height);
        return;
    }
    if (!by_parts) {
        // The picture alone, whole.
        draw_picture(s, r);
        const SDL_Rect rect{r.x, r.y, r.w, r.h};
        SDL_UpdateWindowSurfaceRects(kit.window, &rect, 1);
        count_update(static_cast<uint64_t>(r.w) * r.h, false);
        return;
    }

    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
    auto* pixels = static_cast<uint8_t*>(s->pixels);
    const uint32_t* before = kit.shown_canvas.data();
    int before_pitch = screen_width;
    if (at_1x) {
        before = reinterpret_cast<const uint32_t*>(pixels + static_cast<ptrdiff_t>(r.y) * s->pitch) + r.x;
        before_pitch = s->pitch / 4;
    }
    const uint32_t* now = canvas().px;
    PicturePart parts[max_changed_parts];
    const int n = changed_parts(now, before, before_pitch, parts, max_changed_parts);
    SDL_Rect rects[max_changed_parts];
    int rect_count = 0;
    uint64_t sent = 0;
    for (int i = 0; i < n; i++) {
        const PicturePart& p = parts[i];
        fill_copy_part_xrgb(now, pixels, s->pitch, r, kit.fill_map, s->format->Amask, p);
        if (!at_1x) {
            for (int y = p.y0; y < p.y1; y++)
                std::memcpy(&kit.shown_canvas[y * screen_width + p.x0], now + y * screen_width + p.x0,
                            static_cast<size_t>(p.x1 - p.x0) * 4);
        }
        const FillRect d = fill_part_rect(r, p);
        if (d.w <= 0 || d.h <= 0) continue;
        rects[rect_count++] = SDL_Rect{d.x, d.y, d.w, d.h};
        sent += static_cast<uint64_t>(d.w) * d.h;
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (rect_count > 0) SDL_UpdateWindowSurfaceRects(kit.window, rects, rect_count);
    count_update(sent, false);
}

// Reports each generated press, for measuring how soon the first one comes
// after the first frame (TAMAFURI_REPORT_FIRST_FRAME=1).
void report_generated_press(int played, int total) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(stderr, "tamafuri: generated press %d of %d at %lld.%06ld s\n", played, total,
                 static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
}

// ---- Events ------------------------------------------------------------------------

void mark_closed() {
    if (kit.closed) return;
    input_closed();
    kit.closed = true;
    // The window goes at once; it is destroyed by platform_shutdown.
    if (kit.window) SDL_HideWindow(kit.window);
}

// SDL's input events as the input layer takes them; InputOther for the
// kit's own (and InputNone for a key the game never sees: a lock, a repeat).
InputEvent input_event_of(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
        if (e.key.repeat || key_code(e.key.keysym.scancode) < 0) return InputEvent{InputNone, 0, 0, 0};
        return InputEvent{InputKeyDown, key_code(e.key.keysym.scancode), 0, 0};
    case SDL_KEYUP:
        if (key_code(e.key.keysym.scancode) < 0) return InputEvent{InputNone, 0, 0, 0};
        return InputEvent{InputKeyUp, key_code(e.key.keysym.scancode), 0, 0};
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return InputEvent{e.type == SDL_MOUSEBUTTONDOWN ? InputMouseDown : InputMouseUp, e.button.button - 1, 0, 0};
    case SDL_JOYAXISMOTION:
        return InputEvent{InputPadAxis, e.jaxis.which, e.jaxis.axis, axis_scaled(e.jaxis.value)};
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        return InputEvent{InputPadButton, e.jbutton.which, e.jbutton.button, e.type == SDL_JOYBUTTONDOWN ? 1 : 0};
    case SDL_JOYHATMOTION:
        return InputEvent{InputPadHat, e.jhat.which, 0, 0};
    default:
        return InputEvent{InputOther, 0, 0, 0};
    }
}

// Handles one event. True when it is a new press: a key, a mouse button in
// the window, a joypad button or a stick pushed out of the dead zone.
bool handle_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        mark_closed();
        return false;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            mark_closed();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            kit.focus_lost = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            kit.focus_lost = false;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            kit.minimised = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            kit.minimised = false;
            kit.shown_valid = false;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The window's content is lost, or its surface is new: the
            // next present sends everything.
            kit.shown_valid = false;
            if (kit.presented) present();
            break;
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
            input_take(InputEvent{InputMouseInside, e.window.event == SDL_WINDOWEVENT_ENTER ? 1 : 0, 0, 0});
            break;
        default:
            break;
        }
        return false;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (kit_take_full_screen_key(e, kit.window)) return false;
        return input_handle(input_event_of(e));
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.button < 1 || e.button.button > 32) return false;
        return input_handle(input_event_of(e));
    case SDL_JOYDEVICEADDED:
        pad_open(e.jdevice.which);
        return false;
    case SDL_JOYDEVICEREMOVED:
        pad_close(e.jdevice.which);
        return false;
    case SDL_JOYAXISMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        return input_handle(input_event_of(e));
    default:
        kit_sound_event(e.type);  // the mixer's word that all is quiet
        return false;
    }
}

// While minimised or in the background the game stands still.
bool inactive() { return kit.minimised || kit.focus_lost; }

// Handles every pending event; true when there was one.
bool drain_events() {
    SDL_Event e;
    bool any = false;
    while (!kit.closed && SDL_PollEvent(&e)) {
        handle_event(e);
        any = true;
    }
    return any;
}

// ---- Sleeping until something happens ------------------------------------------------

// Whether the kit sleeps in its own poll(): on X11, when every open pad has
// a node to watch. SDL's own wait would do there too, but it polls every
// millisecond while any pad is plugged in, and it may sleep a whole timeout
// again after a message of the X server that makes no event.
bool can_poll() {
    if (kit.display_fd < 0) return false;
    for (int i = 0; i < kit.pad_count; i++)
        if (kit.pads[i].node_fd < 0) return false;
    return true;
}

// Reads away what the kit's own descriptor of a pad's node holds (SDL reads
// the pad through its own); a node that has gone is closed, and the pad is
// then waited for in SDL's way until SDL reports it removed.
void pad_node_read(PadSlot& p) {
    char buf[1024];
    // A pad that never stops talking is read again after the next wake.
    for (int i = 0; i < 64; i++) {
        const ssize_t n = read(p.node_fd, buf, sizeof buf);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        close(p.node_fd);
        p.node_fd = -1;
        return;
    }
}

// Sleeps until SDL may have an event to give or `ms` have passed, after SDL
// has just found its queue empty (and so taken in what the display sent).
// With `on_time`, the sleep must not end late: SDL's own wait may, after a
// message of the display that makes no event, sleep its whole timeout
// again, so it is given at most half the time left at once (its offscreen
// and dummy drivers look every millisecond and end on time).
void sleep_for_events(int ms, bool on_time) {
    kit.counts.sleeps++;
    if (!can_poll()) {
        SDL_WaitEventTimeout(nullptr, on_time && kit.sdl_wait_may_overrun && ms > 1 ? (ms + 1) / 2 : ms);
        return;
    }
    pollfd fds[1 + max_pads];
    int n = 0;
    fds[n++] = pollfd{kit.display_fd, POLLIN, 0};
    for (int i = 0; i < kit.pad_count; i++) fds[n++] = pollfd{kit.pads[i].node_fd, POLLIN, 0};
    if (poll(fds, static_cast<nfds_t>(n), ms) <= 0) return;  // the time, or a signal
    for (int i = 1; i < n; i++)
        if (fds[i].revents != 0) pad_node_read(kit.pads[i - 1]);
}

// Takes the next event into e, sleeping until one comes; false when none
// has come by `due` (SDL's millisecond ticks), which with `on_time` is not
// passed by more than a millisecond.
bool next_event(SDL_Event& e, uint64_t due, bool on_time) {
    for (;;) {
        if (SDL_PollEvent(&e)) return true;
        const uint64_t now = SDL_GetTicks64();
        if (now >= due) return false;
        const uint64_t left = due - now;
        sleep_for_events(left > 1000000 ? 1000000 : static_cast<int>(left), on_time);
    }
}

// Sleeps until an event arrives or the moment `due` comes, and handles the
// event. True when it was a new press.
bool wait_event_until(uint64_t due) {
    SDL_Event e;
    if (!next_event(e, due, true)) return false;
    return handle_event(e);
}

// The same for a wait whose limit is only a safety net: it may end late.
bool wait_event(int ms = wait_slice_ms) {
    SDL_Event e;
    if (!next_event(e, SDL_GetTicks64() + static_cast<uint64_t>(ms), false)) return false;
    return handle_event(e);
}

void block_while_inactive() {
    while (!kit.closed && inactive()) wait_event();
}

// Looking for a display, SDL tries Wayland after X; without a usable
// XDG_RUNTIME_DIR Wayland's library then says so on standard error, which is
// no news to a player who wanted X or who gets the game's own message. Its
// words are held back while SDL looks, and reach standard error again after.
void wayland_log_quiet(const char*, va_list) {}
void wayland_log_stderr(const char* format, va_list args) { std::vfprintf(stderr, format, args); }

void set_wayland_log(void (*handler)(const char*, va_list)) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return;
    // Kept loaded: SDL opens the same library and finds the handler set.
    static void* lib = SDL_LoadObject("libwayland-client.so.0");
    if (!lib) return;
    using SetHandler = void (*)(void (*)(const char*, va_list));
    auto set = reinterpret_cast<SetHandler>(SDL_LoadFunction(lib, "wl_log_set_handler_client"));
    if (set) set(handler);
}

int init_failed(const char* what) {
    std::fprintf(stderr, "tamafuri: %s: %s\n", what, SDL_GetError());
    return -1;
}

// For measuring start-up: when the first frame was shown (wall clock, to
// compare with the launch), and the CPU time the process had used by then.
void report_first_frame() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const double cpu_ms = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
                          (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
    std::fprintf(stderr,
                 "tamafuri: first frame at %lld.%06ld s, %llu ms after platform_init, "
                 "%.1f ms CPU\n",
                 static_cast<long long>(now.tv_sec), now.tv_nsec / 1000,
                 static_cast<unsigned long long>(SDL_GetTicks64() - kit.init_ticks), cpu_ms);
}

}  // namespace

// ---- Window and life cycle -----------------------------------------------------------

void set_windowed(bool windowed) { kit.windowed = windowed; }

void set_window_title(const char* text) {
    std::snprintf(kit.title, sizeof kit.title, "%s", text ? text : "");
}

void set_window_icon(int resource_id) { kit.icon = resource_id; }

void set_log_file_enabled(bool enabled) { kit.log_file = enabled; }

// The save code's fsync has put every save on the disk; closing the window
// is reported through pump_messages.
void keep_saved_files() {}

bool ends_without_notice() { return false; }

int platform_init() {
    if (kit.ready) return 0;
    const char* report = std::getenv("TAMAFURI_REPORT_FIRST_FRAME");
    kit.report_first_frame = report && std::strcmp(report, "1") == 0;
    const KitSettings settings = read_kit_settings();
    kit.fill = settings.fill;

    // Draw through the window's own surface, never through a GPU texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The game reads keys, never typed text, so the input method need not
    // parse the locale's whole compose table (a third of the start-up work).
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    kit_set_window_class();
    set_wayland_log(wayland_log_quiet);
    const int sdl_started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS);
    set_wayland_log(wayland_log_stderr);
    if (sdl_started != 0) {
        return init_failed("cannot start SDL");
    }
    kit.init_ticks = SDL_GetTicks64();
    // Without a display SDL falls back to drawing nowhere; a game nobody can
    // see must say so and stop, unless that driver was asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && std::strcmp(asked, driver) == 0)) {
        SDL_Quit();
        // Name the display that was tried, if any.
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (x11 && *x11) {
            std::fprintf(stderr, "tamafuri: cannot open display \"%s\"\n", x11);
        } else if (wayland && *wayland) {
            std::fprintf(stderr, "tamafuri: cannot open Wayland display \"%s\"\n", wayland);
        } else {
            std::fprintf(stderr, "tamafuri: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)\n");
        }
        return -1;
    }

    char caption[768];
    sjis_to_utf8(kit.title, caption, sizeof caption);
    Uint32 flags = kit.windowed ? SDL_WINDOW_RESIZABLE : SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Full screen opens at the desktop's size, so that the picture fills the
    // screen even where no window manager resizes the window for us; a
    // window at a whole multiple of the picture that suits the desktop.
    int width = screen_width, height = screen_height;
    if (kit.windowed) kit_window_size(&width, &height);
    SDL_DisplayMode desktop;
    if (!kit.windowed && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
        width = desktop.w;
        height = desktop.h;
    }
    kit.window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!kit.window) {
        init_failed("cannot open a window");
        SDL_Quit();
        return -1;
    }
    if (kit.windowed) {
        SDL_SetWindowMinimumSize(kit.window, screen_width, screen_height);
    } else {
        SDL_ShowCursor(SDL_DISABLE);
    }
    kit_set_window_icons(kit.window, kit.icon);
    SDL_StopTextInput();  // keys only, no input method
    input_choose_keys(settings.chosen_keys, key_where_typed);
    kit.display_fd = -1;
    kit.sdl_wait_may_overrun =
        !driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0);
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(kit.window, &wm) && wm.subsystem == SDL_SYSWM_X11 && wm.info.x11.display)
        kit.display_fd = ConnectionNumber(wm.info.x11.display);
#endif

    kit.closed = kit.minimised = kit.focus_lost = false;
    input_reset();
    kit.presented = false;
    kit.shown_valid = false;
    kit.ready = true;
    // Without sound the game runs on silently.
    kit_sound_open(settings.music_volume, settings.effects_volume);
    return 0;
}

void platform_shutdown() {
    if (!kit.ready) return;
    kit_sound_close();
    while (kit.pad_count > 0) pad_close(kit.pads[0].id);
    if (kit.canvas_surface) SDL_FreeSurface(kit.canvas_surface);
    kit.canvas_surface = nullptr;
    SDL_DestroyWindow(kit.window);
    kit.window = nullptr;
    kit.display_fd = -1;
    kit.shown_valid = false;
    kit.shown_surface = nullptr;
    std::vector<uint32_t>().swap(kit.shown_canvas);
    SDL_Quit();
    kit.ready = false;
    kit.closed = true;
}

int pump_messages() { return input_pump_messages(); }

int pump_messages_until(int32_t t0, int32_t ms) {
    while (elapsed_since(t0) < ms) {
        if (!kit.ready || kit.closed) return -1;
        drain_events();
        block_while_inactive();
        const int32_t left = ms - elapsed_since(t0);
        if (kit.closed || left <= 0) break;
        wait_event_until(SDL_GetTicks64() + static_cast<uint64_t>(left));
    }
    input_pumped();
    return kit.closed ? -1 : 0;
}

// ---- Drawing ------------------------------------------------------------------------------

void flip_screen() {
    if (!kit.ready || kit.closed) return;
    // Each frame stays up for at least one refresh of the display, as if the
    // flip waited for it: a chain settling without a pause is still seen
    // step by step.
    SDL_DisplayMode mode;
    const int hz = SDL_GetWindowDisplayMode(kit.window, &mode) == 0 && mode.refresh_rate > 0
                       ? mode.refresh_rate : 60;
    const uint64_t period_us = 1000000u / static_cast<unsigned>(hz);
    const uint64_t since_us = (SDL_GetPerformanceCounter() - kit.last_flip) * 1000000u /
                              SDL_GetPerformanceFrequency();
    if (kit.presented && since_us < period_us)
        SDL_Delay(static_cast<Uint32>((period_us - since_us + 999) / 1000));
    kit.last_flip = SDL_GetPerformanceCounter();
    present();
    if (!kit.presented && kit.report_first_frame) report_first_frame();
    kit.presented = true;
}

// ---- Waiting for input (platform/input.h) ------------------------------------------------

bool kit_is_open() { return kit.ready && !kit.closed; }

void kit_close() { mark_closed(); }

int64_t kit_clock_ms() { return static_cast<int64_t>(SDL_GetTicks64()); }

bool kit_take_events() { return drain_events(); }

bool kit_wait_event(int64_t due) { return due < 0 ? wait_event() : wait_event_until(static_cast<uint64_t>(due)); }

bool kit_peek_event(InputEvent* out) {
    SDL_PumpEvents();
    SDL_Event e;
    if (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return false;
    *out = input_event_of(e);
    return true;
}

void kit_take_peeked_event() {
    SDL_Event e;
    if (SDL_PollEvent(&e) == 1) handle_event(e);
}

bool kit_inactive() { return inactive(); }

void kit_block_while_inactive() { block_while_inactive(); }

void kit_awaiting_press(bool) {}

void kit_press_generated(int played, int total, int) {
    if (kit.report_first_frame) report_generated_press(played, total);
}

// ---- Timing -------------------------------------------------------------------------------

int32_t now_ms(int) { return static_cast<int32_t>(SDL_GetTicks64() & 0x7fffffff); }

int32_t elapsed_since(int32_t t0) {
    uint32_t d = static_cast<uint32_t>(now_ms(0)) - static_cast<uint32_t>(t0);
    return static_cast<int32_t>(d & 0x7fffffff);
}

int wait_ms(int ms) {
    if (ms <= 0) return 0;
    const uint64_t end = SDL_GetTicks64() + static_cast<uint64_t>(ms);
    // Messages are handled as they come until 4 ms before the end; the rest
    // is waited out without them.
    if (ms > 4) {
        while (kit.ready && !kit.closed) {
            drain_events();
            block_while_inactive();
            if (kit.closed || SDL_GetTicks64() + 4 >= end) break;
            wait_event_until(end - 4);
        }
    }
    uint64_t now = SDL_GetTicks64();
    if (now < end) SDL_Delay(static_cast<Uint32>(end - now));
    return 0;
}

// ---- What the kit counts (kit_sdl_probe.h) ----------------------------------------------

SdlKitCounts sdl_kit_counts() { return kit.counts; }

SDL_Window* sdl_kit_window() { return kit.window; }
