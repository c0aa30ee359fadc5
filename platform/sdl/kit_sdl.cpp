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
// Input state is kept from the events as they are handled, never read back
// from SDL's own tables: wait_for_key stops handling events at the press it
// was waiting for, so the release stays queued and even the shortest tap is
// still seen as held by the is_key_down / read_pad_state calls that follow.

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

#include "platform/autoplay.h"
#include "platform/canvas.h"
#include "platform/sdl/kit_sdl_access.h"
#include "platform/sdl/kit_sdl_probe.h"
#include "platform/platform.h"
#include "platform/scale.h"
#include "platform/text.h"

// From kit_sdl_sound.cpp.
void kit_sound_open();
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
// A stick direction counts beyond 35 % of the travel (-1000..1000 scale).
constexpr int pad_dead_zone = 349;

struct PadSlot {
    SDL_Joystick* joystick;
    SDL_JoystickID id;
    int16_t axis_x, axis_y;
    uint64_t buttons;  // button b held: bit b (buttons 0..63)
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

    uint8_t keys[SDL_NUM_SCANCODES] = {};
    // The keys the player chose to do a game key's job too, by game key
    // (kit_sdl_access.h).
    SDL_Scancode chosen[256] = {};
    PadSlot pads[max_pads] = {};
    int pad_count = 0;
    uint32_t mouse_buttons = 0;
    bool mouse_inside = false;

