/*
 * Holds the table that ties each key's game number to its SDL scancode, its option name and its
 * browser code, plus two lookups over it. Both lookups scan the rows from the top and return a
 * pointer to the first match, or nullptr. The rows are constant and live as long as the program,
 * so callers may keep such a pointer and must not free it. No state changes here, so calls need no
 * set-up and no particular order.
 */
#include "platform/key_names.h"

#include <cstring>

// Each row is filled by position, in the field order of KeyName: code, toggle, sdl, name, web. The
// rows with a game number stand in ascending order and the four with code 0 come last. The lookups
// don't depend on that order, but they stop at the first match, so a repeated code or name would
// hide the later row. Extended keys carry the plain key's number plus 128: Enter is 28 and the
// keypad's Enter 28 + 128 = 156. Some sdl values pass 255, such as 258, so that column needs more
// than a byte. A name may be nullptr, while web is set in every row.
const KeyName key_names[] = {
    {1, false, 41, "esc", "Escape"},  // ESCAPE
    {2, false, 30, "1", "Digit1"},  // 1
    {3, false, 31, "2", "Digit2"},  // 2
    {4, false, 32, "3", "Digit3"},  // 3
    {5, false, 33, "4", "Digit4"},  // 4
    {6, false, 34, "5", "Digit5"},  // 5
    {7, false, 35, "6", "Digit6"},  // 6
    {8, false, 36, "7", "Digit7"},  // 7
    {9, false, 37, "8", "Digit8"},  // 8
    {10, false, 38, "9", "Digit9"},  // 9
    {11, false, 39, "0", "Digit0"},  // 0
    {12, false, 45, "minus", "Minus"},  // MINUS
    {13, false, 46, "equals", "Equal"},  // EQUALS
    {14, false, 42, "backspace", "Backspace"},  // BACKSPACE
    {15, false, 43, "tab", "Tab"},  // TAB
    {16, false, 20, "q", "KeyQ"},  // Q
    {17, false, 26, "w", "KeyW"},  // W
    {18, false, 8, "e", "KeyE"},  // E
    {19, false, 21, "r", "KeyR"},  // R
    {20, false, 23, "t", "KeyT"},  // T
    {21, false, 28, "y", "KeyY"},  // Y
    {22, false, 24, "u", "KeyU"},  // U
    {23, false, 12, "i", "KeyI"},  // I
    {24, false, 18, "o", "KeyO"},  // O
    {25, false, 19, "p", "KeyP"},  // P
    {26, false, 47, "lbracket", "BracketLeft"},  // LEFTBRACKET
    {27, false, 48, "rbracket", "BracketRight"},  // RIGHTBRACKET
    {28, false, 40, "enter", "Enter"},  // RETURN
    {29, false, 224, "lctrl", "ControlLeft"},  // LCTRL
    {30, false, 4, "a", "KeyA"},  // A
    {31, false, 22, "s", "KeyS"},  // S
    {32, false, 7, "d", "KeyD"},  // D
    {33, false, 9, "f", "KeyF"},  // F
    {34, false, 10, "g", "KeyG"},  // G
    {35, false, 11, "h", "KeyH"},  // H
    {36, false, 13, "j", "KeyJ"},  // J
    {37, false, 14, "k", "KeyK"},  // K
    {38, false, 15, "l", "KeyL"},  // L
    {39, false, 51, "semicolon", "Semicolon"},  // SEMICOLON
    {40, false, 52, "apostrophe", "Quote"},  // APOSTROPHE
    {41, false, 53, "grave", "Backquote"},  // GRAVE
    {42, false, 225, "lshift", "ShiftLeft"},  // LSHIFT
    {43, false, 49, "backslash", "Backslash"},  // BACKSLASH
    {44, false, 29, "z", "KeyZ"},  // Z
    {45, false, 27, "x", "KeyX"},  // X
    {46, false, 6, "c", "KeyC"},  // C
    {47, false, 25, "v", "KeyV"},  // V
    {48, false, 5, "b", "KeyB"},  // B
    {49, false, 17, "n", "KeyN"},  // N
    {50, false, 16, "m", "KeyM"},  // M
    {51, false, 54, "comma", "Comma"},  // COMMA
    {52, false, 55, "period", "Period"},  // PERIOD
    {53, false, 56, "slash", "Slash"},  // SLASH
    {54, false, 229, "rshift", "ShiftRight"},  // RSHIFT
    {55, false, 85, "kpmultiply", "NumpadMultiply"},  // KP_MULTIPLY
    {56, false, 226, nullptr, "AltLeft"},  // LALT
    {57, false, 44, "space", "Space"},  // SPACE
    {58, true, 57, nullptr, "CapsLock"},  // CAPSLOCK
    {59, false, 58, "f1", "F1"},  // F1
    {60, false, 59, "f2", "F2"},  // F2
    {61, false, 60, "f3", "F3"},  // F3
    {62, false, 61, "f4", "F4"},  // F4
    {63, false, 62, "f5", "F5"},  // F5
    {64, false, 63, "f6", "F6"},  // F6
    {65, false, 64, "f7", "F7"},  // F7
    {66, false, 65, "f8", "F8"},  // F8
    {67, false, 66, "f9", "F9"},  // F9
    {68, false, 67, "f10", "F10"},  // F10
    {69, false, 83, nullptr, "NumLock"},  // NUMLOCKCLEAR
    {70, false, 71, nullptr, "ScrollLock"},  // SCROLLLOCK
    {71, false, 95, "kp7", "Numpad7"},  // KP_7
    {72, false, 96, "kp8", "Numpad8"},  // KP_8
    {73, false, 97, "kp9", "Numpad9"},  // KP_9
    {74, false, 86, "kpminus", "NumpadSubtract"},  // KP_MINUS
    {75, false, 92, "kp4", "Numpad4"},  // KP_4
    {76, false, 93, "kp5", "Numpad5"},  // KP_5
    {77, false, 94, "kp6", "Numpad6"},  // KP_6
    {78, false, 87, "kpplus", "NumpadAdd"},  // KP_PLUS
    {79, false, 89, "kp1", "Numpad1"},  // KP_1
    {80, false, 90, "kp2", "Numpad2"},  // KP_2
    {81, false, 91, "kp3", "Numpad3"},  // KP_3
    {82, false, 98, "kp0", "Numpad0"},  // KP_0
    {83, false, 99, "kpperiod", "NumpadDecimal"},  // KP_PERIOD
    {86, false, 100, nullptr, "IntlBackslash"},  // NONUSBACKSLASH
    {87, false, 68, nullptr, "F11"},  // F11
    {88, false, 69, "f12", "F12"},  // F12
    {100, false, 104, nullptr, "F13"},  // F13
    {101, false, 105, nullptr, "F14"},  // F14
    {102, false, 106, nullptr, "F15"},  // F15
    {112, true, 136, nullptr, "KanaMode"},  // INTERNATIONAL2
    {115, false, 135, nullptr, "IntlRo"},  // INTERNATIONAL1
    {121, false, 138, nullptr, "Convert"},  // INTERNATIONAL4
    {123, false, 139, nullptr, "NonConvert"},  // INTERNATIONAL5
    {125, false, 137, nullptr, "IntlYen"},  // INTERNATIONAL3
    {141, false, 103, nullptr, "NumpadEqual"},  // KP_EQUALS
    {148, true, 148, nullptr, "Lang5"},  // LANG5
    {153, false, 258, nullptr, "MediaTrackNext"},  // AUDIONEXT
    {156, false, 88, "kpenter", "NumpadEnter"},  // KP_ENTER
    {157, false, 228, "rctrl", "ControlRight"},  // RCTRL
    {160, false, 127, nullptr, "AudioVolumeMute"},  // MUTE
    {161, false, 266, nullptr, "LaunchApp2"},  // CALCULATOR
    {162, false, 261, nullptr, "MediaPlayPause"},  // AUDIOPLAY
    {164, false, 260, nullptr, "MediaStop"},  // AUDIOSTOP
    {174, false, 129, nullptr, "AudioVolumeDown"},  // VOLUMEDOWN
    {176, false, 128, nullptr, "AudioVolumeUp"},  // VOLUMEUP
    {178, false, 269, nullptr, "BrowserHome"},  // AC_HOME
    {179, false, 133, nullptr, "NumpadComma"},  // KP_COMMA
    {181, false, 84, "kpdivide", "NumpadDivide"},  // KP_DIVIDE
    {183, false, 70, nullptr, "PrintScreen"},  // PRINTSCREEN
    {184, false, 230, nullptr, "AltRight"},  // RALT
    {197, false, 72, nullptr, "Pause"},  // PAUSE
    {199, false, 74, "home", "Home"},  // HOME
    {200, false, 82, "up", "ArrowUp"},  // UP
    {201, false, 75, "pageup", "PageUp"},  // PAGEUP
    {203, false, 80, "left", "ArrowLeft"},  // LEFT
    {205, false, 79, "right", "ArrowRight"},  // RIGHT
    {207, false, 77, "end", "End"},  // END
    {208, false, 81, "down", "ArrowDown"},  // DOWN
    {209, false, 78, "pagedown", "PageDown"},  // PAGEDOWN
    {210, false, 73, "insert", "Insert"},  // INSERT
    {211, false, 76, "delete", "Delete"},  // DELETE
    {219, false, 227, nullptr, "MetaLeft"},  // LGUI
    {220, false, 231, nullptr, "MetaRight"},  // RGUI
    {221, false, 101, nullptr, "ContextMenu"},  // APPLICATION
    {222, false, 102, nullptr, "Power"},  // POWER
    {223, false, 282, nullptr, "Sleep"},  // SLEEP
    {0, true, 144, nullptr, "Lang1"},  // LANG1
    {0, true, 145, nullptr, "Lang2"},  // LANG2
    {0, true, 146, nullptr, "Lang3"},  // LANG3
    {0, true, 147, nullptr, "Lang4"},  // LANG4
};

