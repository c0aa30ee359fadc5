// The set-up shared by the test programs on the real SDL kit: the kit is
// opened once for the whole program, in a window on SDL's offscreen video
// driver with the dummy sound driver (so sound files are really decoded), or
// the one the program names in SDL_KIT_AUDIO_DRIVER before including this.
// Without a window that has the keyboard focus SDL drops joystick events,
// unless told otherwise. Include from the one source file of a program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"

extern "C" const char* __lsan_default_options() {
    return "suppressions=" TAMAFURI_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0";
}

#ifndef SDL_KIT_AUDIO_DRIVER
#define SDL_KIT_AUDIO_DRIVER "dummy"
#endif

namespace sdl_kit_fixture {

class Kit : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", SDL_KIT_AUDIO_DRIVER, 1);
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        set_windowed(true);
        set_window_title("Tamafuri");
        ASSERT_EQ(platform_init(), 0);
    }
    void TearDown() override { platform_shutdown(); }
};

inline const auto* const kit_environment = ::testing::AddGlobalTestEnvironment(new Kit);

}  // namespace sdl_kit_fixture
