// The one table of the keyboard's keys: the game's number of each key (the
// DirectInput numbering of platform.h), where each kit finds it, and the
// name the launcher's --keys gives it. The desktop kit, the browser kit, the
// page and the launcher all read their keys from here (the launcher and the
// page through lists made from it at build time, tools/make_key_names.cpp).
#pragma once

#include <cstdint>

struct KeyName {
    // The game's number of the key (1..255); 0 for a key the game has no
    // number for.
    uint8_t code;
    // A lock or input-method key: some systems report it held for as long
    // as the lock is on, so it never counts as something held or pressed.
    bool toggle;
    // The key's place as SDL numbers it (SDL_Scancode: the USB usage of the
    // key on the keyboard page, SDL's own numbers above 255 for media keys).
    uint16_t sdl;
    // The name --keys chooses it by; nullptr for a key that cannot be
    // chosen (F11 and Alt switch full screen, the locks, media keys).
    const char* name;
    // KeyboardEvent.code of the key in a browser.
    const char* web;
};

extern const KeyName key_names[];
extern const int key_name_count;

// The row of the key with the game's number code, or nullptr.
const KeyName* key_name_of_code(int code);
// The row of the key --keys calls `name` (lower case), or nullptr.
const KeyName* key_name_of_name(const char* name);
