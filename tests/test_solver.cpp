// The walkthrough solver: every level's sequence is played through the game
// by the key presses a player would make; levels that cannot be won are
// reported so; the command line behaves like an ordinary tool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "rules/challenge_levels.h"
#include "modes/modes.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rules/field.h"
#include "rules/puzzle.h"
#include "screens/puzzle_screen.h"
#include "save/save_data.h"
#include "tests/solver_fixture.h"
#include "screens/watch.h"
#include "search/solver.h"

namespace fs = std::filesystem;
using headless::sjis;

namespace {

using solver_fixture::counter;
using solver_fixture::make_field;
using solver_fixture::make_level;
using solver_fixture::piece;
using solver_fixture::shown_chains;
using solver_fixture::run_tool;
using solver_fixture::solution_of;
using solver_fixture::ToolRun;

// ---- Helpers ------------------------------------------------------------------------

void fresh_kit() {
    // Played games share the headless kit and the global app_state, so both are put back before
    // platform_init runs. The ASSERT at the end returns from this helper alone: if platform_init
    // fails, the failure is recorded but the calling test carries on.
    headless::reset();
    app_state = AppState{};
    app_state.step_delay_ms = 0;
    app_state.select_button = 64;
    app_state.cancel_button = 64;
    ASSERT_EQ(platform_init(), 0);
}

// Scripts the presses a player makes to play the drops, the ones the watch
// mode generates, and one more Enter to confirm the end message.
// first_after_ms is the gap before the very first press.
void script_drops(const std::vector<solver::Drop>& drops, int first_after_ms = 20) {
    // Just the first press gets the caller's gap; after it the gap drops to 20 ms. With no drops
    // at all, the closing Enter is the first press and takes first_after_ms itself.
    int after = first_after_ms;
    for (int key : solver::drop_presses(drops)) {
        headless::press({key}, 0, 30, after);
        after = 20;
    }
    headless::press({key_enter}, 0, 30, after);
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every sequence of drops tried in turn with the game's rules and nothing
// else: no pruning, no memory. Only for small fixtures.
bool any_win(const Field& field, const PieceSet& pieces) {
    return !solver_fixture::every_drop(field, pieces, nullptr, [](const Field& f, const PieceSet& p, int, int end) {
        return !(end == 1 || (end == 0 && any_win(f, p)));
    });
}

// Level 1 with one blue dango, a colour no piece carries, on the floor.
ChallengeLevel level1_with_a_blue() {
    ChallengeLevel level = challenge_levels[0];
    // With ten cells to a row, index 120 is row 12, column 0: the left corner of the floor.
    level.initial_field.cells[120] = Blue;
    return level;
}

// Columns full up to row 2 with no two neighbours alike, and a tray whose
// colours cannot meet their own kind in row 2: every drop rests in the drop
// zone and loses, although no colour is short of four.
ChallengeLevel full_field() {
    ChallengeLevel level{};
    for (int r = 2; r < field_rows; ++r) {
        for (int c = 0; c < field_columns; ++c) {
            // Sideways neighbours differ by 2 and vertical ones by 1, modulo 4, so no two are ever
            // equal. Row 2 starts 1 + 2 % 4 = 3 and then 1 + 4 % 4 = 1, and goes on alternating B
            // and R.
            level.initial_field.cells[field_columns * r + c] = static_cast<int8_t>(1 + (r + 2 * c) % 4);
        }
    }
    // Row 2 holds just B and R, while this piece has G and M however it is turned. The stock of 2
    // leaves a piece in hand after the first drop, so the loss does not come from an empty tray.
    level.tray.pieces[0] = piece("GMMG", 2);
    level.tray.count = 1;
    return level;
}

// ---- Every level, played through the game ------------------------------------------------

class EveryLevel : public ::testing::TestWithParam<int> {};

// Ties the solver to the real game: the drops it found are turned into key presses, run_puzzle
// plays them, and the outcome, move count, best chain and final field must match what the solver
// promised.
TEST_P(EveryLevel, TheSequenceWinsThroughThePuzzleScreen) {
    const int number = GetParam();
    const solver::Solution& sol = solution_of(number);
    ASSERT_EQ(sol.verdict, solver::Verdict::Winnable) << sol.message;
    const ChallengeLevel& level = challenge_levels[number - 1];
    int32_t stock_sum = 0;
    for (int i = 0; i < level.tray.count; ++i) stock_sum += level.tray.pieces[i].stock;
    // Clearing the field with pieces still in the tray is not yet a win, so a winning sequence is
    // as long as all stocks added up. This sum is also the move count expected from the game
    // below.
    ASSERT_EQ(static_cast<int32_t>(sol.drops.size()), stock_sum) << "a win uses every stock";

    fresh_kit();
    // All presses are queued before run_puzzle starts, because the call does not return until the
    // game has ended.
    script_drops(sol.drops);
    // These are copies that run_puzzle changes in place. The checks after the game read the
    // emptied field and the used-up stocks from them, while the shared level table stays as it
    // was.
    Field field = level.initial_field;
    PieceSet pieces = level.tray;
    const PlayResult result = run_puzzle(field, pieces);

    EXPECT_EQ(result.outcome, Won);
    EXPECT_EQ(result.moves, stock_sum);
    EXPECT_EQ(result.best_chain, sol.best_chain);
    // Every press was used; only the release of the last Enter may be left.
    EXPECT_LE(headless::pending_inputs(), 1u);
    EXPECT_FALSE(headless::window_closed());
    // An ASSERT, since back() on an empty list of frames would be undefined.
    ASSERT_FALSE(headless::frames().empty());
    EXPECT_TRUE(headless::frames().back().has("Mission is complete."));
    EXPECT_EQ(count_dango(field), 0);
    for (int i = 0; i < pieces.count; ++i) EXPECT_EQ(pieces.pieces[i].stock, 0) << i;

    // The chain printed beside each drop is the one the screen showed.
    const std::vector<int> chains = shown_chains(sol.drops.size());
    // The list of shown chains is one ahead of the drops: drop 1, at k = 0, is compared with
    // chains[1].
    for (size_t k = 0; k < sol.drops.size(); ++k) {
        EXPECT_EQ(sol.drops[k].chain, chains[k + 1]) << "drop " << k + 1;
    }
}

// Plays the same sequence from the level menu, to check that a win reached that way also leaves
// the level's marker file with the right token in the save folder.
TEST_P(EveryLevel, TheChallengeSeriesMarksTheLevelCleared) {
    const int number = GetParam();
    const solver::Solution& sol = solution_of(number);
    ASSERT_EQ(sol.verdict, solver::Verdict::Winnable);

    const fs::path old_dir = fs::current_path();
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tamafuri-solver-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    // The game finds its save folder relative to the working directory, so the test moves into a
    // scratch folder. From here until the old directory is restored there must be no ASSERT in
    // this body: an early return would leave later tests running in the wrong place.
    fs::current_path(dir);
    fs::create_directory("Save_data");

    fresh_kit();
    // The cursor starts on level 1, so level n takes n - 1 presses of Down: none for level 1,
    // seven for level 8.
    for (int i = 1; i < number; ++i) headless::press({key_down});
    headless::press({key_enter});
    // The game starts after a pause of 2000 ms; a press during it is lost.
    script_drops(sol.drops, 2100);
    const uint8_t played = run_challenge_series();
    // The marker and the last frame are read into locals while the folder still exists; the checks
    // wait until the directory is restored and the folder removed.
    const std::string marker = read_file(level_marker_path(number));
    const bool complete = !headless::frames().empty() && headless::frames().back().has("Mission is complete.");
    fs::current_path(old_dir);
    fs::remove_all(dir);

    EXPECT_EQ(played, 0);
    EXPECT_TRUE(complete);
    EXPECT_EQ(marker, clear_token(number));
    EXPECT_LE(headless::pending_inputs(), 1u);
}

// The upper end of Range is exclusive, so this gives levels 1 to 8. The naming function makes each
// case appear as Level1, Level2 and so on, which allows one level to be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& level) {
                             return "Level" + std::to_string(level.param);
                         });

