// Watching the solver play: a level's walkthrough played on the puzzle
// screen in the game window, as key presses through the kit's input path.
#pragma once

#include <vector>

#include "rules/challenge_levels.h"
#include "search/solver.h"

namespace solver {

// The key presses (key codes of platform.h, one key per press) that play the
// drops on the puzzle screen from its start: Up and Down move the tray
// cursor from where the last drop left it and Enter takes the piece; Up
// turns it clockwise (three turns are one Down, counter-clockwise), Left and
// Right move it from the column of the last drop and Enter drops it. The
// confirmation of the end message is the player's, not included.
std::vector<int> drop_presses(const std::vector<Drop>& drops);

// Plays the level's puzzle screen in the game window on a copy of the level,
// with the player's settings read from the working directory, while the
// presses are played one every pace_ms through the kit's input path
// (autoplay.h). Writes nothing to the saves. Returns 0 when the show has
// ended (the end message confirmed, the player's own press, or the window
// closed), -1 when the window cannot be opened. A pack level's chain goal
// is shown and checked as the pack's game does (0: none).
int watch_in_window(const ChallengeLevel& level, const std::vector<int>& presses, int pace_ms,
                    int chain_goal = 0);

}  // namespace solver
