// The three screens the title menu leads to.
#pragma once

#include <cstdint>

// 1 when no game was played (menu cancelled or window closed), 0 after a game.
uint8_t run_practice_mode();
uint8_t run_challenge_series();
void run_record_screen();