TEST(Solver, Level1IsOneUnturnedDropAtColumn4WithAChainOf2) {
    const solver::Solution& sol = solution_of(1);
    ASSERT_EQ(sol.verdict, solver::Verdict::Winnable);
    ASSERT_EQ(sol.drops.size(), 1u);
    EXPECT_EQ(sol.drops[0].slot, 0);
    EXPECT_EQ(sol.drops[0].turns, 0);
    EXPECT_EQ(sol.drops[0].column, 4);
    EXPECT_EQ(sol.drops[0].chain, 2);
    EXPECT_EQ(sol.best_chain, 2);
}

// ---- Verdicts on small fixtures, checked against trying every sequence ------------------

struct Fixture {
    const char* name;
    ChallengeLevel level;
    bool winnable;
};

// The plain and the checked pair on an empty field both bring four R and four G, yet one wins and
// the other does not, so counting colours cannot settle a verdict. Likewise the last unwinnable
// entry has five of each colour: one in the field and two from each piece.
std::vector<Fixture> fixtures() {
    return {
        {"level 1", challenge_levels[0], true},
        {"level 2", challenge_levels[1], true},
        {"level 1 with a blue", level1_with_a_blue(), false},
        {"full field", full_field(), false},
        // The first drop can empty the field, but a second piece remains.
        {"level 1 with two drops", make_level({"....RG....", "....RG...."}, {piece("RRGG", 2)}), true},
        {"empty field, two plain pieces", make_level({}, {piece("RRGG", 2)}), true},
        {"empty field, two checked pieces", make_level({}, {piece("RGGR", 2)}), false},
        {"empty field, three checked pieces", make_level({}, {piece("RGGR", 3)}), false},
        {"two kinds of piece", make_level({"...B......", "..RBB....."}, {piece("RRGG", 1), piece("GGRB", 1)}),
         true},
        {"two kinds, five of each colour",
         make_level({"R........G"}, {piece("RGGR", 1), piece("RRGG", 1)}), false},
        {"four reds drop at once", make_level({}, {piece("RRRR", 1)}), true},
    };
}

