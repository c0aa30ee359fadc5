// Playing a level pack in the game. The launcher (tamafuri --pack=FILE or
// --daily) checks the pack and copies it to Configuration_data/pack just
// before it starts the game; the game reads that file once at start-up and
// removes it at once, so it chooses the pack for this one run only and the
// next start plays the challenge series again. While a pack is chosen,
// "Challenge Series" offers the pack's levels and the record screen shows
// the pack's progress, kept in a folder of its own under Save_data/packs.
#pragma once

#include <cstdint>

#include "rules/pack.h"

constexpr const char* chosen_pack_file = "Configuration_data/pack";

// Reads and removes Configuration_data/pack. 0 when there is none (the
// challenge series is played), 1 when a pack was read and is chosen, 2 when
// the file is not a good pack: standard error then says where and why, and
// the game is expected to end with status 2 before opening a window. A
// folder of that name is no pack: one line on standard error, the folder
// stays, and the start goes on with the series (0).
int take_chosen_pack();
// The chosen pack, or nullptr.
const Pack* chosen_pack();
// Chooses a pack (a copy is kept), or none with nullptr.
void choose_pack(const Pack* pack);
// "Save_data/packs/<id>/LevelN_Save" for level 1..level_count of the chosen
// pack, <id> made from its levels (pack_id); nullptr without a pack or
// outside its levels.
const char* pack_marker_path(int32_t level);
// Records a game of a level of the chosen pack with the challenge series'
// marker rules and tokens: the level's token on a win, otherwise an empty
// marker where none exists. The pack's folder is made first when
// Save_data exists; without Save_data nothing is saved.
void mark_pack_level(int32_t level, bool won);
