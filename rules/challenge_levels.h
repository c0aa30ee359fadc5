// The challenge series: eight fixed puzzles, each a starting field and a
// tray of pieces in limited stock.
#pragma once

#include <cstdint>

#include "rules/puzzle.h"

struct ChallengeLevel {
    Field initial_field;
    PieceSet tray;  // only the first tray.count pieces are used
};

// Level 1 first. Constant: every game copies the field and the tray.
extern const ChallengeLevel challenge_levels[8];

// The level menu: the chosen index 0..7 (level 1..8), or -1 for cancel or a
// closed window (quit_requested is then set).
int32_t run_challenge_menu();
