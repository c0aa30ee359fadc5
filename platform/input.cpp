#include "platform/input.h"

#include <climits>
#include <cstring>
#include <vector>

#include "platform/autoplay.h"
#include "platform/key_names.h"
#include "platform/platform.h"

namespace {

struct Pad {
    int id;
    int x, y;  // -1000..1000
    uint64_t buttons;  // button b held: bit b
};

struct Input {
    uint8_t keys[input_key_count];
    // The key that does a game key's job too, by the game key's number; 0
    // for none.
    int chosen[256];
    uint32_t mouse_buttons;
    bool mouse_inside;
    Pad pads[input_max_pads];
    int pad_count;
};

Input input;

// ---- A show of generated presses (autoplay.h) -------------------------------------

// The first press of a show comes this soon after the first frame, or a pace
// after it when the pace is shorter.
constexpr int show_first_press_ms = 100;

struct Show {
    std::vector<int> keys;
    size_t next = 0;       // the next press to play
    int pace_ms = 0;
    int held = 0;          // the generated key held now; 0 for none
    bool stopped = false;  // by the player or a closed window
};

Show show;

bool show_running() { return !show.stopped && show.next < show.keys.size(); }

// ---- Joypads ----------------------------------------------------------------------

uint32_t pad_directions(const Pad& p) {
    uint32_t bits = 0;
    if (p.y > input_pad_dead_zone) bits |= pad_down;
    if (p.x < -input_pad_dead_zone) bits |= pad_left;
    if (p.x > input_pad_dead_zone) bits |= pad_right;
    if (p.y < -input_pad_dead_zone) bits |= pad_up;
    return bits;
}

Pad* pad_find(int id) {
    for (int i = 0; i < input.pad_count; i++)
        if (input.pads[i].id == id) return &input.pads[i];
    return nullptr;
}

void pad_remove(int id) {
    for (int i = 0; i < input.pad_count; i++) {
        if (input.pads[i].id != id) continue;
        for (int j = i + 1; j < input.pad_count; j++) input.pads[j - 1] = input.pads[j];
        input.pad_count--;
        return;
    }
}

int clamp_axis(int v) { return v < -1000 ? -1000 : v > 1000 ? 1000 : v; }

// Sets a pad's stick; true when a direction is newly pushed.
bool pad_move(Pad* p, int x, int y) {
    if (!p) return false;
    const uint32_t before = pad_directions(*p);
    p->x = clamp_axis(x);
    p->y = clamp_axis(y);
    return (pad_directions(*p) & ~before) != 0;
}

void release_everything() {
    std::memset(input.keys, 0, sizeof input.keys);
    input.mouse_buttons = 0;
    for (int i = 0; i < input.pad_count; i++) input.pads[i].buttons = 0;
}

// ---- Chosen keys ----------------------------------------------------------------

// Keys no job can take: the game's own six, Alt and F11 (full screen), and
// the locks and input-method keys, which report as held on some systems.
bool reserved_key(int code) {
    for (int own : chosen_key_game_codes)
        if (code == own) return true;
    switch (code) {
    case 56: case 184:  // Alt
    case 87:            // F11
    case 58: case 69: case 70:  // Caps Lock, Num Lock, Scroll Lock
    case 112: case 121: case 123: case 148:  // Kana, Convert, No convert, input method keys
        return true;
    default:
        return false;
    }
}

}  // namespace

void input_reset() {
    int chosen[256];
    std::memcpy(chosen, input.chosen, sizeof chosen);
    input = Input{};
    std::memcpy(input.chosen, chosen, sizeof chosen);
}

// Once at start: kept small rather than fast.
[[gnu::cold]] void input_choose_keys(const int chosen_keys[chosen_key_jobs], int (*where_typed)(int code)) {
    std::memset(input.chosen, 0, sizeof input.chosen);
    int key[chosen_key_jobs];
    for (int j = 0; j < chosen_key_jobs; j++) {
        key[j] = 0;
        int code = chosen_keys[j];
        if (code <= 0 || code > 255 || reserved_key(code) || key_name_of_code(code) == nullptr) continue;
        if (where_typed) code = where_typed(code);
        if (code <= 0 || code >= input_key_count) continue;
        bool own = false;
        for (int game_code : chosen_key_game_codes) own = own || game_code == code;
        if (!own) key[j] = code;
    }
    for (int j = 0; j < chosen_key_jobs; j++) {
        bool twice = false;
        for (int k = 0; k < chosen_key_jobs; k++) twice = twice || (k != j && key[k] == key[j]);
        if (key[j] != 0 && !twice) input.chosen[chosen_key_game_codes[j]] = key[j];
    }
}