TEST(Solver, VerdictsAgreeWithTryingEverySequence) {
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        // The table's own answer is proved first by brute force, so a wrong entry in it is not
        // mistaken for a solver error.
        ASSERT_EQ(any_win(f.level.initial_field, f.level.tray), f.winnable);
        // Each fixture is solved with the exhaustive search alone and without that restriction;
        // the verdict has to be the same both ways.
        for (bool exhaustive_only : {false, true}) {
            solver::Options options;
            options.exhaustive_only = exhaustive_only;
            const solver::Solution sol = solver::solve_level(f.level, options);
            EXPECT_EQ(sol.verdict, f.winnable ? solver::Verdict::Winnable : solver::Verdict::Unwinnable)
                << "exhaustive only: " << exhaustive_only;
            if (sol.verdict != solver::Verdict::Winnable) continue;
            // Starts at -1 so that a replay which never wrote the chain would not pass for one
            // that found a chain of 0.
            int best = -1;
            EXPECT_EQ(solver::replay(f.level, sol.drops, &best), 1);
            EXPECT_EQ(best, sol.best_chain);
        }
    }
}

// Forces the exhaustive search on real levels, where the brute force of any_win is not used. The
// replay confirms the win independently of the verdict, and the position count shows that a search
// took place.
TEST(Solver, TheExhaustiveSearchAloneSolvesTheSmallLevels) {
    for (int number : {2, 3}) {
        SCOPED_TRACE(number);
        solver::Options options;
        options.exhaustive_only = true;
        const solver::Solution sol = solver::solve_level(challenge_levels[number - 1], options);
        ASSERT_EQ(sol.verdict, solver::Verdict::Winnable);
        int best = -1;
        EXPECT_EQ(solver::replay(challenge_levels[number - 1], sol.drops, &best), 1);
        EXPECT_EQ(best, sol.best_chain);
        EXPECT_GT(sol.positions, 0u);
    }
}

