// The start-up that every way of running the game shares: the game's own
// (app/app.cpp) and the solver's watch window (screens/watch.cpp).
#pragma once

// Before platform_init: quit_requested cleared, the window, caption, icon
// and log set, and the settings files read into app_state.
void configure_from_settings();
// After platform_init: the six sounds, each handle stored untested.
void load_sounds();
