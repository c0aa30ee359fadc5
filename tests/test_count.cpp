// Counting the ways to win: the count agrees with trying every sequence of
// drops with the game's own rules on small levels, ways that pass through
// the same fields are one, a chain asked for is honoured, and a count that
// runs out of budget gives a lower bound that grows with the budget.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "rules/challenge_levels.h"
#include "rules/field.h"
#include "rules/puzzle.h"
#include "search/count.h"
#include "tests/solver_fixture.h"

namespace {

using solver_fixture::make_field;
using solver_fixture::make_level;
using solver_fixture::piece;

// Every sequence of drops (slot, 0 to 3 clockwise turns from the way the
// level gives the piece, column), played with drop_piece, settle_field and
// end_test and nothing else: the fields each win passes through, as text,
// for the wins whose best chain is at least min_chain.
void every_win(const Field& field, const PieceSet& pieces, const PieceSet& given, int best, int min_chain,
               std::string& path, std::set<std::string>& wins, long& sequences) {
    solver_fixture::every_drop(field, pieces, &given, [&](const Field& f, const PieceSet& p, int settled, int end) {
        const int chain = std::max(best, settled);
        const size_t mark = path.size();
        path.append(reinterpret_cast<const char*>(f.cells), field_cells);
        if (end == 1) {
            ++sequences;
            if (chain >= min_chain) wins.insert(path);
        } else if (end == 0) {
            every_win(f, p, given, chain, min_chain, path, wins, sequences);
        }
        path.resize(mark);
        return true;
    });
}

struct Brute {
    uint64_t field_sequences;
    long move_sequences;  // winning sequences of (slot, turns, column), all chains
};

Brute brute_force(const ChallengeLevel& level, int min_chain) {
    Field f = level.initial_field;
    const int opening = settle_field(f);
    std::set<std::string> wins;
    std::string path;
    long sequences = 0;
    const int end = end_test(f, level.tray);
    if (end == 1) return {opening >= min_chain ? 1u : 0u, 1};
    if (end == 0) every_win(f, level.tray, level.tray, opening, min_chain, path, wins, sequences);
    return {wins.size(), sequences};
}

struct Case {
    const char* name;
    ChallengeLevel level;
    int min_chain;
};

std::vector<Case> small_levels() {
    // Level 1 with four blues on the floor at the left, which vanish as the
    // field settles before the first drop: a chain of 1 at the start.
    ChallengeLevel opening = challenge_levels[0];
    for (int c = 0; c < 4; ++c) opening.initial_field.cells[120 + c] = Blue;
    return {
        {"level 1", challenge_levels[0], 0},
        {"level 1, a chain of 2", challenge_levels[0], 2},
        {"level 1, a chain of 3", challenge_levels[0], 3},
        {"level 2", challenge_levels[1], 0},
        {"level 2, a chain of 2", challenge_levels[1], 2},
        {"level 1 settling first, a chain of 1", opening, 1},
        {"level 1 settling first, a chain of 2", opening, 2},
        // Two plain pieces side by side: greens, then reds, vanish.
        {"empty field, one slot of two", make_level({}, {piece("RRGG", 2)}), 0},
        {"empty field, two slots of one", make_level({}, {piece("RRGG", 1), piece("RRGG", 1)}), 0},
        {"empty field, two slots of one, a chain of 2",
         make_level({}, {piece("RRGG", 1), piece("RRGG", 1)}), 2},
        // Every column gives the same field: the piece vanishes at once.
        {"four reds twice", make_level({}, {piece("RRRR", 2)}), 0},
        {"a piece that turns into itself", make_level({"..G...", "RRGG.."}, {piece("GGRR", 1), piece("RGRG", 1)}), 0},
        {"two kinds of piece", make_level({"...B......", "..RBB....."}, {piece("RRGG", 1), piece("GGRB", 1)}), 0},
        {"two kinds, five of each colour", make_level({"R........G"}, {piece("RGGR", 1), piece("RRGG", 1)}), 0},
        {"empty field, two checked pieces", make_level({}, {piece("RGGR", 2)}), 0},
        {"level 1 with two drops", make_level({"....RG....", "....RG...."}, {piece("RRGG", 2)}), 0},
        {"level 1 with a blue", make_level({"....RG....", "B...RG...."}, {piece("RRGG", 1)}), 0},
        // Levels of three drops as the generator made them.
        {"three drops, two pieces",
         make_level({"R.......R.", "R..G....R.", "RG.GG.R.RG"}, {piece("RGRR", 1), piece("GGGR", 2)}), 0},
        {"three drops, three pieces",
         make_level({"..M.......", "..B.......", ".MM.......", "BBBR..B...", "RRMM.RRBB."},
                    {piece("RRRB", 1), piece("BBMR", 1), piece("BMMB", 1)}),
         0},
        {"three drops, three pieces, a chain of 2",
         make_level({"..M.......", "..B.......", ".MM.......", "BBBR..B...", "RRMM.RRBB."},
                    {piece("RRRB", 1), piece("BBMR", 1), piece("BMMB", 1)}),
         2},
        {"three drops, a piece of two",
         make_level({"B.........", "RBG....R..", "RRGRRB.RR."}, {piece("GGRR", 1), piece("BBBR", 2)}), 0},
    };
}

TEST(CountWays, AgreesWithTryingEverySequence) {
    int with_ways = 0, merged = 0;
    for (const Case& c : small_levels()) {
        SCOPED_TRACE(c.name);
        const Brute brute = brute_force(c.level, c.min_chain);
        solver::CountOptions options;
        options.min_chain = c.min_chain;
        const solver::WayCount count = solver::count_ways(c.level, options);
        ASSERT_TRUE(count.valid) << count.message;
        EXPECT_TRUE(count.exact);
        EXPECT_FALSE(count.capped);
        EXPECT_EQ(count.ways, brute.field_sequences);
        with_ways += count.ways > 0;
        // Sequences of drops that meet in the same fields are one way.
        merged += brute.field_sequences > 0 && static_cast<uint64_t>(brute.move_sequences) > brute.field_sequences;
    }
    EXPECT_GE(with_ways, 10) << "most fixtures can be won";
    EXPECT_GE(merged, 5) << "many have drops that meet in the same fields";
}

// The solver and the count read a chain goal the same way: the solver
// finds a win that meets it exactly when the count finds a way that does,
// on the fixtures above, the chain-goal fixtures, and small levels drawn at
// random, for goals of 2 and 3.
TEST(CountWays, TheSolverWinsWithAChainGoalExactlyWhenSomeWayMeetsIt) {
    std::vector<Case> cases = small_levels();
    for (const solver_fixture::GoalLevel& g : solver_fixture::goal_levels()) cases.push_back({g.name, g.level, g.min_chain});
    // Fields of a few settled columns and trays of one or two pieces, three
    // drops at most, in two or three colours.
    std::mt19937 random(25);
    std::vector<std::string> names;
    names.reserve(60);
    while (names.size() < 60) {
        ChallengeLevel level{};
        const int colours = 2 + static_cast<int>(random() % 2);
        for (int c = 0; c < 6; ++c) {
            const int height = static_cast<int>(random() % 4);
            for (int h = 0; h < height; ++h) {
                level.initial_field.cells[10 * (12 - h) + c] = static_cast<int8_t>(1 + random() % colours);
            }
        }
        Field settled = level.initial_field;
        if (settle_field(settled) != 0) continue;
        level.tray.count = static_cast<int8_t>(1 + random() % 2);
        int drops = 0;
        for (int i = 0; i < level.tray.count; ++i) {
            for (int8_t& v : level.tray.pieces[i].cells) v = static_cast<int8_t>(1 + random() % colours);
            level.tray.pieces[i].stock = static_cast<int32_t>(1 + random() % 2);
            drops += level.tray.pieces[i].stock;
        }
        if (drops > 3) continue;
        names.push_back("random level " + std::to_string(names.size() + 1));
        cases.push_back({names.back().c_str(), level, 0});
    }
    int with_goal = 0, without = 0;
    for (const Case& c : cases) {
        std::set<int> goals = {2, 3};
        if (c.min_chain > 0) goals.insert(c.min_chain);
        for (int goal : goals) {
            SCOPED_TRACE(std::string(c.name) + ", a chain of " + std::to_string(goal));
            solver::CountOptions count_options;
            count_options.min_chain = goal;
            const solver::WayCount count = solver::count_ways(c.level, count_options);
            ASSERT_TRUE(count.exact);
            for (bool exhaustive_only : {false, true}) {
                solver::Options options;
                options.min_chain = goal;
                options.exhaustive_only = exhaustive_only;
                const solver::Solution sol = solver::solve_level(c.level, options);
                EXPECT_EQ(sol.verdict, count.ways > 0 ? solver::Verdict::Winnable : solver::Verdict::Unwinnable)
                    << sol.message << (exhaustive_only ? " (exhaustive only)" : "");
                EXPECT_TRUE(sol.verdict != solver::Verdict::Winnable || sol.best_chain >= goal);
            }
            (count.ways > 0 ? with_goal : without) += 1;
        }
    }
    EXPECT_GE(with_goal, 30);
    EXPECT_GE(without, 30);
}

TEST(CountWays, TheSamePieceInTwoSlotsIsTheSameWays) {
    const solver::WayCount one = solver::count_ways(make_level({}, {piece("RRGG", 2)}), {});
    const solver::WayCount two = solver::count_ways(make_level({}, {piece("RRGG", 1), piece("RRGG", 1)}), {});
    ASSERT_TRUE(one.exact && two.exact);
    EXPECT_GT(one.ways, 0u);
    EXPECT_EQ(one.ways, two.ways);
}

TEST(CountWays, ABudgetGivesALowerBoundThatGrowsWithIt) {
    // Level 2 counted in full, then with budgets too small for it.
    const solver::WayCount full = solver::count_ways(challenge_levels[1], {});
    ASSERT_TRUE(full.exact);
    ASSERT_GT(full.ways, 10u);
    uint64_t previous = 0;
    for (uint64_t budget : {200u, 600u, 1200u}) {
        SCOPED_TRACE(budget);
        solver::CountOptions options;
        options.max_drops = budget;
        const solver::WayCount part = solver::count_ways(challenge_levels[1], options);
        EXPECT_FALSE(part.exact);
        EXPECT_LE(part.ways, full.ways);
        EXPECT_GE(part.ways, previous);
        EXPECT_LE(part.drops, budget + 1);
        previous = part.ways;
    }
    EXPECT_GT(previous, 0u);

    // Asked to stop above 3: a bound above 3, no more than there are.
    solver::CountOptions few;
    few.stop_above = 3;
    const solver::WayCount capped = solver::count_ways(challenge_levels[1], few);
    EXPECT_TRUE(capped.capped);
    EXPECT_FALSE(capped.exact);
    EXPECT_GT(capped.ways, 3u);
    EXPECT_LE(capped.ways, full.ways);
    EXPECT_LT(capped.drops, full.drops);

    // A deep level of the series within the default budget: a bound, the
    // same on every run.
    const solver::WayCount deep = solver::count_ways(challenge_levels[6], {});
    EXPECT_TRUE(deep.valid);
    EXPECT_FALSE(deep.exact);
    EXPECT_LE(deep.drops, solver::CountOptions{}.max_drops + 1);
    const solver::WayCount again = solver::count_ways(challenge_levels[6], {});
    EXPECT_EQ(again.ways, deep.ways);
    EXPECT_EQ(again.drops, deep.drops);
}

TEST(CountWays, WhatCannotBeCountedIsSaid) {
    ChallengeLevel unlimited = challenge_levels[0];
    unlimited.tray.pieces[0].stock = -1;
    ChallengeLevel no_tray = challenge_levels[0];
    no_tray.tray.count = 0;
    ChallengeLevel empty_cell = challenge_levels[0];
    empty_cell.tray.pieces[0].cells[2] = Empty;
    for (const ChallengeLevel& level : {unlimited, no_tray, empty_cell}) {
        const solver::WayCount c = solver::count_ways(level, {});
        EXPECT_FALSE(c.valid);
        EXPECT_NE(std::string(c.message), "");
    }
    // Won as it stands: the field settles empty and there is nothing to drop.
    ChallengeLevel done = make_level({"RRRR"}, {piece("RRGG", 0)});
    const solver::WayCount c = solver::count_ways(done, {});
    EXPECT_TRUE(c.valid && c.exact);
    EXPECT_EQ(c.ways, 1u);
}

}  // namespace
