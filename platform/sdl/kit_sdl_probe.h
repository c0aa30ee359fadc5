// What the SDL kit counts of its own work, for its tests and measurements:
// how often the game's thread went to sleep in the kit's waits, and how much
// of the window the frames sent. Only kit_sdl provides these; the game never
// reads them.
#pragma once

#include <cstdint>

struct SDL_Window;

struct SdlKitCounts {
    uint64_t sleeps;            // times a wait went to sleep (and so woke again)
    uint64_t updates;           // updates of the window that sent something
    uint64_t full_updates;      // of those, the whole window: bars and picture
    uint64_t pixels_sent;       // window pixels sent by all updates
    uint64_t last_pixels_sent;  // by the last present that was asked for (0: nothing changed)
};

SdlKitCounts sdl_kit_counts();

// The game's window, or nullptr before platform_init and after shut-down.
SDL_Window* sdl_kit_window();
