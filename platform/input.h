// The input every kit shares. A kit only delivers what happens, as raw
// events in one form for all kits (a key going down or up by its number, a
// joypad's buttons and stick, the mouse); this code keeps what is held and
// answers is_key_down, read_pad_state and wait_for_key (platform.h) from it:
// the keys the player chose beside the game's own, the stick's dead zone,
// keys pressed together, and the show of generated presses (autoplay.h).
//
// Events are taken one at a time, and wait_for_key stops taking them at the
// press it was waiting for (and the presses queued right behind it), so the
// release stays queued and even the shortest tap is still seen as held by
// the is_key_down / read_pad_state calls that follow.
#pragma once

#include <cstdint>

#include "platform/settings.h"

// Keys are numbered as platform.h numbers them (1..255); a key without a
// number there gets one of the kit's own from 256 up.
constexpr int input_key_count = 1024;
constexpr int input_max_pads = 8;
// A stick direction counts beyond 35 % of the travel (on -1000..1000).
constexpr int input_pad_dead_zone = 349;

enum InputKind : int32_t {
    InputNone = 0,
    InputKeyDown = 1,      // a: key number
    InputKeyUp = 2,        // a: key number
    InputMouseDown = 3,    // a: button (0..31); the pointer is inside then
    InputMouseUp = 4,      // a: button
    InputMouseInside = 5,  // a: 1 inside the window, 0 outside
    InputPadAdded = 6,     // a: the pad's id
    InputPadRemoved = 7,   // a: the pad's id
    InputPadButton = 8,    // a: id, b: button (0..63), c: 1 down, 0 up
    InputPadAxes = 9,      // a: id, b: x, c: y (-1000..1000)
    InputFocusLost = 10,   // every key and button lets go
    InputPadAxis = 11,     // a: id, b: axis (0 x, 1 y), c: its value (-1000..1000)
    InputPadHat = 12,      // a hat moved: no direction, but it may let go
    InputOther = 13,       // something of the kit's own: the window, the sound
};

struct InputEvent {
    int32_t kind, a, b, c;
};

// ---- For the kits --------------------------------------------------------------------

// Nothing held, no pad, the pointer outside; the chosen keys and the show stay.
void input_reset();

// Takes the chosen keys of KitSettings. A key does not take its job when it
// is one of the game's own six keys, F11 or Alt (they switch full screen),
// Caps Lock or another lock or input-method key, or when two jobs name it.
// `where_typed` (nullptr: the key itself) gives the key that types, in the
// keyboard layout in use, what the key with that number types on a US
// keyboard, for the keys named by what they type; where the layout puts it
// on one of the game's own keys, it stays theirs.
void input_choose_keys(const int chosen_keys[chosen_key_jobs], int (*where_typed)(int code));

// Applies one event. True when it is a new press: a key, a mouse button, a
// joypad button or a stick pushed out of the dead zone. A new press of the
// player's own while a show runs stops the show, lets everything go and
// closes the window (kit_close): the game unwinds as after a close.
bool input_handle(const InputEvent& e);
// The same without the show: for a kit's own bookkeeping (a pad's stick as
// it stands when the pad is found).
bool input_take(const InputEvent& e);

// Whether the event lets something go, or may: a stick or hat moving back.
bool input_is_release(const InputEvent& e);

bool input_anything_held();

// pump_messages for a kit on a real clock: handles what is there and stands
// still while the window is inactive. A loop that passes time by calling it
// over and over rests a millisecond when there is nothing to handle, rather
// than spin. -1 once the window has been closed.
int input_pump_messages();
// A kit's own wait has just handled the window's messages, as
// input_pump_messages does.
void input_pumped();

// The window has been closed: a show still running stops for good.
void input_closed();


// ---- What each kit provides to the shared input -------------------------------------------

// The window is open (platform_init done, not closed).
bool kit_is_open();
// Closes the window for good, as a player's close would.
void kit_close();
// The kit's millisecond clock.
int64_t kit_clock_ms();
// Handles every event that is there now; true when there was one.
bool kit_take_events();
// Sleeps until an event comes or the clock reaches `due` (-1: no limit; the
// kit may then wake now and again), and handles the first event. True when
// it was a new press.
bool kit_wait_event(int64_t due);
// The next event waiting, as input_handle would see it, without taking it;
// false when none is there yet.
bool kit_peek_event(InputEvent* e);
// Takes and handles the event kit_peek_event saw.
void kit_take_peeked_event();
// While minimised, hidden or in the background the game stands still.
bool kit_inactive();
void kit_block_while_inactive();
// wait_for_key is waiting for a press (true) or has one (false).
void kit_awaiting_press(bool waiting);
// The played-th generated press of a show of `total`, of `key`, has just
// been played.
void kit_press_generated(int played, int total, int key);
