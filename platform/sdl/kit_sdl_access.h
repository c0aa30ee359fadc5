// What the SDL kit does for a player who sets the game up their own way:
// keys of their choice beside the game's own, the volumes of the music and
// of the effects, full screen at a key, a window sized for the desktop, the
// icon at every size the desktop asks for, and the window's class that ties
// it to the game's desktop entry. Used by kit_sdl.cpp and kit_sdl_sound.cpp
// only; the game itself knows nothing of it.
#pragma once

#include <SDL.h>

#include <cstdint>

// ---- Settings files ----------------------------------------------------------------

// The characters of a settings file counted as the game counts them
// (carriage returns skipped, a byte 26 ends the file), up to max_chars and
// no more than 4096 bytes past them; -1 when it is no plain file that can be
// read.
int kit_setting_chars(const char* path, int max_chars);

// A volume in per cent from its file: the characters it holds, at most 100;
// 100 when there is no file, so that a game folder without one sounds as it
// always did.
int kit_volume_setting(const char* path);

// The files of the chosen keys, one per game key, each holding as many
// characters as the chosen key's number (the game's key numbering): up,
// down, left, right, confirm (Enter), cancel (Esc).
constexpr int chosen_key_jobs = 6;
extern const char* const chosen_key_files[chosen_key_jobs];
extern const int chosen_key_game_codes[chosen_key_jobs];

// Reads the chosen keys into chosen[game code]: the SDL key that does that
// game key's job too, SDL_SCANCODE_UNKNOWN for none. `scancode_of` turns the
// game's key numbers into SDL's. A letter, digit or sign is the key that
// types it in the keyboard layout in use (needs SDL's video started). A key
// is not taken when it is one of the game's own six keys, F11 or Alt (they
// switch full screen), Caps Lock or another lock, or when two jobs name it.
void kit_read_chosen_keys(const SDL_Scancode scancode_of[256], SDL_Scancode chosen[256]);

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
