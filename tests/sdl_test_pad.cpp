// The joypad and the keys through the real SDL kit: SDL's virtual joystick
// and key events pushed into SDL's queue stand in for the player's hands, on
// SDL's offscreen video driver. Checks the stick's dead zone, the direction
// and button bits, pads plugged in and out while the game runs, the menus
// driven by the pad alone, and the key codes the game reads.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "screens/app_state.h"
#include "screens/menu.h"
#include "platform/platform.h"
#include "tests/sdl_kit_fixture.h"

namespace {

// Lets the kit handle what is queued (and SDL read the virtual pads).
void settle() {
    for (int i = 0; i < 3; i++) ASSERT_EQ(pump_messages(), 0);
}

void push_key(SDL_Scancode s, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = s;
    SDL_PushEvent(&e);
}

// A virtual pad with two axes and 32 buttons.
struct Pad {
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;

    void attach() {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = 2;
        d.nbuttons = 32;
        d.name = "virtual pad";
        const int index = SDL_JoystickAttachVirtualEx(&d);
        ASSERT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        id = SDL_JoystickInstanceID(joystick);
    }
    void detach() {
        if (!joystick) return;
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); i++) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
    }
    void axis(int which, int value) const {
        SDL_JoystickSetVirtualAxis(joystick, which, static_cast<Sint16>(value));
    }
    void button(int which, bool down) const {
        SDL_JoystickSetVirtualButton(joystick, which, down ? SDL_PRESSED : SDL_RELEASED);
    }
};

// One change of the player's hands: a stick axis, a pad button (SDL's
// number, from 0) or a key.
struct Step {
    enum Kind { Axis, Button, Key } kind;
    int which;
    int value;
};

Step stick(int y) { return {Step::Axis, 1, y}; }
Step press(int button) { return {Step::Button, button - 1, 1}; }
Step release(int button) { return {Step::Button, button - 1, 0}; }
Step key(SDL_Scancode s, bool down) { return {Step::Key, s, down ? 1 : 0}; }

