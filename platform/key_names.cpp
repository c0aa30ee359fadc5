#include "platform/key_names.h"

#include <cstring>

const KeyName key_names[] = {
    {1, 41, "esc", "Escape"},  // ESCAPE
    {2, 30, "1", "Digit1"},  // 1
    {3, 31, "2", "Digit2"},  // 2
    {4, 32, "3", "Digit3"},  // 3
    {5, 33, "4", "Digit4"},  // 4
    {6, 34, "5", "Digit5"},  // 5
    {7, 35, "6", "Digit6"},  // 6
    {8, 36, "7", "Digit7"},  // 7
    {9, 37, "8", "Digit8"},  // 8
    {10, 38, "9", "Digit9"},  // 9
    {11, 39, "0", "Digit0"},  // 0
    {12, 45, "minus", "Minus"},  // MINUS
    {13, 46, "equals", "Equal"},  // EQUALS
    {14, 42, "backspace", "Backspace"},  // BACKSPACE
    {15, 43, "tab", "Tab"},  // TAB
    {16, 20, "q", "KeyQ"},  // Q
    {17, 26, "w", "KeyW"},  // W
    {18, 8, "e", "KeyE"},  // E
    {19, 21, "r", "KeyR"},  // R
    {20, 23, "t", "KeyT"},  // T
    {21, 28, "y", "KeyY"},  // Y
    {22, 24, "u", "KeyU"},  // U
    {23, 12, "i", "KeyI"},  // I
    {24, 18, "o", "KeyO"},  // O
    {25, 19, "p", "KeyP"},  // P
    {26, 47, "lbracket", "BracketLeft"},  // LEFTBRACKET
    {27, 48, "rbracket", "BracketRight"},  // RIGHTBRACKET
    {28, 40, "enter", "Enter"},  // RETURN
    {29, 224, "lctrl", "ControlLeft"},  // LCTRL
    {30, 4, "a", "KeyA"},  // A
    {31, 22, "s", "KeyS"},  // S
    {32, 7, "d", "KeyD"},  // D
    {33, 9, "f", "KeyF"},  // F
    {34, 10, "g", "KeyG"},  // G
    {35, 11, "h", "KeyH"},  // H
    {36, 13, "j", "KeyJ"},  // J
    {37, 14, "k", "KeyK"},  // K
    {38, 15, "l", "KeyL"},  // L
    {39, 51, "semicolon", "Semicolon"},  // SEMICOLON
    {40, 52, "apostrophe", "Quote"},  // APOSTROPHE
    {41, 53, "grave", "Backquote"},  // GRAVE
    {42, 225, "lshift", "ShiftLeft"},  // LSHIFT
    {43, 49, "backslash", "Backslash"},  // BACKSLASH
    {44, 29, "z", "KeyZ"},  // Z
    {45, 27, "x", "KeyX"},  // X
    {46, 6, "c", "KeyC"},  // C
    {47, 25, "v", "KeyV"},  // V
    {48, 5, "b", "KeyB"},  // B
    {49, 17, "n", "KeyN"},  // N
    {50, 16, "m", "KeyM"},  // M
    {51, 54, "comma", "Comma"},  // COMMA
    {52, 55, "period", "Period"},  // PERIOD
    {53, 56, "slash", "Slash"},  // SLASH
    {54, 229, "rshift", "ShiftRight"},  // RSHIFT
    {55, 85, "kpmultiply", "NumpadMultiply"},  // KP_MULTIPLY
    {56, 226, nullptr, "AltLeft"},  // LALT
    {57, 44, "space", "Space"},  // SPACE
    {58, 57, nullptr, "CapsLock", true},  // CAPSLOCK
    {59, 58, "f1", "F1"},  // F1
    {60, 59, "f2", "F2"},  // F2
    {61, 60, "f3", "F3"},  // F3
    {62, 61, "f4", "F4"},  // F4
    {63, 62, "f5", "F5"},  // F5
    {64, 63, "f6", "F6"},  // F6
    {65, 64, "f7", "F7"},  // F7
    {66, 65, "f8", "F8"},  // F8
    {67, 66, "f9", "F9"},  // F9
    {68, 67, "f10", "F10"},  // F10
    {69, 83, nullptr, "NumLock"},  // NUMLOCKCLEAR
    {70, 71, nullptr, "ScrollLock"},  // SCROLLLOCK
    {71, 95, "kp7", "Numpad7"},  // KP_7
    {72, 96, "kp8", "Numpad8"},  // KP_8
    {73, 97, "kp9", "Numpad9"},  // KP_9
    {74, 86, "kpminus", "NumpadSubtract"},  // KP_MINUS
    {75, 92, "kp4", "Numpad4"},  // KP_4
    {76, 93, "kp5", "Numpad5"},  // KP_5
    {77, 94, "kp6", "Numpad6"},  // KP_6
    {78, 87, "kpplus", "NumpadAdd"},  // KP_PLUS
    {79, 89, "kp1", "Numpad1"},  // KP_1
    {80, 90, "kp2", "Numpad2"},  // KP_2
    {81, 91, "kp3", "Numpad3"},  // KP_3
    {82, 98, "kp0", "Numpad0"},  // KP_0
    {83, 99, "kpperiod", "NumpadDecimal"},  // KP_PERIOD
    {86, 100, nullptr, "IntlBackslash"},  // NONUSBACKSLASH
    {87, 68, nullptr, "F11"},  // F11
    {88, 69, "f12", "F12"},  // F12
    {100, 104, nullptr, "F13"},  // F13
    {101, 105, nullptr, "F14"},  // F14
    {102, 106, nullptr, "F15"},  // F15
    {112, 136, nullptr, "KanaMode", true},  // INTERNATIONAL2
    {115, 135, nullptr, "IntlRo"},  // INTERNATIONAL1
    {121, 138, nullptr, "Convert"},  // INTERNATIONAL4
    {123, 139, nullptr, "NonConvert"},  // INTERNATIONAL5
    {125, 137, nullptr, "IntlYen"},  // INTERNATIONAL3
    {141, 103, nullptr, "NumpadEqual"},  // KP_EQUALS
    {148, 148, nullptr, "Lang5", true},  // LANG5
    {153, 258, nullptr, "MediaTrackNext"},  // AUDIONEXT
    {156, 88, "kpenter", "NumpadEnter"},  // KP_ENTER
    {157, 228, "rctrl", "ControlRight"},  // RCTRL
    {160, 127, nullptr, "AudioVolumeMute"},  // MUTE
    {161, 266, nullptr, "LaunchApp2"},  // CALCULATOR
    {162, 261, nullptr, "MediaPlayPause"},  // AUDIOPLAY
    {164, 260, nullptr, "MediaStop"},  // AUDIOSTOP
    {174, 129, nullptr, "AudioVolumeDown"},  // VOLUMEDOWN
    {176, 128, nullptr, "AudioVolumeUp"},  // VOLUMEUP
    {178, 269, nullptr, "BrowserHome"},  // AC_HOME
    {179, 133, nullptr, "NumpadComma"},  // KP_COMMA
    {181, 84, "kpdivide", "NumpadDivide"},  // KP_DIVIDE
    {183, 70, nullptr, "PrintScreen"},  // PRINTSCREEN
    {184, 230, nullptr, "AltRight"},  // RALT
    {197, 72, nullptr, "Pause"},  // PAUSE
    {199, 74, "home", "Home"},  // HOME
    {200, 82, "up", "ArrowUp"},  // UP
    {201, 75, "pageup", "PageUp"},  // PAGEUP
    {203, 80, "left", "ArrowLeft"},  // LEFT
    {205, 79, "right", "ArrowRight"},  // RIGHT
    {207, 77, "end", "End"},  // END
    {208, 81, "down", "ArrowDown"},  // DOWN
    {209, 78, "pagedown", "PageDown"},  // PAGEDOWN
    {210, 73, "insert", "Insert"},  // INSERT
    {211, 76, "delete", "Delete"},  // DELETE
    {219, 227, nullptr, "MetaLeft"},  // LGUI
    {220, 231, nullptr, "MetaRight"},  // RGUI
    {221, 101, nullptr, "ContextMenu"},  // APPLICATION
    {222, 102, nullptr, "Power"},  // POWER
    {223, 282, nullptr, "Sleep"},  // SLEEP
    {0, 144, nullptr, "Lang1", true},  // LANG1
    {0, 145, nullptr, "Lang2", true},  // LANG2
    {0, 146, nullptr, "Lang3", true},  // LANG3
    {0, 147, nullptr, "Lang4", true},  // LANG4
};

const int key_name_count = static_cast<int>(sizeof key_names / sizeof key_names[0]);

const KeyName* key_name_of_code(int code) {
    if (code <= 0 || code > 255) return nullptr;
    for (const KeyName& k : key_names)
        if (k.code == code) return &k;
    return nullptr;
}

const KeyName* key_name_of_name(const char* name) {
    if (name == nullptr) return nullptr;
    for (const KeyName& k : key_names)
        if (k.name != nullptr && std::strcmp(k.name, name) == 0) return &k;
    return nullptr;
}
