// Level packs: up to eight challenge levels in a text file a person can read
// and edit, played like the challenge series. The reader is shared by the
// game (which plays a pack chosen through the launcher) and by
// tamafuri-solve (which writes, checks and solves packs).
//
// The format, line by line (blank lines and lines starting with '#' are
// skipped anywhere; trailing spaces and a carriage return are ignored):
//
//   tamafuri-pack 1
//   name: Daily 2026-12-24
//   level 1
//   ..........      13 rows of 10 cells from the top: . empty,
//   ..........      R red, G green, B blue, M magenta
//   ...
//   piece RR/GG 1   the block's top row / bottom row, then the stock
//   piece RG/GG 3   1 to 8 pieces a level, stocks 1 to 63
//   chain 3         optional, at most once a level, anywhere after its
//                   'level' line: the win must also hold a chain of at
//                   least 3 removal steps set off by one drop (2 to 9)
//   level 2
//   ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rules/challenge_levels.h"

constexpr int pack_max_levels = 8;
constexpr int pack_max_stock = 63;
constexpr size_t pack_name_max = 40;  // characters of the name
// No pack file is read past this many bytes: eight levels with eight
// pieces each and a comment per line fit in a few kilobytes.
constexpr size_t pack_file_max = 64 * 1024;
// Lines longer than this are refused (a field row is 10 characters).
constexpr size_t pack_line_max = 200;
// A level's chain goal, when it has one: a win holds a chain of 1 anyway,
// and a field of 13 rows seldom gives one longer than 9.
constexpr int pack_min_chain_goal = 2;
constexpr int pack_max_chain_goal = 9;

struct Pack {
    char name[pack_name_max + 1];  // printable ASCII, zero-terminated
    int8_t level_count;            // 1..8
    ChallengeLevel levels[pack_max_levels];
    // A chain each level's win must hold somewhere, in removal steps of one
    // drop (as the puzzle screen's best chain counts them); 0 asks for
    // nothing beyond emptying the field with every piece.
    int8_t chain_goal[pack_max_levels];
};

// Where a pack file went wrong: the line (1 = first; 0 for the file as a
// whole, as when it cannot be opened) and what is wrong there.
struct PackError {
    int line;
    char message[160];
};

// What keeps a level from being played as the game needs it, or nullptr
// when nothing does: the field settled (nothing above an empty cell, no
// group of four or more), rows 0 and 1 empty, 1 to 8 pieces of four dango
// each, stocks 1 to 63. *row, when given, receives the field row concerned
// (0..12), or -1 for the tray.
const char* level_problem(const ChallengeLevel& level, int* row = nullptr);

// Reads a pack from the text (size bytes, any content). 0 when it is a good
// pack, with *pack filled in; 1 otherwise, with *error saying where and why
// (and *pack unusable). Every level is checked as the game needs it: a
// settled field (nothing above an empty cell, no group of four or more),
// rows 0 and 1 empty, 1 to 8 pieces of four dango each, stocks 1 to 63;
// a chain goal, when given, is 2 to 9 and given once.
int parse_pack(const char* text, size_t size, Pack* pack, PackError* error);
// Reads the pack file at path, at most pack_file_max bytes of it (a larger
// file is refused unread). 0 when good; 1 otherwise, as parse_pack.
int read_pack_file(const char* path, Pack* pack, PackError* error);

// The pack as text in the format above, with the comments given (lines
// already starting with "# " and ending in a newline) before each level,
// and a header comment line (without its newline) after the first line;
// both may be nullptr. A level's chain goal, when it has one, is the line
// 'chain N' after its pieces; a pack without goals is written exactly as
// before goals were known.
std::string format_pack(const Pack& pack, const std::string* level_comments = nullptr,
                        const char* header_comment = nullptr);

// A name for the pack's progress folder made from its levels (the fields,
// pieces and stocks, and the chain goals when some level has one; not the
// name): 16 lower-case hexadecimal digits, so that two packs with the same
// puzzles share their progress and no name a person writes reaches a path.
// A pack without goals keeps the name it had before goals were known.
void pack_id(const Pack& pack, char out[17]);