// The steps of a player, made from another thread while the game's thread
// waits in the kit. Each step is made only once the one before has reached
// the kit: SDL has read the pad (its own state shows the change) and the
// event has been taken from the queue; then the kit is given time to get
// back to waiting. A neutral key is tapped first, so that the first step
// counts however far the menu has got by then. Should the menu still be
// waiting when the steps are done, Enter is pressed again and again, so that
// a wrong result shows instead of a hang.
class Player {
public:
    Player(const Pad& pad, std::vector<Step> steps)
        : thread_([this, &pad, steps] {
              make(pad, key(SDL_SCANCODE_Z, true));
              make(pad, key(SDL_SCANCODE_Z, false));
              for (const Step& step : steps) make(pad, step);
              for (int i = 0; !done_ && i < 100; i++) {
                  make(pad, key(SDL_SCANCODE_RETURN, true));
                  make(pad, key(SDL_SCANCODE_RETURN, false));
              }
          }) {}
    ~Player() {
        done_ = true;
        thread_.join();
    }

private:
    static void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    void make(const Pad& pad, const Step& step) {
        if (done_) return;
        switch (step.kind) {
        case Step::Axis: pad.axis(step.which, step.value); break;
        case Step::Button: pad.button(step.which, step.value != 0); break;
        case Step::Key: push_key(static_cast<SDL_Scancode>(step.which), step.value != 0); break;
        }
        for (int i = 0; i < 2500 && !done_; i++) {
            const bool read = step.kind == Step::Axis   ? SDL_JoystickGetAxis(pad.joystick, step.which) == step.value
                              : step.kind == Step::Button ? SDL_JoystickGetButton(pad.joystick, step.which) == step.value
                                                          : true;
            if (read && SDL_PeepEvents(nullptr, 1000, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0) break;
            sleep_ms(2);
        }
        sleep_ms(100);
    }

    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The keys the game reads, by their SDL scan code.
const struct {
    const char* name;
    SDL_Scancode scancode;
    int code;
} game_keys[] = {
    {"Esc", SDL_SCANCODE_ESCAPE, key_esc},          {"Enter", SDL_SCANCODE_RETURN, key_enter},
    {"Up", SDL_SCANCODE_UP, key_up},                {"Down", SDL_SCANCODE_DOWN, key_down},
    {"Left", SDL_SCANCODE_LEFT, key_left},          {"Right", SDL_SCANCODE_RIGHT, key_right},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, key_pad_enter},
};

class SdlInput : public ::testing::Test {
protected:
    void SetUp() override {
        settle();
        ASSERT_EQ(read_pad_state(1), 0u);
        app_state = AppState{};
        app_state.cursor_sound = app_state.delete_sound = app_state.cancel_sound = -1;
        app_state.select_button = app_state.cancel_button = 64;
    }
    void TearDown() override {
        for (const auto& k : game_keys) push_key(k.scancode, false);
        for (Pad* p : {&pad_, &second_}) p->detach();
        settle();
        EXPECT_EQ(read_pad_state(1), 0u);
    }
    Pad pad_, second_;
};

constexpr uint32_t directions = pad_down | pad_left | pad_right | pad_up;

TEST_F(SdlInput, StickCountsBeyondThirtyFivePercentOnBothAxes) {
    pad_.attach();
    settle();
    // The kit scales an axis to -1000..1000 (v * 1000 / 32767, cut towards
    // zero) and the dead zone is 3499 ten-thousandths of the travel: a
    // direction counts from 350 on that scale.
    const int on = (350 * 32767 + 999) / 1000;
    ASSERT_GE(on * 1000 / 32767, 350);
    ASSERT_LT((on - 1) * 1000 / 32767, 350);
    const struct {
        const char* name;
        int axis;
        int sign;
        uint32_t bit;
    } cases[] = {
        {"down", 1, +1, pad_down},
        {"left", 0, -1, pad_left},
        {"right", 0, +1, pad_right},
        {"up", 1, -1, pad_up},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int full = c.sign > 0 ? 32767 : -32768;
        const struct {
            int value;
            uint32_t want;
        } steps[] = {{c.sign * on, c.bit}, {c.sign * (on - 1), 0}, {full, c.bit}, {0, 0}, {c.sign * on, c.bit}};
        for (const auto& s : steps) {
            SCOPED_TRACE(s.value);
            pad_.axis(c.axis, s.value);
            settle();
            EXPECT_EQ(read_pad_state(1), s.want);
        }
        pad_.axis(c.axis, 0);
        settle();
        EXPECT_EQ(read_pad_state(1), 0u);
    }
}

TEST_F(SdlInput, DirectionBitsCombineAcrossTheTwoAxes) {
    pad_.attach();
    settle();
    const struct {
        int x, y;
        uint32_t want;
    } cases[] = {
        {0, 32767, pad_down},          {-32768, 0, pad_left},          {32767, 0, pad_right},
        {0, -32768, pad_up},           {-32768, 32767, pad_down | pad_left},
        {32767, 32767, pad_down | pad_right}, {-32768, -32768, pad_up | pad_left},
        {32767, -32768, pad_up | pad_right}, {0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        pad_.axis(0, c.x);
        pad_.axis(1, c.y);
        settle();
        EXPECT_EQ(read_pad_state(1), c.want);
        EXPECT_EQ(read_pad_state(1) & ~directions, 0u);
    }
}

TEST_F(SdlInput, ButtonsOneToTwentyFourAreBitsFourToTwentySeven) {
    pad_.attach();
    settle();
    // SDL counts buttons from 0, the game from 1: SDL's button i is the
    // game's button i + 1, bit i + 4.
    for (int i = 0; i < 32; i++) {
        SCOPED_TRACE(testing::Message() << "button " << i + 1);
        const uint32_t want = i < 24 ? uint32_t{1} << (i + 4) : 0;
        pad_.button(i, true);
        settle();
        EXPECT_EQ(read_pad_state(1), want);
        pad_.button(i, false);
        settle();
        EXPECT_EQ(read_pad_state(1), 0u);
    }
    // The named ones, as the settings files count them.
    const struct {
        int button;
        uint32_t bit;
    } named[] = {{1, 1u << 4}, {2, 1u << 5}, {24, 1u << 27}};
    for (const auto& n : named) {
        pad_.button(n.button - 1, true);
        settle();
        EXPECT_EQ(read_pad_state(1), n.bit);
        EXPECT_NE(read_pad_state(1) & pad_button_mask(n.button + 4), 0u);
        pad_.button(n.button - 1, false);
    }
    // All at once, with the stick pushed: 24 button bits and two directions.
    for (int i = 0; i < 32; i++) pad_.button(i, true);
    pad_.axis(0, -32768);
    pad_.axis(1, -32768);
    settle();
    EXPECT_EQ(read_pad_state(1), 0x0FFFFFF0u | pad_left | pad_up);
    EXPECT_EQ(read_pad_state(2), 0u);
}

TEST_F(SdlInput, PadsPluggedInAndOutWhileTheGameRuns) {
    EXPECT_EQ(read_pad_state(1), 0u);
    pad_.attach();
    settle();
    pad_.button(0, true);
    pad_.axis(1, 32767);
    settle();
    EXPECT_EQ(read_pad_state(1), (1u << 4) | pad_down);

    // A second pad does not count while the first is there.
    second_.attach();
    settle();
    second_.button(1, true);
    second_.axis(0, -32768);
    settle();
    EXPECT_EQ(read_pad_state(1), (1u << 4) | pad_down);

    // Pulled out with a button and the stick held: what it held is gone.
    pad_.detach();
    settle();
    EXPECT_EQ(read_pad_state(1) & ((1u << 4) | pad_down), 0u);
    second_.detach();
    settle();
    EXPECT_EQ(read_pad_state(1), 0u);

    // Plugged in again: it counts at once.
    pad_.attach();
    settle();
    EXPECT_EQ(read_pad_state(1), 0u);
    pad_.axis(0, 32767);
    settle();
    EXPECT_EQ(read_pad_state(1), pad_right);
}

TEST_F(SdlInput, EveryKeyTheGameReadsHasItsOwnCode) {
    for (const auto& k : game_keys) {
        SCOPED_TRACE(k.name);
        push_key(k.scancode, true);
        settle();
        // Held: this key reads 1, and no other the game reads; keypad Enter
        // and Enter are two keys.
        for (const auto& other : game_keys) EXPECT_EQ(is_key_down(other.code), other.code == k.code ? 1 : 0) << other.name;
        EXPECT_EQ(read_pad_state(1), 0u);  // keys never show as pad bits
        push_key(k.scancode, false);
        settle();
        for (const auto& other : game_keys) EXPECT_EQ(is_key_down(other.code), 0) << other.name;
    }
}

void draw_items(int32_t cursor) {
    for (int i = 0; i < 3; i++) draw_box(100, 100 + 40 * i, 300, 130 + 40 * i, menu_item_color(i, cursor), 1);
}

TEST_F(SdlInput, MenusDrivenByThePadAlone) {
    pad_.attach();
    settle();
    const Step down = stick(32767), up = stick(-32768), centre = stick(0);
    const struct {
        const char* name;
        int32_t select, cancel;  // settings: 5 is button 1, 6 button 2, 64 none
        std::vector<Step> steps;
        int32_t want;
    } cases[] = {
        {"select on button 1: down, down, up, button 1", 5, 6,
         {down, centre, down, centre, up, centre, press(1), release(1)}, 1},
        {"cancel on button 2", 5, 6, {down, centre, press(2), release(2)}, -1},
        {"select and cancel on the same button: it confirms", 7, 7, {down, centre, press(3), release(3)}, 1},
        {"select on button 24", 28, 64, {down, centre, down, centre, press(24), release(24)}, 2},
        {"no settings: buttons do nothing, keypad Enter neither, Enter confirms", 64, 64,
         {down, centre, press(1), release(1), press(2), release(2), press(24), release(24),
          key(SDL_SCANCODE_KP_ENTER, true), key(SDL_SCANCODE_KP_ENTER, false), down, centre,
          key(SDL_SCANCODE_RETURN, true), key(SDL_SCANCODE_RETURN, false)},
         2},
        {"no settings: Esc cancels", 64, 64, {down, centre, press(2), release(2), key(SDL_SCANCODE_ESCAPE, true)}, -1},
        {"buttons 25 and up confirm nothing", 29, 64,
         {down, centre, press(25), release(25), press(32), release(32), down, centre,
          key(SDL_SCANCODE_RETURN, true), key(SDL_SCANCODE_RETURN, false)},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app_state.select_button = c.select;
        app_state.cancel_button = c.cancel;
        int32_t cursor = 0;
        int32_t result;
        {
            Player player(pad_, c.steps);
            result = run_cursor_menu(3, &cursor, true, false, draw_items);
        }
        EXPECT_EQ(result, c.want);
        EXPECT_EQ(app_state.quit_requested, 0);
        for (SDL_Scancode s : {SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE}) push_key(s, false);
        pad_.axis(1, 0);
        for (int b = 0; b < 32; b++) pad_.button(b, false);
        settle();
    }
}

}  // namespace