// Kept apart from input_handle, which every kit calls for every event.
[[gnu::noinline]] bool input_take(const InputEvent& e) {
    switch (e.kind) {
    case InputKeyDown:
        if (e.a < 0 || e.a >= input_key_count) return false;
        input.keys[e.a] = 1;
        return true;
    case InputKeyUp:
        if (e.a >= 0 && e.a < input_key_count) input.keys[e.a] = 0;
        return false;
    case InputMouseDown:
        if (e.a < 0 || e.a > 31) return false;
        input.mouse_buttons |= 1u << e.a;
        input.mouse_inside = true;
        return true;
    case InputMouseUp:
        if (e.a >= 0 && e.a <= 31) input.mouse_buttons &= ~(1u << e.a);
        return false;
    case InputMouseInside:
        input.mouse_inside = e.a != 0;
        return false;
    case InputPadAdded:
        if (input.pad_count < input_max_pads && !pad_find(e.a)) input.pads[input.pad_count++] = Pad{e.a, 0, 0, 0};
        return false;
    case InputPadRemoved:
        pad_remove(e.a);
        return false;
    case InputPadButton: {
        Pad* p = pad_find(e.a);
        if (!p || e.b < 0 || e.b >= 64) return false;
        const uint64_t bit = uint64_t{1} << e.b;
        if (e.c) {
            p->buttons |= bit;
            return true;
        }
        p->buttons &= ~bit;
        return false;
    }
    case InputPadAxes:
        return pad_move(pad_find(e.a), e.b, e.c);
    case InputPadAxis: {
        Pad* p = pad_find(e.a);
        if (!p || e.b < 0 || e.b > 1) return false;
        return pad_move(p, e.b == 0 ? e.c : p->x, e.b == 1 ? e.c : p->y);
    }
    case InputFocusLost:
        release_everything();
        return false;
    default:
        return false;
    }
}

bool input_handle(const InputEvent& e) {
    const bool pressed = input_take(e);
    if (pressed && show_running()) {
        // The player's press ends the show and is taken for nothing else.
        show.stopped = true;
        release_everything();
        kit_close();
    }
    return pressed;
}

bool input_is_release(const InputEvent& e) {
    switch (e.kind) {
    case InputKeyUp:
    case InputMouseUp:
    case InputPadAxes:
    case InputPadAxis:
    case InputPadHat:
    case InputFocusLost:
        return true;
    case InputPadButton:
        return e.c == 0;
    default:
        return false;
    }
}

bool input_anything_held() {
    for (int k = 0; k < input_key_count; k++)
        if (input.keys[k]) return true;
    for (int i = 0; i < input.pad_count; i++)
        if (input.pads[i].buttons || pad_directions(input.pads[i])) return true;
    return input.mouse_buttons != 0 && input.mouse_inside;
}

namespace {
int64_t last_pump_ms = INT64_MIN / 2;
}

int input_pump_messages() {
    if (!kit_is_open()) return -1;
    const bool again = kit_clock_ms() - last_pump_ms <= 1;
    const bool handled = kit_take_events();
    kit_block_while_inactive();
    if (again && !handled && kit_is_open()) kit_wait_event(kit_clock_ms() + 1);
    input_pumped();
    return kit_is_open() ? 0 : -1;
}

void input_pumped() { last_pump_ms = kit_clock_ms(); }

void input_closed() {
    if (show_running()) show.stopped = true;
}


// ---- What the game asks (platform.h) ------------------------------------------------

int is_key_down(int code) {
    if (code < 0 || code > 255) return 0;
    if (show.held != 0 && show.held == code) return 1;
    if (input.keys[code]) return 1;
    // A key the player chose for this one's job.
    const int chosen = input.chosen[code];
    return chosen != 0 && input.keys[chosen] ? 1 : 0;
}

uint32_t read_pad_state(int pad) {
    if (pad < 1 || pad > input.pad_count) return 0;
    const Pad& p = input.pads[pad - 1];
    return pad_directions(p) | static_cast<uint32_t>((p.buttons & 0xffffff) << 4);
}

namespace {

// Handles the events already queued up to the first release: keys pressed
// together act together.
void take_presses_pressed_together() {
    InputEvent e;
    while (kit_is_open() && kit_peek_event(&e) && !input_is_release(e)) kit_take_peeked_event();
}

// wait_for_key during a show: lets the last generated press go, waits the
// pace for the player (whose press stops the show), then holds the next
// generated press.
int play_next_press() {
    const bool first = show.next == 0;
    int64_t due = kit_clock_ms() + (first && show.pace_ms > show_first_press_ms ? show_first_press_ms : show.pace_ms);
    kit_take_events();
    while (kit_is_open()) {
        if (kit_inactive()) {
            // The show stands still with the game and goes on a pace after
            // the window is back.
            kit_block_while_inactive();
            due = kit_clock_ms() + show.pace_ms;
            continue;
        }
        if (kit_clock_ms() >= due) break;
        kit_wait_event(due);
    }
    if (!kit_is_open()) return -1;
    show.held = show.keys[show.next++];
    kit_press_generated(static_cast<int>(show.next), static_cast<int>(show.keys.size()), show.held);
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
    show.held = 0;
    if (!kit_is_open()) return -1;
    if (show_running()) return play_next_press();
    // Until nothing is held.
    kit_take_events();
    while (kit_is_open() && input_anything_held()) kit_wait_event(-1);
    // Until something is held. The event of the press ends the wait at once;
    // other presses queued right behind it count too, while the first
    // release and all after it stay queued for later.
    kit_awaiting_press(true);
    while (kit_is_open() && !input_anything_held()) {
        if (kit_inactive()) {
            kit_block_while_inactive();
            continue;
        }
        if (kit_wait_event(-1)) {
            take_presses_pressed_together();
            break;
        }
    }
    kit_awaiting_press(false);
    return kit_is_open() ? 0 : -1;
}
