// A show of generated key presses, played through the kit's own input path
// so that a screen sees them exactly as it sees the player's: one press per
// wait_for_key, held (for is_key_down) until the next wait_for_key.
//
// The generated presses are kept apart from the player's: they have a held
// state of their own and never enter the player's key table. While presses
// remain, every wait_for_key first lets the last one go, then waits the pace
// for the player; when the player presses anything (a key, a mouse button, a
// joypad button or stick) or closes the window, the show stops at once, no
// further press is ever played and the window counts as closed from then on,
// so the game unwinds as after a close. Otherwise the next press is played.
// The first press comes a short moment after the first frame rather than a
// whole pace. Once every press has been played the kit behaves as usual.
#pragma once

// Starts a show of `count` key presses (the key codes of platform.h, one key
// per press), `pace_ms` apart. The codes are copied. Call it before the
// screen that is to be played; a second call replaces the show.
void autoplay_start(const int* keys, int count, int pace_ms);
// True once the player's press or a closed window has stopped the show
// before its last press.
bool autoplay_interrupted();
// The generated presses played so far.
int autoplay_played();