TEST(Solver, ReplayRejectsWhatThePlayerCannotDo) {
    const ChallengeLevel& level = challenge_levels[2];
    // A drop is written as slot, turns, column, chain. The last case is legal for two drops and
    // fails at the third, when slot 3 has run out.
    const std::vector<solver::Drop> cases[] = {
        {{4, 0, 0, 0}},                 // no slot 4
        {{0, 0, 9, 0}},                 // column 9 is off the edge
        {{-1, 0, 0, 0}},                // no slot -1
        {{3, 0, 0, 0}, {3, 0, 2, 0}, {3, 0, 4, 0}},  // slot 3 holds two
    };
    for (const auto& drops : cases) EXPECT_EQ(solver::replay(level, drops, nullptr), -1);
    // Level 1 dropped at column 0 is lost: the piece is used up, dango remain.
    EXPECT_EQ(solver::replay(challenge_levels[0], {{0, 0, 0, 0}}, nullptr), 2);
    // replay returns 1 for a win, 2 for a loss and -1 for a sequence that cannot be played. The
    // chain given here is 0 although this drop makes a chain of 2, so replay does not hold the
    // stated chain against the caller.
    EXPECT_EQ(solver::replay(challenge_levels[0], {{0, 0, 4, 0}}, nullptr), 1);
    // The game is over after the first drop: no second one.
    EXPECT_EQ(solver::replay(challenge_levels[0], {{0, 0, 4, 0}, {0, 0, 4, 0}}, nullptr), -1);
}

// ---- The command line ----------------------------------------------------------------------

