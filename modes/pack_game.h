// Playing a level pack in the game. The launcher (tamafuri --pack=FILE or
// --daily) checks the pack and copies it to Configuration_data/pack just
// before it starts the game; the game reads that file once at start-up and
// removes it at once, so it chooses the pack for this one run only and the
// next start plays the challenge series again. While a pack is chosen,
// "Challenge Series" offers the pack's levels under the pack's name and the
// record screen shows the pack's progress, kept in a folder of its own under
// Save_data/packs together with the pack as it was played, and lists the
// other packs played there.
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
// The pack itself is kept beside the markers (pack_record_name), so that the
// packs played can be listed and played again as they were.
void mark_pack_level(int32_t level, bool won);

// A level's mark from its marker file at path: 0 never played (no file), 1
// played, 2 cleared (the file holds exactly the level's token).
enum LevelMark : int8_t { NeverPlayed = 0, Played = 1, Cleared = 2 };
int marker_mark(const char* path, int32_t level);
// The mark of a level of the chosen pack (NeverPlayed without one).
int pack_level_mark(int32_t level);

// The pack as played, in its folder: Save_data/packs/<id>/pack.
constexpr const char* pack_record_name = "pack";

// A pack the player has played, as its folder under Save_data/packs keeps
// it.
struct PlayedPack {
    char id[17];
    char name[pack_name_max + 1];
    char date[11];  // "YYYY-MM-DD" for a daily pack ("Daily YYYY-MM-DD"), else empty
    int8_t level_count;
    int8_t marks[pack_max_levels];  // LevelMark by level
    int8_t cleared, played;         // levels cleared; played but not cleared
};

// The packs played, from Save_data/packs: every folder named by a pack id
// that holds that very pack (pack_record_name). The daily packs come first,
// newest first, then the others by name, then by id. Up to `most` of them go
// into out, in that order, the pack skip_id (when given) left out; returns
// how many there are in all, that one left out too.
int list_played_packs(PlayedPack* out, int most, const char* skip_id = nullptr);