    uint64_t last_pump_ms = 0;  // when pump_messages last returned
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

struct KeyPair {
    uint8_t dik;
    SDL_Scancode sdl;
};

// DirectInput numbering (set-1 scan codes, +128 for extended keys) to SDL.
constexpr KeyPair key_pairs[] = {
    {1, SDL_SCANCODE_ESCAPE},        {2, SDL_SCANCODE_1},
    {3, SDL_SCANCODE_2},             {4, SDL_SCANCODE_3},
    {5, SDL_SCANCODE_4},             {6, SDL_SCANCODE_5},
    {7, SDL_SCANCODE_6},             {8, SDL_SCANCODE_7},
    {9, SDL_SCANCODE_8},             {10, SDL_SCANCODE_9},
    {11, SDL_SCANCODE_0},            {12, SDL_SCANCODE_MINUS},
    {13, SDL_SCANCODE_EQUALS},       {14, SDL_SCANCODE_BACKSPACE},
    {15, SDL_SCANCODE_TAB},          {16, SDL_SCANCODE_Q},
    {17, SDL_SCANCODE_W},            {18, SDL_SCANCODE_E},
    {19, SDL_SCANCODE_R},            {20, SDL_SCANCODE_T},
    {21, SDL_SCANCODE_Y},            {22, SDL_SCANCODE_U},
    {23, SDL_SCANCODE_I},            {24, SDL_SCANCODE_O},
    {25, SDL_SCANCODE_P},            {26, SDL_SCANCODE_LEFTBRACKET},
    {27, SDL_SCANCODE_RIGHTBRACKET}, {28, SDL_SCANCODE_RETURN},
    {29, SDL_SCANCODE_LCTRL},        {30, SDL_SCANCODE_A},
    {31, SDL_SCANCODE_S},            {32, SDL_SCANCODE_D},
    {33, SDL_SCANCODE_F},            {34, SDL_SCANCODE_G},
    {35, SDL_SCANCODE_H},            {36, SDL_SCANCODE_J},
    {37, SDL_SCANCODE_K},            {38, SDL_SCANCODE_L},
    {39, SDL_SCANCODE_SEMICOLON},    {40, SDL_SCANCODE_APOSTROPHE},
    {41, SDL_SCANCODE_GRAVE},        {42, SDL_SCANCODE_LSHIFT},
    {43, SDL_SCANCODE_BACKSLASH},    {44, SDL_SCANCODE_Z},
    {45, SDL_SCANCODE_X},            {46, SDL_SCANCODE_C},
    {47, SDL_SCANCODE_V},            {48, SDL_SCANCODE_B},
    {49, SDL_SCANCODE_N},            {50, SDL_SCANCODE_M},
    {51, SDL_SCANCODE_COMMA},        {52, SDL_SCANCODE_PERIOD},
    {53, SDL_SCANCODE_SLASH},        {54, SDL_SCANCODE_RSHIFT},
    {55, SDL_SCANCODE_KP_MULTIPLY},  {56, SDL_SCANCODE_LALT},
    {57, SDL_SCANCODE_SPACE},        {58, SDL_SCANCODE_CAPSLOCK},
    {59, SDL_SCANCODE_F1},           {60, SDL_SCANCODE_F2},
    {61, SDL_SCANCODE_F3},           {62, SDL_SCANCODE_F4},
    {63, SDL_SCANCODE_F5},           {64, SDL_SCANCODE_F6},
    {65, SDL_SCANCODE_F7},           {66, SDL_SCANCODE_F8},
    {67, SDL_SCANCODE_F9},           {68, SDL_SCANCODE_F10},
    {69, SDL_SCANCODE_NUMLOCKCLEAR}, {70, SDL_SCANCODE_SCROLLLOCK},
    {71, SDL_SCANCODE_KP_7},         {72, SDL_SCANCODE_KP_8},
    {73, SDL_SCANCODE_KP_9},         {74, SDL_SCANCODE_KP_MINUS},
    {75, SDL_SCANCODE_KP_4},         {76, SDL_SCANCODE_KP_5},
    {77, SDL_SCANCODE_KP_6},         {78, SDL_SCANCODE_KP_PLUS},
    {79, SDL_SCANCODE_KP_1},         {80, SDL_SCANCODE_KP_2},
    {81, SDL_SCANCODE_KP_3},         {82, SDL_SCANCODE_KP_0},
    {83, SDL_SCANCODE_KP_PERIOD},    {86, SDL_SCANCODE_NONUSBACKSLASH},
    {87, SDL_SCANCODE_F11},          {88, SDL_SCANCODE_F12},
    {100, SDL_SCANCODE_F13},         {101, SDL_SCANCODE_F14},
    {102, SDL_SCANCODE_F15},         {112, SDL_SCANCODE_INTERNATIONAL2},
    {115, SDL_SCANCODE_INTERNATIONAL1}, {121, SDL_SCANCODE_INTERNATIONAL4},
    {123, SDL_SCANCODE_INTERNATIONAL5}, {125, SDL_SCANCODE_INTERNATIONAL3},
    {141, SDL_SCANCODE_KP_EQUALS},   {148, SDL_SCANCODE_LANG5},
    {153, SDL_SCANCODE_AUDIONEXT},   {156, SDL_SCANCODE_KP_ENTER},
    {157, SDL_SCANCODE_RCTRL},       {160, SDL_SCANCODE_MUTE},
    {161, SDL_SCANCODE_CALCULATOR},  {162, SDL_SCANCODE_AUDIOPLAY},
    {164, SDL_SCANCODE_AUDIOSTOP},   {174, SDL_SCANCODE_VOLUMEDOWN},
    {176, SDL_SCANCODE_VOLUMEUP},    {178, SDL_SCANCODE_AC_HOME},
    {179, SDL_SCANCODE_KP_COMMA},    {181, SDL_SCANCODE_KP_DIVIDE},
    {183, SDL_SCANCODE_PRINTSCREEN}, {184, SDL_SCANCODE_RALT},
    {197, SDL_SCANCODE_PAUSE},       {199, SDL_SCANCODE_HOME},
    {200, SDL_SCANCODE_UP},          {201, SDL_SCANCODE_PAGEUP},
    {203, SDL_SCANCODE_LEFT},        {205, SDL_SCANCODE_RIGHT},
    {207, SDL_SCANCODE_END},         {208, SDL_SCANCODE_DOWN},
    {209, SDL_SCANCODE_PAGEDOWN},    {210, SDL_SCANCODE_INSERT},
    {211, SDL_SCANCODE_DELETE},      {219, SDL_SCANCODE_LGUI},
    {220, SDL_SCANCODE_RGUI},        {221, SDL_SCANCODE_APPLICATION},
    {222, SDL_SCANCODE_POWER},       {223, SDL_SCANCODE_SLEEP},
};

struct KeyTable {
    SDL_Scancode of[256];
};

constexpr KeyTable make_key_table() {
    KeyTable t{};
    for (SDL_Scancode& s : t.of) s = SDL_SCANCODE_UNKNOWN;
    for (const KeyPair& p : key_pairs) t.of[p.dik] = p.sdl;
    return t;
}

constexpr KeyTable key_table = make_key_table();

// Lock and input-method keys report as held on some systems and never count
// as something held.
bool key_is_toggle(SDL_Scancode s) {
    return s == SDL_SCANCODE_CAPSLOCK || s == SDL_SCANCODE_INTERNATIONAL2 ||
           (s >= SDL_SCANCODE_LANG1 && s <= SDL_SCANCODE_LANG5);
}

// ---- Joypads -----------------------------------------------------------------

int axis_scaled(int16_t v) {
    int s = static_cast<int>(v) * 1000 / 32767;
    return s < -1000 ? -1000 : s;
}

uint32_t pad_directions(const PadSlot& p) {
    int x = axis_scaled(p.axis_x), y = axis_scaled(p.axis_y);
    uint32_t bits = 0;
    if (y > pad_dead_zone) bits |= pad_down;
    if (x < -pad_dead_zone) bits |= pad_left;
    if (x > pad_dead_zone) bits |= pad_right;
    if (y < -pad_dead_zone) bits |= pad_up;
    return bits;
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
    p = PadSlot{js, SDL_JoystickInstanceID(js), 0, 0, 0, -1};
#if SDL_VERSION_ATLEAST(2, 24, 0)
    const char* node = SDL_JoystickPath(js);
    if (node && node[0] == '/') p.node_fd = open(node, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
    if (SDL_JoystickNumAxes(js) >= 2) {
        p.axis_x = SDL_JoystickGetAxis(js, 0);
        p.axis_y = SDL_JoystickGetAxis(js, 1);
    }
}

void pad_close(SDL_JoystickID id) {
    for (int i = 0; i < kit.pad_count; i++) {
        if (kit.pads[i].id != id) continue;
        SDL_JoystickClose(kit.pads[i].joystick);
        if (kit.pads[i].node_fd >= 0) close(kit.pads[i].node_fd);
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

// ---- A show of generated presses (autoplay.h) -------------------------------------

// The first press of a show comes this soon after the first frame, or a pace
// after it when the pace is shorter.
constexpr int show_first_press_ms = 100;

struct Show {
    std::vector<int> keys;
    size_t next = 0;      // the next press to play
    int pace_ms = 0;
    int held = 0;         // the generated key held now; 0 for none
    bool stopped = false;  // by the player or a closed window
};

Show show;

bool show_running() { return !show.stopped && show.next < show.keys.size(); }

// Reports each generated press, for measuring how soon the first one comes
// after the first frame (TAMAFURI_REPORT_FIRST_FRAME=1).
void report_generated_press() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(stderr, "tamafuri: generated press %zu of %zu at %lld.%06ld s\n", show.next,
                 show.keys.size(), static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
}

// ---- Events ------------------------------------------------------------------------

void mark_closed() {
    if (kit.closed) return;
    if (show_running()) show.stopped = true;
    kit.closed = true;
    // The window goes at once; it is destroyed by platform_shutdown.
    if (kit.window) SDL_HideWindow(kit.window);
}

// Handles one event. True when it is a new press: a key, a mouse button in
// the window, a joypad button or a stick pushed out of the dead zone.
bool take_event(const SDL_Event& e);

// A press of the player's own during a show stops it, and the window counts
// as closed from then on.
bool handle_event(const SDL_Event& e) {
    const bool pressed = take_event(e);
    if (pressed && show_running()) {
        show.stopped = true;
        mark_closed();
    }
    return pressed;
}

bool take_event(const SDL_Event& e) {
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
            kit.mouse_inside = true;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            kit.mouse_inside = false;
            break;
        default:
            break;
        }
        return false;
    case SDL_KEYDOWN:
        if (kit_take_full_screen_key(e, kit.window)) return false;
        if (e.key.repeat) return false;
        kit.keys[e.key.keysym.scancode] = 1;
        return !key_is_toggle(e.key.keysym.scancode);
    case SDL_KEYUP:
        if (kit_take_full_screen_key(e, kit.window)) return false;
        kit.keys[e.key.keysym.scancode] = 0;
        return false;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button >= 1 && e.button.button <= 32) {
            kit.mouse_buttons |= 1u << (e.button.button - 1);
            kit.mouse_inside = true;
            return true;
        }
        return false;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button >= 1 && e.button.button <= 32)
            kit.mouse_buttons &= ~(1u << (e.button.button - 1));
        return false;
    case SDL_JOYDEVICEADDED:
        pad_open(e.jdevice.which);
        return false;
    case SDL_JOYDEVICEREMOVED:
        pad_close(e.jdevice.which);
        return false;
    case SDL_JOYAXISMOTION: {
        PadSlot* p = pad_find(e.jaxis.which);
        if (!p || e.jaxis.axis > 1) return false;
        uint32_t before = pad_directions(*p);
        (e.jaxis.axis == 0 ? p->axis_x : p->axis_y) = e.jaxis.value;
        return (pad_directions(*p) & ~before) != 0;
    }
    case SDL_JOYBUTTONDOWN: {
        PadSlot* p = pad_find(e.jbutton.which);
        if (!p || e.jbutton.button >= 64) return false;
        p->buttons |= uint64_t{1} << e.jbutton.button;
        return true;
    }
    case SDL_JOYBUTTONUP: {
        PadSlot* p = pad_find(e.jbutton.which);
        if (p && e.jbutton.button < 64) p->buttons &= ~(uint64_t{1} << e.jbutton.button);
        return false;
    }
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

// True for an event that lets something go (or may: a stick moving back).
bool is_release(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYUP:
    case SDL_MOUSEBUTTONUP:
    case SDL_JOYBUTTONUP:
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
        return true;
    default:
        return false;
    }
}

// Handles the events already queued up to the first release.
void take_presses_pressed_together() {
    SDL_PumpEvents();
    SDL_Event e;
    while (!kit.closed && SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
           !is_release(e)) {
        if (SDL_PollEvent(&e) != 1) break;
        handle_event(e);
    }
}

void block_while_inactive() {
    while (!kit.closed && inactive()) wait_event();
}

bool anything_held() {
    for (int s = 0; s < SDL_NUM_SCANCODES; s++)
        if (kit.keys[s] && !key_is_toggle(static_cast<SDL_Scancode>(s))) return true;
    for (int i = 0; i < kit.pad_count; i++)
        if (kit.pads[i].buttons || pad_directions(kit.pads[i])) return true;
    return kit.mouse_buttons != 0 && kit.mouse_inside;
}

// Shift-JIS to UTF-8 for the window caption.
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
    // At least one character in the scale file: fill the screen.
    kit.fill = fill_setting_read("Configuration_data/scale");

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
    caption_utf8(kit.title, caption, sizeof caption);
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
    kit_read_chosen_keys(key_table.of, kit.chosen);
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
    std::memset(kit.keys, 0, sizeof kit.keys);
    kit.mouse_buttons = 0;
    kit.presented = false;
    kit.shown_valid = false;
    kit.ready = true;
    // Without sound the game runs on silently.
    kit_sound_open();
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

int pump_messages() {
    if (!kit.ready || kit.closed) return -1;
    const uint64_t now = SDL_GetTicks64();
    const bool again = now - kit.last_pump_ms <= 1;
    const bool handled = drain_events();
    block_while_inactive();
    // A loop that passes time by calling this over and over (the game's
    // pauses use pump_messages_until, which sleeps) rests a millisecond when
    // there is nothing to handle, rather than spin.
    if (again && !handled && !kit.closed) wait_event(1);
    kit.last_pump_ms = SDL_GetTicks64();
    return kit.closed ? -1 : 0;
}

int pump_messages_until(int32_t t0, int32_t ms) {
    while (elapsed_since(t0) < ms) {
        if (!kit.ready || kit.closed) return -1;
        drain_events();
        block_while_inactive();
        const int32_t left = ms - elapsed_since(t0);
        if (kit.closed || left <= 0) break;
        wait_event_until(SDL_GetTicks64() + static_cast<uint64_t>(left));
    }
    kit.last_pump_ms = SDL_GetTicks64();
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

// ---- Input ----------------------------------------------------------------------------------

int is_key_down(int code) {
    if (code < 0 || code > 255) return 0;
    if (show.held != 0 && show.held == code) return 1;
    SDL_Scancode s = key_table.of[code];
    if (s != SDL_SCANCODE_UNKNOWN && kit.keys[s]) return 1;
    // A key the player chose for this one's job.
    s = kit.chosen[code];
    return s != SDL_SCANCODE_UNKNOWN && kit.keys[s] ? 1 : 0;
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
    uint64_t due = SDL_GetTicks64() +
                   static_cast<uint64_t>(first && show.pace_ms > show_first_press_ms ? show_first_press_ms
                                                                                     : show.pace_ms);
    drain_events();
    while (!kit.closed) {
        if (inactive()) {
            // The show stands still with the game and goes on a pace after
            // the window is back.
            block_while_inactive();
            due = SDL_GetTicks64() + static_cast<uint64_t>(show.pace_ms);
            continue;
        }
        if (SDL_GetTicks64() >= due) break;
        wait_event_until(due);
    }
    if (kit.closed) return -1;
    show.held = show.keys[show.next++];
    if (kit.report_first_frame) report_generated_press();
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
    while (!kit.closed && anything_held()) wait_event();
    // Until something is held. The event of the press ends the wait at once;
    // other presses queued right behind it count too (keys pressed together
    // act together), while the first release and all after it stay queued
    // for later, so even the shortest press is seen held.
    while (!kit.closed && !anything_held()) {
        if (wait_event()) {
            take_presses_pressed_together();
            break;
        }
    }
    return kit.closed ? -1 : 0;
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
