// The waits of the real SDL kit sleep: a pause, wait_ms and wait_for_key go
// to sleep until the next event or their time instead of looking every
// millisecond, and still take in what happens meanwhile (keys, a pad, a
// closed window) and end when they should. The kit counts how often a wait
// went to sleep; key events and a virtual pad changed from another thread
// stand in for the player, on SDL's offscreen video driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "platform/autoplay.h"
#include "platform/sdl/kit_sdl_probe.h"
#include "platform/platform.h"
#include "tests/sdl_kit_fixture.h"

namespace {

constexpr int key_z = 44;  // a key the game does not use

uint64_t sleeps() { return sdl_kit_counts().sleeps; }

void push_key(SDL_Scancode s, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = s;
    SDL_PushEvent(&e);
}

// Does `step` from another thread at each of the given moments (ms after
// the start) while the test's thread waits in the kit.
class Later {
public:
    Later(std::vector<int> at_ms, std::function<void(int)> step)
        : thread_([at_ms, step] {
              const auto start = std::chrono::steady_clock::now();
              for (size_t i = 0; i < at_ms.size(); i++) {
                  std::this_thread::sleep_until(start + std::chrono::milliseconds(at_ms[i]));
                  step(static_cast<int>(i));
              }
          }) {}
    ~Later() { thread_.join(); }

private:
    std::thread thread_;
};

// Lets the kit take what is queued, and lets go of everything.
void release_all() {
    push_key(SDL_SCANCODE_Z, false);
    push_key(SDL_SCANCODE_X, false);
    for (int i = 0; i < 3; i++) ASSERT_EQ(pump_messages(), 0);
    ASSERT_EQ(is_key_down(key_z), 0);
}

class SdlWaits : public ::testing::Test {
protected:
    void SetUp() override { release_all(); }
    void TearDown() override { release_all(); }
};

// What happens during a wait, at which moments.
struct During {
    const char* name;
    std::vector<int> key_events_at_ms;  // Z down, X down, Z up, X up, ... in turn
};

const During happenings[] = {
    {"nothing", {}},
    {"a key held", {100}},
    {"four key events", {50, 120, 190, 260}},
};

void key_event(int i) {
    const SDL_Scancode keys[] = {SDL_SCANCODE_Z, SDL_SCANCODE_X};
    push_key(keys[i % 2], (i / 2) % 2 == 0);
}

TEST_F(SdlWaits, PauseSleepsUntilItsTimeTakingInWhatComes) {
    for (const During& d : happenings) {
        SCOPED_TRACE(d.name);
        release_all();
        const uint64_t before = sleeps();
        const int32_t t0 = now_ms(0);
        int result;
        {
            Later later(d.key_events_at_ms, key_event);
            result = pump_messages_until(t0, 400);
        }
        const int32_t took = elapsed_since(t0);
        EXPECT_EQ(result, 0);
        EXPECT_GE(took, 400);
        // One sleep until each event and one after the last; a loop that
        // looked every millisecond would have slept some 400 times.
        EXPECT_LE(sleeps() - before, d.key_events_at_ms.size() + 2);
        EXPECT_GE(sleeps() - before, 1u);
        // The key went down while the pause slept, and the pause took it in.
        if (d.key_events_at_ms.size() == 1) {
            EXPECT_EQ(is_key_down(key_z), 1);
        }
    }
}

TEST_F(SdlWaits, PauseWhoseTimeHasPassedReturnsAtOnce) {
    const uint64_t before = sleeps();
    EXPECT_EQ(pump_messages_until(now_ms(0), 0), 0);
    EXPECT_EQ(pump_messages_until(now_ms(0) - 1000, 500), 0);
    EXPECT_EQ(sleeps(), before);
}

TEST_F(SdlWaits, WaitMsSleepsUntilItsTimeTakingInWhatComes) {
    for (const During& d : happenings) {
        SCOPED_TRACE(d.name);
        release_all();
        const uint64_t before = sleeps();
        const int32_t t0 = now_ms(0);
        {
            Later later(d.key_events_at_ms, key_event);
            EXPECT_EQ(wait_ms(500), 0);
        }
        EXPECT_GE(elapsed_since(t0), 500);
        EXPECT_LE(sleeps() - before, d.key_events_at_ms.size() + 2);
        if (d.key_events_at_ms.size() == 1) {
            EXPECT_EQ(is_key_down(key_z), 1);
        }
    }
}

TEST_F(SdlWaits, WaitForKeySleepsUntilThePress) {
    const uint64_t before = sleeps();
    const int32_t t0 = now_ms(0);
    {
        Later later({300}, [](int) { push_key(SDL_SCANCODE_Z, true); });
        EXPECT_EQ(wait_for_key(), 0);
    }
    EXPECT_GE(elapsed_since(t0), 300);
    EXPECT_EQ(is_key_down(key_z), 1);
    EXPECT_LE(sleeps() - before, 2u);
}

// A virtual pad: SDL reads it when asked for events, so the kit waits in
// SDL's own way while it is plugged in.
TEST_F(SdlWaits, PadMovedDuringAPauseIsTakenIn) {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = 2;
    d.nbuttons = 8;
    d.name = "virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    ASSERT_EQ(pump_messages(), 0);
    EXPECT_EQ(read_pad_state(1), 0u);

    const uint64_t before = sleeps();
    {
        Later later({100, 200}, [pad](int i) {
            if (i == 0) SDL_JoystickSetVirtualAxis(pad, 1, 32767);
            else SDL_JoystickSetVirtualButton(pad, 0, SDL_PRESSED);
        });
        EXPECT_EQ(pump_messages_until(now_ms(0), 400), 0);
    }
    EXPECT_EQ(read_pad_state(1), pad_down | (1u << 4));
    EXPECT_LE(sleeps() - before, 4u);

    // And a pad button ends wait_for_key.
    SDL_JoystickSetVirtualAxis(pad, 1, 0);
    SDL_JoystickSetVirtualButton(pad, 0, SDL_RELEASED);
    ASSERT_EQ(pump_messages(), 0);
    {
        Later later({150}, [pad](int) { SDL_JoystickSetVirtualButton(pad, 1, SDL_PRESSED); });
        EXPECT_EQ(wait_for_key(), 0);
    }
    EXPECT_EQ(read_pad_state(1), 1u << 5);

    SDL_JoystickSetVirtualButton(pad, 1, SDL_RELEASED);
    const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
    SDL_JoystickClose(pad);
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    for (int i = 0; i < 3; i++) ASSERT_EQ(pump_messages(), 0);
    EXPECT_EQ(read_pad_state(1), 0u);
}

// Generated presses are due at their moments: each comes no sooner than its
// pace after the wait began, with a sleep or two for each.
TEST_F(SdlWaits, GeneratedPressesComeAtTheirPace) {
    const int keys[] = {key_down, key_up, key_enter};
    autoplay_start(keys, 3, 150);
    const uint64_t before = sleeps();
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const int32_t t0 = now_ms(0);
        ASSERT_EQ(wait_for_key(), 0);
        // The first press comes after 100 ms, the rest a pace apart.
        EXPECT_GE(elapsed_since(t0), i == 0 ? 100 : 150);
        EXPECT_EQ(is_key_down(keys[i]), 1);
        EXPECT_EQ(autoplay_played(), i + 1);
    }
    EXPECT_LE(sleeps() - before, 6u);
    EXPECT_FALSE(autoplay_interrupted());
    autoplay_start(nullptr, 0, 0);  // lets the last press go
}

// Runs last: the window stays closed for the rest of the program.
TEST(SdlWaitsClosing, ClosedWindowEndsAPauseButNotWaitMs) {
    ASSERT_EQ(pump_messages(), 0);
    const int32_t t0 = now_ms(0);
    {
        Later later({100}, [](int) {
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        });
        EXPECT_EQ(pump_messages_until(t0, 5000), -1);
    }
    EXPECT_LT(elapsed_since(t0), 5000);
    EXPECT_EQ(pump_messages(), -1);

    // wait_ms still waits its time, without looking for messages.
    const uint64_t before = sleeps();
    const int32_t t1 = now_ms(0);
    EXPECT_EQ(wait_ms(200), 0);
    EXPECT_GE(elapsed_since(t1), 200);
    EXPECT_EQ(sleeps(), before);
    EXPECT_EQ(pump_messages_until(now_ms(0), 1000), -1);
    EXPECT_EQ(wait_for_key(), -1);
}

}  // namespace
