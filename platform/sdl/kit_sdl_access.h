// What the SDL kit does for a player who sets the game up their own way:
// keys of their choice beside the game's own (where the layout puts them), the volumes of the music and
// of the effects, full screen at a key, a window sized for the desktop, the
// icon at every size the desktop asks for, and the window's class that ties
// it to the game's desktop entry. Used by kit_sdl.cpp and kit_sdl_sound.cpp
// only; the game itself knows nothing of it.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/settings.h"

// ---- Chosen keys -------------------------------------------------------------------

// The key that types, in the keyboard layout in use, what the key at s types
// on a US keyboard, for the letters, digits and signs (needs SDL's video
// started); s itself for the other keys, or when the layout has no such key.
SDL_Scancode kit_key_where_typed(SDL_Scancode s);

// ---- The window --------------------------------------------------------------------

// Before SDL_Init: the window's class (X11's WM_CLASS, Wayland's app id) is
// "tamafuri", the name of the game's desktop entry, whichever program opens
// it, unless the environment names another.
void kit_set_window_class();

// The size a window opens at: 640 x 480 times kit_window_factor of the
// desktop's usable area.
void kit_window_size(int* width, int* height);
// The largest whole factor for which the picture takes at most three
// quarters of a desktop's height and fits its width; never below 1.
int kit_window_factor(int desktop_width, int desktop_height);

// The icon of resource `icon` at every size it is made in (16 to 256
// pixels): the 16-pixel picture through SDL, and on X11 all of them in the
// window's _NET_WM_ICON.
void kit_set_window_icons(SDL_Window* window, int icon);

// A key event the kit keeps for itself: F11, or Enter with Alt, switches
// between a window and full screen. True when it was one; the game never
// sees it. No key the game reads changes its meaning: Enter alone still
// confirms.
bool kit_take_full_screen_key(const SDL_Event& e, SDL_Window* window);
