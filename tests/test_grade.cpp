// The person-solving grade: it ranks the challenge series' eight levels,
// which a person put in order, in their order; its parts mean what they
// say on levels where they can be worked out by hand; the same level gets
// the same grade every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "rules/challenge_levels.h"
#include "rules/field.h"
#include "rules/puzzle.h"
#include "search/count.h"
#include "search/grade.h"
#include "tests/solver_fixture.h"

namespace {

using solver_fixture::piece;

// Spearman's rank correlation of the values with their order 1, 2, ...;
// ties share the mean of their ranks.
double rank_correlation(const std::vector<double>& v) {
    const size_t n = v.size();
    double d2 = 0;
    for (size_t i = 0; i < n; ++i) {
        double below = 0, equal = 0;
        for (double x : v) {
            below += x < v[i];
            equal += x == v[i];
        }
        const double rank = below + (equal + 1) / 2;
        d2 += (rank - static_cast<double>(i + 1)) * (rank - static_cast<double>(i + 1));
    }
    const double nn = static_cast<double>(n);
    return 1 - 6 * d2 / (nn * (nn * nn - 1));
}

TEST(Grade, RanksTheSeriesInTheOrderItsDesignerGaveIt) {
    std::vector<double> efforts;
    std::string table;
    for (int n = 1; n <= 8; ++n) {
        solver::EffortGrade g;
        ASSERT_TRUE(solver::grade_effort(challenge_levels[n - 1], solver::GradeOptions{}, &g)) << "level " << n;
        EXPECT_TRUE(g.complete) << "level " << n << " within the budget";
        EXPECT_EQ(static_cast<int>(g.steps.size()), g.drops);
        efforts.push_back(static_cast<double>(g.effort));
        char line[200];
        std::snprintf(line, sizeof line,
                      "level %d: effort %7.2f drops; %2d drops, %5.1f plausible a step, %3d %% right, "
                      "reach %5.2f, ahead %4.2f\n",
                      n, g.effort / 100.0, g.drops, g.plausible / 100.0, g.right, g.reach / 100.0, g.ahead / 100.0);
        table += line;
    }
    const double rho = rank_correlation(efforts);
    std::printf("%sSpearman's rank correlation with the series' order: %.3f\n", table.c_str(), rho);
    RecordProperty("spearman_rho", std::to_string(rho));
    EXPECT_GE(rho, 0.9) << table;
    // The first two levels are plainly the easiest, the last two the hardest.
    EXPECT_LT(efforts[1], *std::min_element(efforts.begin() + 2, efforts.end()));
    EXPECT_GT(std::min(efforts[6], efforts[7]), *std::max_element(efforts.begin(), efforts.begin() + 6));
}

TEST(Grade, ItsPartsMeanWhatTheySay) {
    // Level 1: one drop, and the only plausible drop wins: one drop played.
    solver::EffortGrade one;
    ASSERT_TRUE(solver::grade_effort(challenge_levels[0], {}, &one));
    EXPECT_EQ(one.effort, 100);
    ASSERT_EQ(one.steps.size(), 1u);
    EXPECT_EQ(one.steps[0].ahead, 0);

    // Two plain pieces on an empty field: whatever the first drop, the
    // second can go next to it so that the greens, then the reds, vanish:
    // nothing wrong to meet, but the first drop's dango go only with the
    // second, one drop ahead. 2 drops for the first step, 1 for the second.
    ChallengeLevel two{};
    two.tray.pieces[0] = piece("RRGG", 2);
    two.tray.count = 1;
    solver::EffortGrade g;
    ASSERT_TRUE(solver::grade_effort(two, {}, &g));
    ASSERT_EQ(g.steps.size(), 2u);
    EXPECT_EQ(g.steps[0].ahead, 1);
    EXPECT_EQ(g.steps[1].ahead, 0);
    EXPECT_EQ(g.steps[0].plausible, 36) << "four turns at nine columns";
    EXPECT_EQ(g.steps[0].judged, 36) << "few enough to judge them all";
    EXPECT_EQ(g.steps[0].right, 36);
    EXPECT_EQ(g.effort, 300);

    // Level 2: with two drops left, a wrong drop shows at the next one (the
    // last cannot empty the field); with three left, within two.
    solver::EffortGrade l2;
    ASSERT_TRUE(solver::grade_effort(challenge_levels[1], {}, &l2));
    ASSERT_EQ(l2.steps.size(), 3u);
    const solver::GradeStep& first = l2.steps[0];
    const solver::GradeStep& second = l2.steps[1];
    ASSERT_GT(second.judged, second.right) << "some second drops are wrong";
    EXPECT_EQ(second.reach, second.judged - second.right);
    ASSERT_GT(first.judged, first.right);
    EXPECT_GE(first.reach, first.judged - first.right);
    EXPECT_LE(first.reach, 2 * (first.judged - first.right));
    EXPECT_GT(l2.effort, 300) << "three drops and some wrong ones met";

    // A level that cannot be won has no grade.
    ChallengeLevel lost = challenge_levels[0];
    lost.initial_field.cells[120] = Blue;
    EXPECT_FALSE(solver::grade_effort(lost, {}, &g));
}

TEST(Grade, TheSameLevelGetsTheSameGrade) {
    for (int n : {2, 4}) {
        SCOPED_TRACE(n);
        solver::EffortGrade a, b;
        ASSERT_TRUE(solver::grade_effort(challenge_levels[n - 1], {}, &a));
        ASSERT_TRUE(solver::grade_effort(challenge_levels[n - 1], {}, &b));
        EXPECT_EQ(a.effort, b.effort);
        EXPECT_EQ(a.played, b.played);
        ASSERT_EQ(a.steps.size(), b.steps.size());
        for (size_t i = 0; i < a.steps.size(); ++i) {
            EXPECT_EQ(a.steps[i].plausible, b.steps[i].plausible);
            EXPECT_EQ(a.steps[i].right, b.steps[i].right);
            EXPECT_EQ(a.steps[i].reach, b.steps[i].reach);
        }
    }
}

// A level with a chain goal is graded by the wins that meet it: a level
// with wins that do and wins that do not grades higher than without the
// goal, one whose wins all meet it (or whose field's own settling does) the
// same; the way through meets it when replayed with the game's drops, a
// chain of the settling counting; and a goal no win meets leaves the level
// without a grade.
TEST(Grade, AChainGoalIsGradedByTheWinsThatMeetIt) {
    int missing_some = 0;
    for (const solver_fixture::GoalLevel& c : solver_fixture::goal_levels()) {
        SCOPED_TRACE(c.name);
        solver::CountOptions count;
        count.min_chain = c.min_chain;
        const solver::WayCount with_goal = solver::count_ways(c.level, count);
        const solver::WayCount without = solver::count_ways(c.level, solver::CountOptions{});
        ASSERT_TRUE(with_goal.exact && without.exact);
        solver::GradeOptions options;
        options.min_chain = c.min_chain;
        solver::EffortGrade plain, goal;
        ASSERT_TRUE(solver::grade_effort(c.level, {}, &plain));
        if (with_goal.ways == 0) {
            EXPECT_FALSE(solver::grade_effort(c.level, options, &goal));
            continue;
        }
        ASSERT_TRUE(solver::grade_effort(c.level, options, &goal));
        ASSERT_EQ(static_cast<int>(goal.steps.size()), goal.drops);
        Field field = c.level.initial_field;
        int best = settle_field(field);
        const bool met_first = best >= c.min_chain;
        PieceSet tray = c.level.tray;
        for (const solver::GradeStep& st : goal.steps) {
            ASSERT_GT(tray.pieces[st.slot].stock, 0);
            Piece p = tray.pieces[st.slot];
            for (int k = 0; k < st.turn; ++k) rotate_clockwise(p);
            best = std::max(best, play_drop(field, p, st.column));
            tray.pieces[st.slot].stock = p.stock;
        }
        EXPECT_EQ(end_test(field, tray), 1) << "the way through wins";
        EXPECT_GE(best, c.min_chain) << "and meets the goal";
        if (met_first || with_goal.ways == without.ways) {
            EXPECT_EQ(goal.effort, plain.effort) << "every win meets the goal";
        } else {
            EXPECT_GT(goal.effort, plain.effort) << "some wins fall short of the goal";
            ++missing_some;
        }
    }
    EXPECT_GE(missing_some, 2);
}

}  // namespace
