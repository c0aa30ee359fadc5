// The screens' texts that the player may read in Japanese or in English:
// one table (texts.cpp) holds each text in both, side by side, and
// screen_text gives the one the player chose (app_state.english). A text
// that reads the same in both languages (the menus' English names, the
// "●×%d" counters, the end messages) stays where it is drawn.
//
// Formats take the same conversions, in the same order, in both languages
// (checked when the table is compiled); the comment at each name says what
// its caller passes.
#pragma once

#include <cstdint>

enum TextId : int16_t {
    // The practice menu (and the record screen's rows in English).
    TextNumberOfDango,  // the heading above the three sizes
    TextFew,
    TextNormal,
    TextMany,
    // The challenge menu.
    TextDifficulty,  // the heading above Level1 to Level8
    // The puzzle screen's counters, left of the field, and the tray's heading.
    TextDangoLeft,     // %d: the dango in the field
    TextMoves,         // %d: moves so far
    TextBestChain,     // %d: the longest chain of this game
    TextCurrentChain,  // %d: links in the chain under way
    TextTrayHeading,
    // The record screen: the practice columns, one row per size, with its
    // figures (fewest moves, mean moves; best chain, mean chain, wins) or,
    // without a log, placeholders; and the mark under each challenge level.
    TextRecordColumns,
    TextHandsEasyEmpty,
    TextHandsNormalEmpty,
    TextHandsHardEmpty,
    TextHandsEasy,    // %d fewest moves, %f mean moves
    TextHandsNormal,  // the same
    TextHandsHard,    // the same
    TextChainEmpty,
    TextChain,  // %d best chain, %f mean chain, %d wins
    TextNeverPlayed,
    TextPlayed,
    TextCleared,
    // A level pack's list of packs played on the record screen: one
    // character a level (never played, played, cleared), and the packs the
    // list has no room for.
    TextListNeverPlayed,
    TextListPlayed,
    TextListCleared,
    TextListMore,  // %d: the packs not listed
    // A pack level's chain goal on the puzzle screen, under the counters:
    // the goal, whether the game's best chain has reached it, and the
    // reason under "Mission is failure." when the field was emptied
    // without it.
    TextChainGoal,  // %d: the chain the win must hold
    TextGoalReached,
    TextGoalNotYet,
    TextGoalMissed,
    text_count
};

// The text in the player's language: English when app_state.english is
// set, otherwise the Japanese (Shift-JIS) as made. Never null.
const char* screen_text(TextId id);
