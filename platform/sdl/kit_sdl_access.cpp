/*
 * Maps keys from their US places to the layout in use, picks the window's opening size, installs
 * its icons and handles the switch to and from full screen. The functions keep no state of their
 * own: each asks SDL for the layout, display or window flags when called. The sizing code serves
 * twice, for the opening window and again on leaving full screen. Icons go in two passes, a small
 * one through SDL and then the whole set straight to the X server.
 */
#include "platform/sdl/kit_sdl_access.h"

#include <SDL_syswm.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/icon_pictures.h"
#include "platform/platform.h"

// ---- Chosen keys -------------------------------------------------------------------

namespace {

// What the key at this place types on a US keyboard, for the keys named by
// what they type; 0 for the others.
SDL_Keycode us_keycode(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return SDLK_a + (s - SDL_SCANCODE_A);
    // Scancodes run 1 to 9 and then 0, while keycodes put 0 before 1, so 0 needs its own case
    // below.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return SDLK_1 + (s - SDL_SCANCODE_1);
    switch (s) {
    case SDL_SCANCODE_0: return SDLK_0;
    case SDL_SCANCODE_MINUS: return SDLK_MINUS;
    case SDL_SCANCODE_EQUALS: return SDLK_EQUALS;
    case SDL_SCANCODE_LEFTBRACKET: return SDLK_LEFTBRACKET;
    case SDL_SCANCODE_RIGHTBRACKET: return SDLK_RIGHTBRACKET;
    case SDL_SCANCODE_BACKSLASH: return SDLK_BACKSLASH;
    case SDL_SCANCODE_SEMICOLON: return SDLK_SEMICOLON;
    case SDL_SCANCODE_APOSTROPHE: return SDLK_QUOTE;
    case SDL_SCANCODE_GRAVE: return SDLK_BACKQUOTE;
    case SDL_SCANCODE_COMMA: return SDLK_COMMA;
    case SDL_SCANCODE_PERIOD: return SDLK_PERIOD;
    case SDL_SCANCODE_SLASH: return SDLK_SLASH;
    default: return 0;
    }
}

}  // namespace

SDL_Scancode kit_key_where_typed(SDL_Scancode s) {
    if (const SDL_Keycode typed = us_keycode(s)) {
        // On a German layout the place of US Y types z, so SDL_SCANCODE_Y gives SDLK_y here, which
        // is found at SDL_SCANCODE_Z.
        const SDL_Scancode here = SDL_GetScancodeFromKey(typed);
        if (here != SDL_SCANCODE_UNKNOWN) return here;
    }
    return s;
}

// ---- The window --------------------------------------------------------------------

void kit_set_window_class() {
    setenv("SDL_VIDEO_X11_WMCLASS", "tamafuri", 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "tamafuri", 0);
}

int kit_window_factor(int desktop_width, int desktop_height) {
    int k = 1;
    // Tests the next factor before taking it. For 2560 x 1440, factor 2 passes (480 * 2 * 4 = 3840
    // <= 4320) and factor 3 fails (5760), so the result is 2. A desktop of 0 x 0 gives 1.
    while (static_cast<int64_t>(screen_height) * (k + 1) * 4 <= static_cast<int64_t>(desktop_height) * 3 &&
           static_cast<int64_t>(screen_width) * (k + 1) <= desktop_width)
        k++;
    return k;
}

void kit_window_size(int* width, int* height) {
    SDL_Rect usable;
    SDL_DisplayMode desktop;
    int w = 0, h = 0;
    // The usable bounds leave out panels and docks; the full desktop mode is the fallback. If both
    // calls fail, w and h stay 0 and the window opens at factor 1.
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        w = usable.w, h = usable.h;
    } else if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        w = desktop.w, h = desktop.h;
    }
    const int k = kit_window_factor(w, h);
    *width = screen_width * k;
    *height = screen_height * k;
}

