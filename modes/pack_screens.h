// What the level menu and the record screen show of a chosen level pack, in
// Japanese or in English: the pack's name where "Challenge Series" stands,
// each level's mark, and on the record screen the series' own marks and the
// other packs played. Without a pack none of it is drawn.
#pragma once

#include <cstdint>

#include "rules/pack.h"

// The level menu's title: the pack's name, as large as it fits.
void draw_pack_menu_title(const Pack& pack);
// Reads the marks of the chosen pack's levels, once for a visit of the menu.
void load_pack_menu_marks();
// Each level's mark beside its item on the level menu.
void draw_pack_menu_marks(int32_t levels);
// The record screen's heading of the chosen pack's marks: its name.
void draw_pack_record_heading(const Pack& pack);
// Under the chosen pack's marks on the record screen: the challenge series'
// marks, then the other packs played (the daily packs first, newest
// first), each with its marks and the levels cleared.
void draw_played_packs(const Pack& pack);
