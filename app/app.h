// The shell: the whole program after its entry point. Included only by the
// entry points beside it (main.cpp, main_web.cpp) and by the tests.
#pragma once

// Start-up, the main loop over the title menu's entries, shut-down.
// Returns the exit status: 0, or -1 when the platform cannot be initialised,
// or 2 when the level pack chosen for this start (Configuration_data/pack)
// is not a good pack.
int app_main();