namespace {

// The longs of _NET_WM_ICON for every picture: its width, its height, then
// its ARGB pixels row by row. `out` holds icon_longs() of them.
size_t icon_longs() {
    size_t n = 0;
    for (uint32_t i = 0; i < icon_picture_count; i++) n += 2 + size_t{icon_pictures[i].size} * icon_pictures[i].size;
    return n;
}
// Must write exactly the number of longs icon_longs() counts, since the mapping is sized by it.
void fill_icon_longs(long* out) {
    for (uint32_t i = 0; i < icon_picture_count; i++) {
        const IconPicture& p = icon_pictures[i];
        *out++ = static_cast<long>(p.size);
        *out++ = static_cast<long>(p.size);
        // The end bounds both loops: runs that are too long are cut here, and runs that are too
        // short are filled up with transparent pixels, so the next picture's width always lands in
        // its place.
        long* end = out + size_t{p.size} * p.size;
        for (uint32_t r = 0; r < p.run_count && out < end; r++) {
            // Each run is a pair, a repeat count and then an ARGB colour, so first_run counts
            // pairs and is doubled.
            const uint32_t* run = icon_picture_runs + 2 * (p.first_run + r);
            for (uint32_t k = 0; k < run[0] && out < end; k++) *out++ = static_cast<long>(run[1]);
        }
        while (out < end) *out++ = 0;
    }
}

// All the pictures in the window's _NET_WM_ICON, through the X library SDL
// has loaded already. The 0.7 MiB they take as longs are mapped for the
// moment and given back at once, so that they neither stay resident nor
// move the allocator's threshold for mapping large blocks.
void set_x11_icons(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo wm;
    // SDL reads this version to know which layout of the struct the caller has, so it is set
    // before the query.
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11 || !wm.info.x11.display) return;
    void* lib = SDL_LoadObject("libX11.so.6");
    if (!lib) return;
    using InternAtom = unsigned long (*)(Display*, const char*, int);
    using ChangeProperty = int (*)(Display*, unsigned long, unsigned long, unsigned long, int, int,
                                   const unsigned char*, int);
    using Flush = int (*)(Display*);
    auto intern = reinterpret_cast<InternAtom>(SDL_LoadFunction(lib, "XInternAtom"));
    auto change = reinterpret_cast<ChangeProperty>(SDL_LoadFunction(lib, "XChangeProperty"));
    auto flush = reinterpret_cast<Flush>(SDL_LoadFunction(lib, "XFlush"));
    const size_t longs = icon_longs();
    // A missing function and a failed mapping both end as MAP_FAILED, and both still reach the
    // unload below.
    void* data = intern && change && flush ? mmap(nullptr, longs * sizeof(long), PROT_READ | PROT_WRITE,
                                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                           : MAP_FAILED;
    if (data != MAP_FAILED) {
        fill_icon_longs(static_cast<long*>(data));
        const unsigned long icon_atom = intern(wm.info.x11.display, "_NET_WM_ICON", 0);
        const unsigned long cardinal = 6;  // XA_CARDINAL
        // With format 32 Xlib reads an array of C longs, even where a long has 64 bits, and the
        // last argument counts elements, not bytes.
        change(wm.info.x11.display, wm.info.x11.window, icon_atom, cardinal, 32, 0 /* PropModeReplace */,
               static_cast<const unsigned char*>(data), static_cast<int>(longs));
        flush(wm.info.x11.display);
        // XChangeProperty has taken its copy of the data by the time it returns, so the mapping
        // can go.
        munmap(data, longs * sizeof(long));
    }
    SDL_UnloadObject(lib);
#else
    (void)window;
#endif
}

}  // namespace

void kit_set_window_icons(SDL_Window* window, int icon) {
    uint32_t px[256];
    if (icon_resource_pixels(icon, px) != 0) return;
    // The surface borrows px rather than copying it; freeing the surface leaves the array alone.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px, 16, 16, 32, 16 * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    SDL_SetWindowIcon(window, s);
    SDL_FreeSurface(s);
    // Comes after SDL_SetWindowIcon, which on X11 writes the same property; in the other order the
    // single small picture would replace the full set.
    set_x11_icons(window);
}

bool kit_take_full_screen_key(const SDL_Event& e, SDL_Window* window) {
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return false;
    const SDL_Scancode s = e.key.keysym.scancode;
    const bool f11 = s == SDL_SCANCODE_F11;
    const bool alt_enter = s == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT) != 0;
    if (!f11 && !alt_enter) return false;
    // If Alt joins while Enter is already held, the game saw the press and must see the release
    // too.
    if (e.type == SDL_KEYUP) return f11;  // Enter's release still lets Enter go
    // Auto-repeat is swallowed without acting, or holding the key would flip the mode back and
    // forth.
    if (e.key.repeat || !window) return true;
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains this bit, so the test covers both kinds of full
    // screen.
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (full) {
        SDL_SetWindowFullscreen(window, 0);
        // SDL does not change the resizable state of a full-screen window, so this follows the
        // switch.
        SDL_SetWindowResizable(window, SDL_TRUE);
        SDL_SetWindowMinimumSize(window, screen_width, screen_height);
        // A game that started full screen had no window size of its own.
        int w = 0, h = 0, want_w = 0, want_h = 0;
        SDL_GetWindowSize(window, &w, &h);
        kit_window_size(&want_w, &want_h);
        // Only shrinks: with a wanted size of 1280 x 960, a window of 2560 x 1440 is cut down and
        // centred, while one of 800 x 600 stays as it is.
        if (w > want_w || h > want_h) {
            SDL_SetWindowSize(window, want_w, want_h);
            SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
        SDL_ShowCursor(SDL_ENABLE);
    } else {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowCursor(SDL_DISABLE);
    }
    return true;
}