// Counted from the array itself, so adding a row needs no second edit. Files that see only the
// extern declaration have an array of unknown size and cannot apply sizeof to it; they need this
// count to walk the table.
const int key_name_count = static_cast<int>(sizeof key_names / sizeof key_names[0]);

const KeyName* key_name_of_code(int code) {
    // Zero has to be turned away here: the rows without a game number store 0, so a search for it
    // would return the Lang1 row. Numbers below 0 or above 255 could match no row, as code is a
    // single byte, and skip the scan.
    if (code <= 0 || code > 255) return nullptr;
    for (const KeyName& k : key_names)
        if (k.code == code) return &k;
    // Reached by numbers in range that no row uses, for example 84, which falls in the gap between
    // 83 and 86.
    return nullptr;
}

// The whole name must match, case included: "esc" finds the row with code 1, "Esc" finds nothing.
// A digit is a name here, not a code, so "1" gives the row with code 2.
const KeyName* key_name_of_name(const char* name) {
    // strcmp must not be given a null pointer, so a missing name counts as not found.
    if (name == nullptr) return nullptr;
    // Rows without a name are passed over before strcmp could read through their null pointer.
    // Such keys can be found by code only, if they have one.
    for (const KeyName& k : key_names)
        if (k.name != nullptr && std::strcmp(k.name, name) == 0) return &k;
    // Names of keys that cannot be chosen end here too: "f12" has a row, but "f11" gives nullptr
    // because the F11 row has no name.
    return nullptr;
}
