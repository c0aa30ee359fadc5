// Helpers shared by the solver's tests: each real level's solution, found
// once, what the puzzle screen showed of a game's chains, and the command
// line run in-process.
#pragma once

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <initializer_list>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "rules/challenge_levels.h"
#include "rules/field.h"
#include "rules/puzzle.h"
#include "platform/headless/headless.h"
#include "screens/watch.h"
#include "search/solver.h"
#include "screens/solve_command.h"

namespace solver_fixture {

// Levels drawn as text, for small fixtures.

// A field drawn as text: the last row given is row 12. '.' empty, R G B M.
inline Field make_field(const std::vector<std::string>& rows) {
    Field f{};
    const int first = field_rows - static_cast<int>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        for (int c = 0; c < field_columns && c < static_cast<int>(rows[i].size()); ++c) {
            const char* codes = ".RGBM";
            for (int8_t v = 0; v < 5; ++v) {
                if (rows[i][c] == codes[v]) f.cells[field_columns * (first + static_cast<int>(i)) + c] = v;
            }
        }
    }
    return f;
}

inline Piece piece(const char* cells, int32_t stock) {
    Piece p{};
    const char* codes = ".RGBM";
    for (int i = 0; i < 4; ++i) {
        for (int8_t v = 0; v < 5; ++v) {
            if (cells[i] == codes[v]) p.cells[i] = v;
        }
    }
    p.stock = stock;
    return p;
}

inline ChallengeLevel make_level(const std::vector<std::string>& rows, std::vector<Piece> tray) {
    ChallengeLevel level{};
    level.initial_field = make_field(rows);
    for (size_t i = 0; i < tray.size(); ++i) level.tray.pieces[i] = tray[i];
    level.tray.count = static_cast<int8_t>(tray.size());
    return level;
}


// Small levels with a chain goal, the goal beside each: wins that reach it
// and wins that do not, a goal no win reaches, and a goal that only the
// settling of the field given reaches. Their tests find out which is which
// by trying every sequence.
struct GoalLevel {
    const char* name;
    ChallengeLevel level;
    int min_chain;
};

inline std::vector<GoalLevel> goal_levels() {
    // Blues on the floor vanish as the field settles, and the reds above
    // them fall next to a fourth: a chain of 2 before the first drop.
    const ChallengeLevel opening = make_level({".RRR......", "BBBBR....."}, {piece("RRRR", 1)});
    return {
        {"two towers, a chain of 2", make_level({"..G..G....", "..G..G....", "..G..G....", "..R..R...."},
                                                 {piece("GRGR", 2)}),
         2},
        {"two pieces in one order, a chain of 2", make_level({"RGG.GG...."}, {piece("RBBB", 1), piece("BRRG", 1)}), 2},
        {"a piece twice, a chain of 3", make_level({".RRGGG...."}, {piece("GGRG", 2)}), 3},
        {"level 1, a chain of 2", challenge_levels[0], 2},
        {"level 1, a chain of 3", challenge_levels[0], 3},
        {"level 2, a chain of 3", challenge_levels[1], 3},
        {"the field settling first, a chain of 2", opening, 2},
        {"the field settling first, a chain of 3", opening, 3},
    };
}

// Every drop from the field, tried with the game's rules and nothing else:
// each slot with stock left, 0 to 3 clockwise turns (from the cells of
// `given` when it is given, else the piece as it stands), each column;
// played with drop_piece, settle_field and end_test. visit(field, pieces,
// chain, end) sees the result and returns false to stop; every_drop then
// returns false.
template <class Visit>
bool every_drop(const Field& field, const PieceSet& pieces, const PieceSet* given, Visit&& visit) {
    for (int slot = 0; slot < pieces.count; ++slot) {
        if (pieces.pieces[slot].stock == 0) continue;
        for (int turns = 0; turns < 4; ++turns) {
            for (int column = 0; column <= last_drop_column; ++column) {
                Field f = field;
                PieceSet p = pieces;
                if (given != nullptr) std::memcpy(p.pieces[slot].cells, given->pieces[slot].cells, 4);
                for (int k = 0; k < turns; ++k) rotate_clockwise(p.pieces[slot]);
                drop_piece(f, p.pieces[slot], column);
                const int chain = settle_field(f);
                if (!visit(f, p, chain, end_test(f, p))) return false;
            }
        }
    }
    return true;
}

// The solution of each real level, found once and shared by the tests.
inline const solver::Solution& solution_of(int number) {
    static std::map<int, solver::Solution> found;
    auto it = found.find(number);
    if (it == found.end()) {
        it = found.emplace(number, solver::solve_level(challenge_levels[number - 1], solver::Options{})).first;
    }
    return it->second;
}

// The number after `label` in a text of the frame, or -1.
inline int counter(const headless::Frame& f, const char* label) {
    const std::string prefix = headless::sjis(label);
    for (const TextRecord& t : f.texts) {
        if (t.text.compare(0, prefix.size(), prefix) == 0) return std::stoi(t.text.substr(prefix.size()));
    }
    return -1;
}

// The chain each drop set off as the puzzle screen showed it: the largest
// "current chain" among the frames drawn while the move counter shows k.
inline std::vector<int> shown_chains(size_t drops) {
    std::vector<int> chains(drops + 1, 0);
    for (const headless::Frame& f : headless::frames()) {
        const int moves = counter(f, "現在の手数:");
        const int chain = counter(f, "現在の連鎖数:");
        if (moves < 0 || chain < 0 || moves > static_cast<int>(drops)) continue;
        chains[moves] = std::max(chains[moves], chain);
    }
    return chains;
}

// What tamafuri-solve printed and returned for a command line (the program
// name is added), run in this process on a table of levels.
struct ToolRun {
    int status;
    std::string out, err;
};

inline ToolRun run_tool(std::vector<const char*> args, const ChallengeLevel* levels = challenge_levels) {
    args.insert(args.begin(), "tamafuri-solve");
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    ToolRun r;
    r.status = solver::solver_main(static_cast<int>(args.size()), args.data(), levels, out, err);
    for (auto [file, text] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
        std::rewind(file);
        int c;
        while ((c = std::fgetc(file)) != EOF) text->push_back(static_cast<char>(c));
        std::fclose(file);
    }
    return r;
}

}  // namespace solver_fixture