TEST(SolverTool, PrintsLevel1AsAPlayerFollowsIt) {
    const ToolRun r = run_tool({"1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Level 1: can be won in 1 drop, best chain 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("   1. take slot 0, no turn, drop at column 4  -> chain 2\n"), std::string::npos) << r.out;
    // Only the level asked for is printed, and a quick solve leaves the error stream empty;
    // progress messages would go there.
    EXPECT_EQ(r.out.find("Level 2"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

TEST(SolverTool, ALevelTakingOverASecondReportsProgress) {
    // Looking for a longer chain keeps level 1 busy for the time given.
    const ToolRun r = run_tool({"--best-chain", "1.5", "1"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match at the start only, so this tests that the error output
    // begins with the tool's name and the level.
    EXPECT_EQ(r.err.rfind("tamafuri-solve: level 1: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" positions searched (looking for a longer chain)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Level 1: can be won in 1 drop, best chain 2\n"), std::string::npos) << r.out;
}

TEST(SolverTool, AnUnwinnableLevelExitsWith1) {
    ChallengeLevel levels[8];
    // The tool takes a whole table of levels, so all eight are copied and single entries spoiled.
    // Indexes are one below level numbers: levels[4] is level 5.
    for (int i = 0; i < 8; ++i) levels[i] = challenge_levels[i];
    levels[0] = level1_with_a_blue();
    levels[4] = full_field();
    const struct {
        std::vector<const char*> args;
        const char* says;
    } cases[] = {
        {{"1"}, "Level 1: cannot be won"},
        {{"5"}, "Level 5: cannot be won"},
        {{"2", "1"}, "Level 1: cannot be won"},
    };
    // The last case mixes a winnable level with an unwinnable one: a single level that cannot be
    // won is enough for status 1.
    for (const auto& c : cases) {
        const ToolRun r = run_tool(c.args, levels);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    const ToolRun both = run_tool({"2", "1"}, levels);
    EXPECT_NE(both.out.find("Level 2: can be won"), std::string::npos) << both.out;

    // An unlimited piece is no puzzle of the series: refused, not searched.
    levels[2].tray.pieces[0].stock = -1;
    const ToolRun refused = run_tool({"3"}, levels);
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(refused.out.find("Level 3: cannot be searched: every stock must be 0 to 63"), std::string::npos)
        << refused.out;
}

// Arguments are all checked before any solving starts: in the case of 1 and 12, level 1 is valid,
// yet nothing may be printed for it. Options are tried both joined with '=' and as separate words,
// and 10001 is the first pace above the limit.
TEST(SolverTool, BadArgumentsExitWith2) {
    const struct {
        std::vector<const char*> args;
        const char* says;
    } cases[] = {
        {{"0"}, "no level '0': levels are 1 to 8"},
        {{"9"}, "no level '9': levels are 1 to 8"},
        {{"1", "12"}, "no level '12'"},
        {{"-3"}, "unknown option '-3'"},
        {{"two"}, "no level 'two'"},
        {{"--fast"}, "unknown option '--fast'"},
        {{"--best-chain"}, "--best-chain needs a number of seconds"},
        {{"--best-chain", "soon"}, "not a number of seconds"},
        {{"--best-chain=-1"}, "not a number of seconds"},
        {{"--watch"}, "--watch needs a level, 1 to 8"},
        {{"--watch", "9"}, "--watch: no level '9'"},
        {{"--watch=x"}, "--watch: no level 'x'"},
        {{"--watch", "1", "2"}, "--watch takes one level"},
        {{"--watch", "1", "--hint", "1"}, "--hint and --watch exclude each other"},
        {{"--watch", "1", "--pace=fast"}, "--pace: not a number of milliseconds from 0 to 10000: 'fast'"},
        {{"--watch", "1", "--pace", "10001"}, "--pace: not a number of milliseconds"},
        {{"--watch", "1", "--pace=-5"}, "--pace: not a number of milliseconds"},
        {{"--watch", "1", "--pace="}, "--pace: not a number of milliseconds"},
        {{"--watch", "1", "--pace"}, "--pace needs a number of milliseconds"},
        {{"--pace=100", "1"}, "--pace goes with --watch"},
        {{"--hint", "0"}, "--hint: no level '0'"},
        {{"3", "--hint", "4"}, "--hint takes one level"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run_tool(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Every usage error also has to point the user to --help.
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "nothing solved";
    }
}

TEST(SolverTool, HelpExitsWith0) {
    for (const char* flag : {"--help", "-h"}) {
        // The level comes before the flag, which shows that help takes over even when there is
        // already something to solve.
        const ToolRun r = run_tool({"3", flag});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Usage: tamafuri-solve", 0), 0u) << r.out;
        for (const char* option : {"--best-chain SECONDS", "--hint LEVEL", "--watch LEVEL", "--pace MS"}) {
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
        }
        EXPECT_EQ(r.out.find("Level 3"), std::string::npos) << "help only";
    }
}

TEST(SolverTool, AHintIsTheFirstDropOfTheWalkthrough) {
    for (int number = 1; number <= 8; ++number) {
        SCOPED_TRACE(number);
        const std::string level = std::to_string(number);
        const ToolRun full = run_tool({level.c_str()});
        // The marker "   1. " is six characters long, so the text kept starts at "take slot". It
        // runs to the end of the output here and is cut after its first newline in the comparison
        // below.
        const std::string first = full.out.substr(full.out.find("   1. ") + 6);
        const ToolRun hint = run_tool({"--hint", level.c_str()});
        EXPECT_EQ(hint.status, 0);
        EXPECT_EQ(hint.out, "Level " + level + ", first drop: " + first.substr(0, first.find('\n') + 1));
    }
    const ToolRun joined = run_tool({"--hint=1"});
    EXPECT_EQ(joined.status, 0);
    EXPECT_EQ(joined.out, "Level 1, first drop: take slot 0, no turn, drop at column 4  -> chain 2\n");
    EXPECT_EQ(joined.err, "");
}

TEST(SolverTool, AHintOnALevelWithoutAWinSaysSo) {
    ChallengeLevel levels[8];
    for (int i = 0; i < 8; ++i) levels[i] = challenge_levels[i];
    levels[0] = level1_with_a_blue();
    levels[2].tray.pieces[0].stock = -1;
    // A hint keeps the exit codes of a full run: 1 for a level that cannot be won, 3 for one that
    // is refused. The message must open the output, with no hint line before it.
    const ToolRun lost = run_tool({"--hint", "1"}, levels);
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.out.rfind("Level 1: cannot be won", 0), 0u) << lost.out;
    const ToolRun refused = run_tool({"--hint", "3"}, levels);
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.out.rfind("Level 3: cannot be searched", 0), 0u) << refused.out;
}

// ---- Chain goals -------------------------------------------------------------------------

// Every sequence of drops tried in turn with the game's rules: true when one
// wins with a drop (or the settling before the first, `best`) that set off a
// chain of at least min_chain.
bool any_win_with_chain(const Field& field, const PieceSet& pieces, int best, int min_chain) {
    return !solver_fixture::every_drop(field, pieces, nullptr, [&](const Field& f, const PieceSet& p, int chain, int end) {
        const int b = std::max(best, chain);
        return !((end == 1 && b >= min_chain) || (end == 0 && any_win_with_chain(f, p, b, min_chain)));
    });
}

// Plays the drops on the puzzle screen with the level's chain goal.
PlayResult play_with_goal(const ChallengeLevel& level, const std::vector<solver::Drop>& drops, int goal) {
    fresh_kit();
    script_drops(drops);
    Field field = level.initial_field;
    PieceSet pieces = level.tray;
    return run_puzzle(field, pieces, goal);
}

// A level with a chain goal is won by the solver only through a win that
// reaches it, found whenever trying every sequence finds one and proven out
// of reach otherwise; the drops found reach it on the puzzle screen, where
// the solver's first win without the goal, when it falls short, is lost.
TEST(Solver, AChainGoalIsReachedOrProvenOutOfReach) {
    int reached = 0, out_of_reach = 0, plain_short = 0;
    for (const solver_fixture::GoalLevel& g : solver_fixture::goal_levels()) {
        SCOPED_TRACE(g.name);
        Field start = g.level.initial_field;
        const int opening = settle_field(start);
        const bool exists = any_win_with_chain(start, g.level.tray, opening, g.min_chain);
        const solver::Solution plain = solver::solve_level(g.level, solver::Options{});
        ASSERT_EQ(plain.verdict, solver::Verdict::Winnable) << "each fixture can be won without the goal";
        for (bool exhaustive_only : {false, true}) {
            SCOPED_TRACE(exhaustive_only ? "exhaustive only" : "beam first");
            solver::Options options;
            options.min_chain = g.min_chain;
            options.exhaustive_only = exhaustive_only;
            const solver::Solution sol = solver::solve_level(g.level, options);
            EXPECT_EQ(sol.verdict, exists ? solver::Verdict::Winnable : solver::Verdict::Unwinnable) << sol.message;
            if (sol.verdict != solver::Verdict::Winnable) continue;
            int best = -1;
            EXPECT_EQ(solver::replay(g.level, sol.drops, &best), 1);
            EXPECT_EQ(best, sol.best_chain);
            EXPECT_GE(best, g.min_chain);
            const PlayResult r = play_with_goal(g.level, sol.drops, g.min_chain);
            EXPECT_EQ(r.outcome, Won);
            EXPECT_EQ(r.best_chain, sol.best_chain);
            EXPECT_TRUE(headless::frames().back().has("Mission is complete."));
        }
        reached += exists;
        out_of_reach += !exists;
        if (plain.best_chain < g.min_chain) {
            // The same field emptied with every piece, short of the goal.
            ++plain_short;
            const PlayResult r = play_with_goal(g.level, plain.drops, g.min_chain);
            EXPECT_EQ(r.outcome, Lost);
            EXPECT_EQ(r.best_chain, plain.best_chain);
            EXPECT_TRUE(headless::frames().back().has("Mission is failure."));
            EXPECT_TRUE(headless::frames().back().has(sjis("連鎖目標に届きませんでした")));
        }
    }
    EXPECT_GE(reached, 4);
    EXPECT_GE(out_of_reach, 3);
    EXPECT_GE(plain_short - out_of_reach, 2) << "wins the first plain win misses";
}

TEST(Solver, LookingForALongerChainStillWins) {
    const ChallengeLevel& level = challenge_levels[3];
    solver::Options options;
    options.best_chain_seconds = 0.5;
    const solver::Solution sol = solver::solve_level(level, options);
    ASSERT_EQ(sol.verdict, solver::Verdict::Winnable);
    int best = -1;
    EXPECT_EQ(solver::replay(level, sol.drops, &best), 1);
    EXPECT_EQ(best, sol.best_chain);
    // At least as long, not longer: the time may run out, or no better chain may exist, and the
    // first win is then still a valid answer.
    EXPECT_GE(sol.best_chain, solution_of(4).best_chain);
}

}  // namespace
