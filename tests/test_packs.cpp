// Level packs: generated packs are proven, rise in difficulty, hold no
// trivial level and are won on the puzzle screen; the same seed gives the
// same bytes; the pack reader names the line of every fault and survives
// hostile files; a pack chosen for a start is played as the challenge series
// with its progress kept apart; the helpers take packs and the daily pack.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "rules/challenge_levels.h"
#include "modes/modes.h"
#include "rules/pack.h"
#include "modes/pack_game.h"
#include "modes/practice.h"
#include "modes_fixture.h"
#include "screen_tour.h"
#include "tests/solver_fixture.h"
#include "screens/watch.h"
#include "search/count.h"
#include "search/generate.h"
#include "search/grade.h"
#include "search/solver.h"
#include "app/app.h"

using namespace modes_test;
using headless::sjis;
using solver::PackDifficulty;
using solver_fixture::run_tool;
using solver_fixture::ToolRun;

namespace {

// 64-bit FNV-1a: each byte is XORed in first and the product then wraps modulo 2^64. The loop
// variable is unsigned so that a byte above 0x7F is not sign-extended into the upper bits, which
// would change the hash on platforms where char is signed.
uint64_t fnv(const std::string& text) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

// Equality as a player sees it: the field, the number of pieces, and the cells and stock of each
// slot in use. Slots past the count and padding bytes are ignored, so a test that needs the whole
// struct equal has to compare it with memcmp.
bool same_level(const ChallengeLevel& a, const ChallengeLevel& b) {
    if (std::memcmp(a.initial_field.cells, b.initial_field.cells, field_cells) != 0) return false;
    if (a.tray.count != b.tray.count) return false;
    for (int i = 0; i < a.tray.count; ++i) {
        if (std::memcmp(a.tray.pieces[i].cells, b.tray.pieces[i].cells, 4) != 0) return false;
        if (a.tray.pieces[i].stock != b.tray.pieces[i].stock) return false;
    }
    return true;
}

// Every drop spends one piece, so this sum is the largest number of drops a level allows. The
// generated levels are held to solutions of exactly this length.
int stock_sum(const ChallengeLevel& level) {
    int sum = 0;
    for (int i = 0; i < level.tray.count; ++i) sum += level.tray.pieces[i].stock;
    return sum;
}

// A fresh headless kit for the puzzle screen, settling without pauses.
void fresh_kit() {
    headless::reset();
    app_state = AppState{};
    app_state.step_delay_ms = 0;
    app_state.select_button = 64;
    app_state.cancel_button = 64;
    // A fatal ASSERT returns from the function it stands in, which must therefore return void. A
    // failure here ends this helper and marks the test failed, but the caller runs on.
    ASSERT_EQ(platform_init(), 0);
}

// Plays the drops on the real puzzle screen with the presses a player
// makes, and confirms the end message.
PlayResult play_on_screen(const ChallengeLevel& level, const std::vector<solver::Drop>& drops, Field* end) {
    // The input is scripted: all presses are queued before run_puzzle starts, which then consumes
    // them as if typed. The final field goes to the caller through end, so that a test can look at
    // it as well as at the outcome.
    fresh_kit();
    for (int key : solver::drop_presses(drops)) headless::press({key});
    headless::press({key_enter});
    // Working copies, because run_puzzle changes the field it is given, while the level is const
    // and is used again by the caller.
    Field field = level.initial_field;
    PieceSet pieces = level.tray;
    const PlayResult r = run_puzzle(field, pieces);
    *end = field;
    return r;
}

// The line a careful player tries first, played with the game's own rules:
// a drop that wins at once when there is one; otherwise, of the drops that
// neither lose at once nor leave a colour with one to three dango in all
// (field and stocks), the one that leaves the fewest dango, then the lowest
// sum of squared column heights, then the first in slot, turn and column
// order, the turns counted from the piece as the level gives it. True when
// that line wins: the level is then trivial.
bool obvious_line_wins(const ChallengeLevel& level) {
    Field field = level.initial_field;
    PieceSet pieces = level.tray;
    for (;;) {
        bool have = false;
        long best_score = 0;
        Field best_field{};
        PieceSet best_pieces{};
        bool won = false;
        solver_fixture::every_drop(field, pieces, &level.tray, [&](const Field& f, const PieceSet& p, int, int end) {
            if (end == 1) {
                won = true;
                return false;
            }
            if (end == 2) return true;
            bool stranded = false;
            for (int c = Red; c <= Magenta; ++c) {
                int total = count_color(f, c);
                for (int i = 0; i < p.count; ++i) {
                    for (int8_t v : p.pieces[i].cells) total += v == c ? p.pieces[i].stock : 0;
                }
                stranded = stranded || (total >= 1 && total <= 3);
            }
            if (stranded) return true;
            long score = 1024L * count_dango(f);
            for (int c = 0; c < 10; ++c) {
                int h = 0;
                while (h < 13 && f.cells[10 * (12 - h) + c] != Empty) ++h;
                score += h * h;
            }
            if (!have || score < best_score) {
                have = true;
                best_score = score;
                best_field = f;
                best_pieces = p;
            }
            return true;
        });
        if (won) return true;
        if (!have) return false;
        field = best_field;
        pieces = best_pieces;
    }
}

// ---- Generated packs ---------------------------------------------------------------

struct GenCase {
    PackDifficulty difficulty;
    uint64_t seed;
};

class FirstGenerated : public ::testing::TestWithParam<GenCase> {};

TEST_P(FirstGenerated, EveryLevelIsProvenRisingNotTrivialAndWonOnThePuzzleScreen) {
    const GenCase c = GetParam();
    Pack pack;
    std::vector<solver::GeneratedLevel> levels;
    ASSERT_TRUE(solver::generate_first_pack(c.seed, c.difficulty, "Test pack", &pack, &levels));
    ASSERT_EQ(pack.level_count, 8);
    ASSERT_EQ(levels.size(), 8u);
    EXPECT_STREQ(pack.name, "Test pack");

    int previous = 0;
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE("level " + std::to_string(n + 1));
        const ChallengeLevel& level = pack.levels[n];
        const solver::LevelGrade& g = levels[n].grade;
        EXPECT_TRUE(same_level(level, levels[n].level));

        // What the game needs of a level's data.
        EXPECT_EQ(level_problem(level), nullptr);
        EXPECT_TRUE(is_settled(level.initial_field));
        for (int i = 0; i < drop_zone_cells; ++i) ASSERT_EQ(level.initial_field.cells[i], Empty);
        ASSERT_GE(level.tray.count, 1);
        ASSERT_LE(level.tray.count, 8);
        for (int i = 0; i < level.tray.count; ++i) {
            EXPECT_GE(level.tray.pieces[i].stock, 1);
            for (int8_t v : level.tray.pieces[i].cells) EXPECT_TRUE(v >= Red && v <= Magenta);
        }

        // Rising, and not trivial: more than one drop, eight dango or more,
        // and the obvious drop wrong somewhere.
        EXPECT_GT(g.measure, previous) << "the difficulty rises through the pack";
        previous = g.measure;
        EXPECT_FALSE(solver::is_trivial(g));
        EXPECT_GE(stock_sum(level), 2);
        EXPECT_GE(count_dango(level.initial_field), 8);
        EXPECT_EQ(g.drops, stock_sum(level));
        EXPECT_EQ(g.dango, count_dango(level.initial_field));
        solver::LevelGrade again;
        ASSERT_TRUE(solver::grade_level(level, 1'000'000, &again));
        EXPECT_EQ(again.measure, g.measure);
        EXPECT_FALSE(obvious_line_wins(level));

        // The solver's drops win through the game's own screen.
        const std::vector<solver::Drop>& drops = levels[n].solution;
        ASSERT_EQ(static_cast<int>(drops.size()), stock_sum(level));
        Field end;
        const PlayResult r = play_on_screen(level, drops, &end);
        EXPECT_EQ(r.outcome, Won);
        EXPECT_EQ(r.moves, stock_sum(level));
        EXPECT_EQ(count_dango(end), 0);
        EXPECT_TRUE(headless::frames().back().has("Mission is complete."));
        EXPECT_LE(headless::pending_inputs(), 1u);
    }

    // The pack's text reads back as the same levels.
    Pack back;
    PackError e;
    const std::string text = format_pack(pack);
    ASSERT_EQ(parse_pack(text.data(), text.size(), &back, &e), 0) << e.line << ": " << e.message;
    ASSERT_EQ(back.level_count, 8);
    for (int n = 0; n < 8; ++n) EXPECT_TRUE(same_level(back.levels[n], pack.levels[n])) << n;
}

std::vector<GenCase> gen_cases() {
    std::vector<GenCase> cases;
    for (uint64_t s : {1, 2, 3, 1234567}) cases.push_back({PackDifficulty::Easy, s});
    for (uint64_t s : {1, 2, 3, 987654321}) cases.push_back({PackDifficulty::Normal, s});
    for (uint64_t s : {1, 2}) cases.push_back({PackDifficulty::Hard, s});
    return cases;
}

// GoogleTest wants unique names of letters, digits and underscores. The same seeds occur under
// several difficulties, so the word is needed as well as the number, as in HardSeed3. The enum
// value indexes the table, so the words must keep the enum's order.
std::string gen_case_name(const ::testing::TestParamInfo<GenCase>& p) {
    static const char* const words[3] = {"Easy", "Normal", "Hard"};
    return std::string(words[static_cast<int>(p.param.difficulty)]) + "Seed" + std::to_string(p.param.seed);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FirstGenerated, ::testing::ValuesIn(gen_cases()), gen_case_name);

// ---- Today's generator: deeper levels, graded as a person solves them ---------------

// The bands of grade, in hundredths of a drop, as the generator keeps them.
bool in_band(PackDifficulty d, int64_t effort) {
    switch (d) {
    case PackDifficulty::Easy: return effort >= 150 && effort < 3000;
    case PackDifficulty::Normal: return effort >= 3000 && effort < 12000;
    case PackDifficulty::Hard: return effort >= 12000;
    }
    return false;
}

// The parameter is one difficulty and seed, so each generated pack becomes a test of its own and a
// failure names the pack.
class Generated : public ::testing::TestWithParam<GenCase> {};

TEST_P(Generated, EveryLevelIsProvenRisesByGradeInItsBandAndIsWonOnThePuzzleScreen) {
    const GenCase c = GetParam();
    Pack pack;
    std::vector<solver::GeneratedLevel> levels;
    ASSERT_TRUE(solver::generate_pack(c.seed, c.difficulty, "Test pack", &pack, &levels));
    ASSERT_EQ(pack.level_count, 8);
    ASSERT_EQ(levels.size(), 8u);
    int64_t previous = 0;
    int deepest = 0;
    int few_ways = 0;
    int deep = 0;
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE("level " + std::to_string(n + 1));
        const ChallengeLevel& level = pack.levels[n];
        const solver::GeneratedLevel& made = levels[n];
        if (made.ways.exact && made.ways.ways <= 3) ++few_ways;
        EXPECT_TRUE(same_level(level, made.level));
        EXPECT_EQ(pack.chain_goal[n], 0);
        EXPECT_EQ(level_problem(level), nullptr);
        EXPECT_TRUE(is_settled(level.initial_field));
        ASSERT_GE(level.tray.count, 1);
        ASSERT_LE(level.tray.count, 8);

        // Not trivial: more than one drop, eight dango or more, and the
        // natural line loses.
        EXPECT_GE(stock_sum(level), 2);
        EXPECT_GE(count_dango(level.initial_field), 8);
        EXPECT_FALSE(obvious_line_wins(level));
        deepest = std::max(deepest, stock_sum(level));
        if (stock_sum(level) >= 15) ++deep;

        // Rising by the grade, inside the difficulty's band; the grade and
        // the count are the level's own, worked out again.
        EXPECT_GT(made.effort.effort, previous) << "the grade rises through the pack";
        previous = made.effort.effort;
        EXPECT_TRUE(in_band(c.difficulty, made.effort.effort)) << made.effort.effort;
        solver::EffortGrade again;
        ASSERT_TRUE(solver::grade_effort(level, solver::pack_grade_options(), &again));
        EXPECT_EQ(again.effort, made.effort.effort);
        EXPECT_EQ(again.drops, stock_sum(level));
        const solver::WayCount ways = solver::count_ways(level, solver::pack_count_options());
        EXPECT_EQ(ways.ways, made.ways.ways);
        EXPECT_EQ(ways.exact, made.ways.exact);

        // The solver's drops win through the game's own screen.
        const std::vector<solver::Drop>& drops = made.solution;
        ASSERT_EQ(static_cast<int>(drops.size()), stock_sum(level));
        Field end;
        const PlayResult r = play_on_screen(level, drops, &end);
        EXPECT_EQ(r.outcome, Won);
        EXPECT_EQ(count_dango(end), 0);
        EXPECT_TRUE(headless::frames().back().has("Mission is complete."));
    }
    // Every pack has at most three ways to win most of its levels; a hard
    // pack also has three levels of 15 drops or more, and goes as deep as
    // the series' levels 5 to 8 (17 to 38 drops).
    EXPECT_GE(few_ways, 5);
    if (c.difficulty == PackDifficulty::Hard) {
        EXPECT_GE(deep, 3);
        EXPECT_GE(deepest, 19);
        // Its longest chain, built as a staircase, is 4 or more, and a win
        // that sets it off exists: the solver proves one, and it wins on the
        // screen with that chain.
        size_t most = 0;
        for (size_t n = 1; n < levels.size(); ++n) {
            if (levels[n].built_chain > levels[most].built_chain) most = n;
        }
        const int chain = levels[most].built_chain;
        EXPECT_GE(chain, 4);
        solver::Options o;
        o.min_chain = chain;
        const solver::Solution sol = solver::solve_level(pack.levels[most], o);
        ASSERT_EQ(sol.verdict, solver::Verdict::Winnable) << "level " << most + 1;
        Field end;
        const PlayResult r = play_on_screen(pack.levels[most], sol.drops, &end);
        EXPECT_EQ(r.outcome, Won);
        EXPECT_GE(r.best_chain, chain);
    }

    Pack back;
    PackError e;
    const std::string text = format_pack(pack);
    ASSERT_EQ(parse_pack(text.data(), text.size(), &back, &e), 0) << e.line << ": " << e.message;
    for (int n = 0; n < 8; ++n) EXPECT_TRUE(same_level(back.levels[n], pack.levels[n])) << n;
}

std::vector<GenCase> deep_cases() {
    std::vector<GenCase> cases;
    for (uint64_t s : {1, 2, 3}) cases.push_back({PackDifficulty::Easy, s});
    for (uint64_t s : {1, 2}) cases.push_back({PackDifficulty::Normal, s});
    cases.push_back({PackDifficulty::Hard, 1});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Seeds, Generated, ::testing::ValuesIn(deep_cases()), gen_case_name);

// The daily packs from 2027 on: rising inside their band, and most levels
// with at most three ways to win, counted again here.
TEST(DailyPacks, MostLevelsHaveAtMostThreeWaysToWin) {
    for (int day : {3, 9}) {
        SCOPED_TRACE("2027-01-0" + std::to_string(day));
        Pack pack;
        std::vector<solver::GeneratedLevel> levels;
        ASSERT_TRUE(solver::generate_daily_pack(solver::daily_seed(2027, 1, day), "Daily", &pack, &levels));
        ASSERT_EQ(levels.size(), 8u);
        int few_ways = 0;
        int64_t previous = 0;
        for (int n = 0; n < 8; ++n) {
            const solver::WayCount ways = solver::count_ways(pack.levels[n], solver::pack_count_options());
            EXPECT_EQ(ways.ways, levels[n].ways.ways) << n;
            if (ways.exact && ways.ways >= 1 && ways.ways <= 3) ++few_ways;
            EXPECT_GT(levels[n].effort.effort, previous) << n;
            EXPECT_GE(levels[n].effort.effort, 150);
            EXPECT_LT(levels[n].effort.effort, 12000);
            previous = levels[n].effort.effort;
        }
        EXPECT_GE(few_ways, 5);
    }
}

// On request every level also asks for a chain, the longest its building
// set off (3 or more): the solver's win reaches it on the puzzle screen, the
// count finds ways that reach it, and the pack's text keeps it.
TEST(ChainPacks, ChainGoalsAreProvenAndKeptInThePacksText) {
    solver::PackRequest request;
    request.difficulty = PackDifficulty::Easy;
    request.chain_goals = true;
    Pack pack;
    std::vector<solver::GeneratedLevel> levels;
    ASSERT_TRUE(solver::generate_pack(1, request, "Chains", &pack, &levels));
    ASSERT_EQ(levels.size(), 8u);
    int few_ways = 0;
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE("level " + std::to_string(n + 1));
        const int goal = pack.chain_goal[n];
        EXPECT_GE(goal, 3);
        EXPECT_LE(goal, 5);
        EXPECT_EQ(goal, levels[n].chain_goal);
        Field end;
        const PlayResult r = play_on_screen(pack.levels[n], levels[n].solution, &end);
        EXPECT_EQ(r.outcome, Won);
        EXPECT_GE(r.best_chain, goal);
        solver::CountOptions c = solver::pack_count_options();
        c.min_chain = goal;
        const solver::WayCount ways = solver::count_ways(pack.levels[n], c);
        EXPECT_GE(ways.ways, 1u);
        EXPECT_EQ(ways.ways, levels[n].ways.ways);
        if (ways.exact && ways.ways <= 3) ++few_ways;
    }
    EXPECT_GE(few_ways, 5) << "most levels have at most three ways to reach the goal and win";
    Pack back;
    PackError e;
    const std::string text = format_pack(pack);
    ASSERT_EQ(parse_pack(text.data(), text.size(), &back, &e), 0) << e.line << ": " << e.message;
    for (int n = 0; n < 8; ++n) EXPECT_EQ(back.chain_goal[n], pack.chain_goal[n]);
    // And from the command line, marked as such.
    const ToolRun t = run_tool({"--generate", "--seed=1", "--difficulty=easy", "--chains"});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("--chains\n"), std::string::npos);
    EXPECT_NE(t.out.find("\nname: Seed 1, easy, chains\n"), std::string::npos) << t.out;
    EXPECT_EQ(run_tool({"--generate", "--daily=2027-01-01", "--chains"}).status, 2);
}

// The bands are the series' own: with the grading a pack's levels get, the
// eight levels rank in the order their designer gave them, levels 1 and 2
// grade as easy, 3 and 4 as normal, 5 to 8 as hard.
TEST(GradeBands, TheSeriesFallsIntoTheBandsInItsOrder) {
    const PackDifficulty band[8] = {PackDifficulty::Easy,   PackDifficulty::Easy,   PackDifficulty::Normal,
                                    PackDifficulty::Normal, PackDifficulty::Hard,   PackDifficulty::Hard,
                                    PackDifficulty::Hard,   PackDifficulty::Hard};
    int64_t previous = 0;
    for (int n = 0; n < 8; ++n) {
        solver::EffortGrade g;
        ASSERT_TRUE(solver::grade_effort(challenge_levels[n], solver::pack_grade_options(), &g)) << n;
        if (n > 0) {
            EXPECT_TRUE(in_band(band[n], g.effort)) << "level " << n + 1 << ": " << g.effort;
        }
        EXPECT_GT(g.effort, previous) << "level " << n + 1;
        previous = g.effort;
    }
}


// The generator's drop is the game's: play_drop gives the field, the chain
// and the dango removed of drop_piece and settle_step run until Settled.
TEST(GeneratorDrop, GivesTheFieldAndChainOfSettleStep) {
    std::mt19937 random(20261216);
    int with_chain = 0, lost = 0;
    for (int round = 0; round < 3000; ++round) {
        // Settled fields of every height, as practice mode fills them.
        std::srand(static_cast<unsigned>(random()));
        Field field{};
        fill_random_field(field, 10 + static_cast<int>(random() % 80));
        while (settle_step(field) != Settled) {
        }
        if (first_filled_index(field) < drop_zone_cells) continue;
        Piece piece{};
        for (int8_t& v : piece.cells) v = static_cast<int8_t>(1 + random() % 4);
        piece.stock = 1;
        const int column = static_cast<int>(random() % 9);

        Field slow = field, quick = field;
        Piece dropped = piece, played = piece;
        drop_piece(slow, dropped, column);
        int chain = 0;
        for (SettleResult r; (r = settle_step(slow)) != Settled;) chain += r == Removed;
        int removed[5] = {};
        const int quick_chain = play_drop(quick, played, column, removed);
        ASSERT_TRUE(same_field(slow, quick)) << "round " << round;
        ASSERT_EQ(quick_chain, chain) << "round " << round;
        ASSERT_EQ(played.stock, dropped.stock) << "round " << round;
        ASSERT_EQ(removed[Red] + removed[Green] + removed[Blue] + removed[Magenta],
                  count_dango(field) + 4 - count_dango(slow))
            << "round " << round;
        for (int c = Red; c <= Magenta; ++c) {
            ASSERT_EQ(removed[c], count_color(field, c) +
                                      (piece.cells[0] == c) + (piece.cells[1] == c) + (piece.cells[2] == c) +
                                      (piece.cells[3] == c) - count_color(slow, c))
                << "round " << round << " colour " << c;
        }
        with_chain += chain >= 2;
        lost += first_filled_index(slow) < drop_zone_cells;
    }
    EXPECT_GT(with_chain, 50) << "chains were tried";
    EXPECT_GT(lost, 50) << "drops that stay in the drop zone were tried";
}

// The definition of trivial catches what it should: level 1 of the series
// is won by its one drop, the obvious one.
TEST(Trivial, OneObviousDropIsTrivial) {
    EXPECT_TRUE(obvious_line_wins(challenge_levels[0]));
    solver::LevelGrade g;
    ASSERT_TRUE(solver::grade_level(challenge_levels[0], 1000, &g));
    // Measure 0 is the bottom of the scale, and the generated packs must begin above it, so a
    // level like this one cannot open a pack.
    EXPECT_EQ(g.measure, 0);
    EXPECT_TRUE(solver::is_trivial(g));
    EXPECT_EQ(g.drops, 1);
    // Level 4 of the series is no such level: the obvious line fails.
    EXPECT_FALSE(obvious_line_wins(challenge_levels[3]));
    ASSERT_TRUE(solver::grade_level(challenge_levels[3], 100000, &g));
    EXPECT_GT(g.measure, 0);
    EXPECT_FALSE(solver::is_trivial(g));
}

// ---- The same pack everywhere -------------------------------------------------------------

// The packs as the Release build wrote them: any build on any machine must
// write the same bytes (the sanitizer build runs this test too).
TEST(SamePack, TheSameSeedGivesTheSameBytes) {
    struct Case {
        std::vector<const char*> args;
        uint64_t hash;
    } cases[] = {
        {{"--generate", "--seed=42", "--difficulty=easy"}, 0xd602df4d5c28b143ull},
        {{"--generate", "--seed=42", "--difficulty=normal"}, 0xa0e6bac6bb8c936full},
        // The daily packs of the days before deeper levels are kept as
        // their players played them.
        {{"--generate", "--daily=2026-12-24"}, 0x5aeb603fecc148ecull},
        {{"--generate", "--daily=2027-01-01"}, 0xc14d080388f4f3b2ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const ToolRun r = run_tool(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(fnv(r.out), c.hash) << std::hex << "0x" << fnv(r.out) << "ull\n" << r.out;
    }
    // Two runs in one process: nothing is left over from the first.
    EXPECT_EQ(run_tool(cases[1].args).out, run_tool(cases[1].args).out);
}

TEST(SamePack, TheDailyPackIsTheDaysOwn) {
    const ToolRun a = run_tool({"--generate", "--daily=2026-12-24"});
    const ToolRun b = run_tool({"--generate", "--daily=2026-12-24"});
    const ToolRun next = run_tool({"--generate", "--daily=2026-12-25"});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out, next.out);
    // The newlines on both sides make this match a whole line, so extra text after the date would
    // fail.
    EXPECT_NE(a.out.find("\nname: Daily 2026-12-24\n"), std::string::npos) << a.out;
    EXPECT_NE(next.out.find("\nname: Daily 2026-12-25\n"), std::string::npos);
    Pack pack;
    PackError e;
    ASSERT_EQ(parse_pack(a.out.data(), a.out.size(), &pack, &e), 0) << e.message;
    EXPECT_EQ(pack.level_count, 8);

    // The refused dates differ in kind: 29 February in a common year, a 13th month, a real date in
    // a year too early, a month and day without leading zeros, and no date at all.
    const struct {
        const char* arg;
        const char* says;
    } bad[] = {
        {"--daily=2026-02-29", "--daily: not a date"},
        {"--daily=2025-13-01", "--daily: not a date"},
        {"--daily=1999-12-31", "--daily: not a date"},
        {"--daily=2026-1-1", "--daily: not a date"},
        {"--daily=", "--daily: not a date"},
    };
    for (const auto& c : bad) {
        const ToolRun r = run_tool({"--generate", c.arg});
        EXPECT_EQ(r.status, 2) << c.arg;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // 2028 divides by 4, so its 29 February exists. Together with the refused 2026-02-29 this
    // shows that the length of the month depends on the year.
    EXPECT_EQ(run_tool({"--generate", "--daily=2028-02-29"}).status, 0) << "a leap day";
}

TEST(SamePack, OptionsThatDoNotGoTogetherAreRefused) {
    // Each message is matched by a fragment that tells its fault from the others. The seed
    // 18446744073709551616 is 2^64, one more than 64 bits can hold: it has to be refused and not
    // wrap round to 0.
    const struct {
        std::vector<const char*> args;
        const char* says;
    } cases[] = {
        {{"--generate", "--difficulty=medium"}, "--difficulty: easy, normal or hard"},
        {{"--generate", "--seed=-1"}, "--seed: not a whole number"},
        {{"--generate", "--seed=18446744073709551616"}, "--seed: not a whole number"},
        {{"--seed=3"}, "go with --generate"},
        {{"--generate", "--export"}, "exclude each other"},
        {{"--generate", "--daily", "--seed=1"}, "its own seed"},
        {{"--generate", "--name=../../x\x01"}, "--name"},
        {{"--check"}, "--check needs a pack file"},
        {{"--pack=a", "--daily"}, "exclude each other"},
        {{"--generate", "3"}, "do not go with"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run_tool(c.args);
        // Status 2 stands for bad usage. Standard output must stay empty, so that a caller who
        // redirects it into a file does not get half a pack.
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The counterpart to the refusals: options that do belong together are taken, and a name with
    // a space in it arrives whole.
    const ToolRun named = run_tool({"--generate", "--seed=5", "--difficulty=easy", "--name=Weekend puzzles"});
    EXPECT_EQ(named.status, 0);
    EXPECT_NE(named.out.find("\nname: Weekend puzzles\n"), std::string::npos);
}

// ---- Reading packs ---------------------------------------------------------------------

class PackFiles : public ModesTest {};

// The series' level 1 as text, won by dropping its piece unturned at column 4. The piece's two
// green land on the two green of column 5 and clear as four. The two red above them fall, join the
// two red of column 4 and clear as well: a chain of 2 and an empty field.
const char* const good_level =
    "level 1\n"
    "..........\n..........\n..........\n..........\n..........\n..........\n..........\n"
    "..........\n..........\n..........\n..........\n....RG....\n....RG....\n"
    "piece RR/GG 1\n";

// The lines of a pack: header, name, then the given lines.
std::string pack_text(const std::string& body, const char* name = "A pack") {
    return std::string("tamafuri-pack 1\nname: ") + name + "\n" + body;
}

// A level's 13 field rows from the given bottom rows (the rest empty).
std::string rows(std::vector<std::string> bottom) {
    std::string out;
    for (size_t r = bottom.size(); r < 13; ++r) out += "..........\n";
    for (const std::string& b : bottom) out += b + "\n";
    return out;
}

TEST_F(PackFiles, TheExportedSeriesIsProvenAndReadsBackByteForByte) {
    const ToolRun exported = run_tool({"--export"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    write_file("series.pack", exported.out);
    Pack pack;
    PackError e;
    ASSERT_EQ(read_pack_file("series.pack", &pack, &e), 0) << e.line << ": " << e.message;
    EXPECT_STREQ(pack.name, "Challenge Series");
    ASSERT_EQ(pack.level_count, 8);
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_TRUE(same_level(pack.levels[n], challenge_levels[n]));
        // The whole table entry, unused slots and padding included.
        EXPECT_EQ(std::memcmp(&pack.levels[n], &challenge_levels[n], sizeof(ChallengeLevel)), 0);
    }
    EXPECT_EQ(format_pack(pack).substr(0, 16), "tamafuri-pack 1\n");

    const ToolRun check = run_tool({"--check", "series.pack"});
    EXPECT_EQ(check.status, 0) << check.err;
    // A slow search may report its progress on the error stream, so the stream is searched for the
    // word of failure and not required to be empty.
    EXPECT_EQ(check.err.find("cannot"), std::string::npos) << "only progress lines of a slow search";
    for (int n = 1; n <= 8; ++n) {
        EXPECT_NE(check.out.find("Level " + std::to_string(n) + ": can be won"), std::string::npos) << check.out;
    }
    EXPECT_NE(check.out.find("series.pack: every level can be won"), std::string::npos);
}

// --check says under each level's line how many distinct ways win it, and
// whether that is exact or a proven lower bound once its budget ran out, and
// its grade: the figures of the count and the grade themselves. Level 2 of
// the series is counted in full, level 4 is not.
TEST_F(PackFiles, CheckCountsTheWaysToWinAndGradesEachLevel) {
    Pack pack;
    PackError e;
    const ToolRun exported = run_tool({"--export"});
    write_file("series.pack", exported.out);
    ASSERT_EQ(read_pack_file("series.pack", &pack, &e), 0) << e.message;
    pack.levels[0] = challenge_levels[1];
    pack.levels[1] = challenge_levels[3];
    pack.level_count = 2;
    write_file("two.pack", format_pack(pack));
    const ToolRun r = run_tool({"--check", "two.pack"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("two.pack: every level can be won"), std::string::npos) << r.out;
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const ChallengeLevel& level = pack.levels[n - 1];
        const solver::WayCount ways = solver::count_ways(level, solver::CountOptions{});
        solver::EffortGrade grade;
        ASSERT_TRUE(solver::grade_effort(level, solver::GradeOptions{}, &grade));
        ASSERT_TRUE(grade.complete);
        EXPECT_EQ(ways.exact, n == 1) << "level 2 of the series is counted in full, level 4 is not";
        // The level's own line as before, then the new one under it.
        const size_t at = r.out.find("Level " + std::to_string(n) + ": can be won in ");
        ASSERT_NE(at, std::string::npos) << r.out;
        const size_t second = r.out.find('\n', at) + 1;
        const std::string line = r.out.substr(second, r.out.find('\n', second) - second);
        const std::string count = std::to_string(ways.ways);
        const std::string said = ways.exact ? "  ways to win: " + count + ", exact (ways through the same fields are one)"
                                            : "  ways to win: at least " + count + ", a proven lower bound: the budget of " +
                                                  std::to_string(solver::CountOptions{}.max_drops) + " drops ran out";
        EXPECT_EQ(line.compare(0, said.size(), said), 0) << line;
        char figure[64];
        std::snprintf(figure, sizeof figure, "; grade %lld.%02lld (", static_cast<long long>(grade.effort / 100),
                      static_cast<long long>(grade.effort % 100));
        EXPECT_NE(line.find(figure), std::string::npos) << line;
        EXPECT_EQ(line.find("budget ran out with drops left unjudged"), std::string::npos) << line;
    }
}

TEST_F(PackFiles, APackThatCannotBeWonIsNamedWithStatus1) {
    // Level 2 of the pack: level 1 with a blue dango no piece can clear.
    std::string body = good_level;
    body += "level 2\n" + rows({"....RG....", "B...RG...."}) + "piece RR/GG 1\n";
    write_file("p", pack_text(body));
    const ToolRun r = run_tool({"--check", "p"});
    // Status 1 is for a pack that reads correctly but has a level without a win. A file that
    // cannot be read as a pack gives 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Level 1: can be won"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Level 2: cannot be won"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("p: level 2 cannot be won"), std::string::npos) << r.err;
}

// The largest trays the reader accepts, eight pieces of stock 63 over an
// empty field, still get their answer from --check: a tray of mixed pieces
// is too large to search and says so with status 3 once the search's
// budget is spent (it used to run for minutes); a tray of squares, each
// of which clears itself, is won in 504 drops and graded (its grading used
// to overflow the stack).
TEST_F(PackFiles, TheLargestTraysAreAnsweredWithinTheBudget) {
    struct Case {
        const char* name;
        const char* pieces[8];
        int status;
        const char* out;
    };
    const Case cases[] = {
        {"mixed", {"RG/BM", "GR/MB", "RR/GB", "BB/RM", "MM/GR", "GG/BR", "RB/GM", "BG/MR"}, 3,
         "Level 1: cannot be searched: too large"},
        {"squares", {"RR/RR", "GG/GG", "BB/BB", "MM/MM", "RR/RR", "GG/GG", "BB/BB", "MM/MM"}, 0,
         "Level 1: can be won in 504 drops"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = "level 1\n" + rows({});
        for (const char* piece : c.pieces) body += std::string("piece ") + piece + " 63\n";
        write_file("big.pack", pack_text(body));
        ASSERT_EQ(run_tool({"--validate", "big.pack"}).status, 0) << "a pack the reader accepts";
        const ToolRun r = run_tool({"--check", "big.pack"});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
    // The solver alone keeps to the budget it is given.
    ChallengeLevel level{};
    level.tray.count = 8;
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 4; ++k) level.tray.pieces[i].cells[k] = static_cast<int8_t>(1 + (i + k) % 4);
        level.tray.pieces[i].stock = 63;
    }
    solver::Options options;
    options.max_positions = 100'000;
    const solver::Solution sol = solver::solve_level(level, options);
    EXPECT_EQ(sol.verdict, solver::Verdict::Invalid);
    EXPECT_EQ(sol.positions, options.max_positions + 1);
}

TEST_F(PackFiles, EveryFaultIsNamedWithItsLine) {
    const std::string row = "..........\n";
    std::string nine_levels;
    for (int n = 1; n <= 9; ++n) {
        nine_levels += "level " + std::to_string(n) + "\n" + rows({"....RG....", "....RG...."}) + "piece RR/GG 1\n";
    }
    std::string nine_pieces = "level 1\n" + rows({"....RG....", "....RG...."});
    for (int i = 0; i < 9; ++i) nine_pieces += "piece RR/GG 1\n";
    const struct {
        const char* name;
        std::string text;
        int line;
        const char* says;
    } cases[] = {
        {"empty file", "", 0, "empty: not a Tamafuri pack"},
        {"only comments", "# nothing\n\n", 0, "empty"},
        {"no header", "name: x\n", 1, "not a Tamafuri pack"},
        {"another version", "tamafuri-pack 2\n", 1, "a pack format this version does not read"},
        {"no name", "tamafuri-pack 1\n" + std::string(good_level), 2, "the pack has no name"},
        {"empty name", "tamafuri-pack 1\nname:   \n", 2, "the name is empty"},
        {"long name", pack_text("", "12345678901234567890123456789012345678901"), 2, "longer than 40"},
        {"two names", pack_text("name: again\n"), 3, "a second name"},
        {"no levels", pack_text(""), 2, "no levels"},
        {"level 2 first", pack_text("level 2\n"), 3, "expected 'level 1'"},
        {"level without number", pack_text("level\n"), 3, "expected 'level 1'"},
        {"short row", pack_text("level 1\n" + row + ".........\n"), 5, "field row 1 has 9 characters, not 10"},
        {"long row", pack_text("level 1\n...........\n"), 4, "field row 0 has 11 characters"},
        {"unknown letter", pack_text("level 1\n" + rows({"....RX...."})), 16, "unknown letter 'X' in field row 12"},
        {"lower case", pack_text("level 1\n" + rows({"....rg...."})), 16, "unknown letter 'r'"},
        {"12 rows then a piece", pack_text("level 1\n" + rows({}).substr(11) + "piece RR/GG 1\n"), 16,
         "a piece before the field's 13 rows (12 so far)"},
        {"14 rows", pack_text("level 1\n" + rows({}) + row), 17, "a 14th field row"},
        {"no pieces", pack_text("level 1\n" + rows({"....RG...."})), 16, "level 1 has no pieces"},
        {"no pieces before the next level", pack_text("level 1\n" + rows({"R........."}) + "level 2\n"), 17,
         "level 1 has no pieces"},
        {"stock 0", pack_text("level 1\n" + rows({"RR........"}) + "piece RR/GG 0\n"), 17, "a stock must be"},
        {"stock 64", pack_text("level 1\n" + rows({"RR........"}) + "piece RR/GG 64\n"), 17, "from 1 to 63"},
        {"stock -1", pack_text("level 1\n" + rows({"RR........"}) + "piece RR/GG -1\n"), 17, "a stock must be"},
        {"stock word", pack_text("level 1\n" + rows({"RR........"}) + "piece RR/GG many\n"), 17, "a stock"},
        {"empty piece cell", pack_text("level 1\n" + rows({"RR........"}) + "piece R./GG 1\n"), 17,
         "a piece cell '.'"},
        {"piece shape", pack_text("level 1\n" + rows({"RR........"}) + "piece RRGG 1\n"), 17, "'TT/BB'"},
        {"piece words", pack_text("level 1\n" + rows({"RR........"}) + "piece RR/GG\n"), 17, "piece TT/BB STOCK"},
        {"nine pieces", pack_text(nine_pieces), 25, "level 1: more than 8 pieces"},
        {"nine levels", pack_text(nine_levels), 123, "more than 8 levels"},
        {"floating dango", pack_text("level 1\n" + rows({"R.........", ".........."}) + "piece RR/GG 1\n"), 15,
         "a dango above an empty cell"},
        {"group of four", pack_text("level 1\n" + rows({"GG........", "GGR......."}) + "piece RR/GG 1\n"), 15,
         "a group of four or more green dango"},
        {"dango in row 1",
         pack_text("level 1\n" + rows({"R.........", "B.........", "R.........", "B.........", "R.........",
                                       "B.........", "R.........", "B.........", "R.........", "B.........",
                                       "R.........", "B.........", "R........."}) +
                   "piece RR/GG 1\n"),
         4, "rows 0 and 1 (the drop zone) must be empty"},
        {"a stray line", pack_text(std::string(good_level) + "hello\n"), 18, "expected 'level 2', 'piece ...'"},
        {"piece before a level", pack_text("piece RR/GG 1\n"), 3, "a piece before the first 'level' line"},
        {"name after a level", pack_text(std::string(good_level) + "name: late\n"), 18, "a second name"},
        {"zero byte", pack_text(std::string("level 1\n.....\0....\n", 20)), 4, "a byte that is not text (0x00)"},
        {"escape byte", pack_text("level 1\n\x1b[2J\n"), 4, "a byte that is not text (0x1B)"},
        {"Latin-1 in a row", pack_text("level 1\n\xe9.........\n"), 4, "not plain ASCII"},
        {"very long line", pack_text(std::string(300, '.') + "\n"), 3, "a line longer than 200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pack pack;
        PackError e;
        // The length is passed with the pointer, so a zero byte is part of the text to be judged
        // and does not end it.
        EXPECT_EQ(parse_pack(c.text.data(), c.text.size(), &pack, &e), 1);
        // The line must match exactly, while the message is matched by a fragment, so that its
        // wording can grow without breaking the table.
        EXPECT_EQ(e.line, c.line) << e.message;
        EXPECT_NE(std::string(e.message).find(c.says), std::string::npos) << e.message;
    }

    // What is allowed: comments anywhere (any bytes in them), blank lines,
    // spaces around lines, carriage returns, a byte-order mark.
    const std::string friendly =
        "\xEF\xBB\xBFtamafuri-pack 1\r\n# \xe3\x83\x91\xe3\x83\x83\xe3\x82\xaf \xff\r\n  name:   Friendly pack  \r\n\n"
        "level 1\r\n" +
        rows({"....RG....", "  ....RG....  "}) + "# the tray\n\tpiece   RR/GG   1\n\n";
    Pack pack;
    PackError e;
    ASSERT_EQ(parse_pack(friendly.data(), friendly.size(), &pack, &e), 0) << e.line << ": " << e.message;
    EXPECT_STREQ(pack.name, "Friendly pack");
    // None of the tolerated extras may leak into the data: the result is the same puzzle as the
    // plain text gives.
    EXPECT_TRUE(same_level(pack.levels[0], challenge_levels[0]));
}

TEST_F(PackFiles, CheckReportsFileAndLineWithStatus2) {
    write_file("broken.pack", pack_text("level 1\n" + rows({"....RQ...."})));
    const ToolRun r = run_tool({"--check", "broken.pack"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "broken.pack:16: level 1: unknown letter 'Q' in field row 12: use . R G B M\n");
    EXPECT_EQ(r.out, "");
    // The other spelling of the option, here with an equals sign and below with the file as a
    // separate argument, must lead to the same answer.
    const ToolRun v = run_tool({"--validate=broken.pack"});
    EXPECT_EQ(v.status, 2);
    EXPECT_EQ(v.err, r.err);
    write_file("good.pack", pack_text(good_level));
    EXPECT_EQ(run_tool({"--validate", "good.pack"}).status, 0);
    const ToolRun missing = run_tool({"--check", "nothing-here.pack"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "nothing-here.pack: cannot open: No such file or directory\n");
}

TEST_F(PackFiles, HostileFilesGetAMessageNotACrash) {
    // Larger than a pack can be: refused without reading it all.
    {
        std::ofstream big("big.pack", std::ios::binary);
        big << pack_text(good_level);
        // The file starts as a valid pack and the filler is one long comment mark, so the text in
        // front gives no reason to refuse it. The filler alone has the size of the limit, and the
        // pack before it pushes the file over.
        big << std::string(pack_file_max, '#');
    }
    Pack pack;
    PackError e;
    EXPECT_EQ(read_pack_file("big.pack", &pack, &e), 1);
    EXPECT_EQ(e.line, 0);
    EXPECT_STREQ(e.message, "larger than 64 KiB: not a pack");
    // A 2 GB sparse file costs no more.
    const int fd = ::open("sparse.pack", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate sets the length without writing data, so the file claims 2 GB but takes hardly any
    // disk space. Reading it whole before checking the size would show as a slow test.
    ASSERT_EQ(::ftruncate(fd, 2'000'000'000), 0);
    ::close(fd);
    EXPECT_EQ(read_pack_file("sparse.pack", &pack, &e), 1);
    EXPECT_STREQ(e.message, "larger than 64 KiB: not a pack");

    // A folder, a FIFO (which must not block), nothing at all.
    fs::create_directory("folder.pack");
    EXPECT_EQ(read_pack_file("folder.pack", &pack, &e), 1);
    EXPECT_STREQ(e.message, "not a plain file");
    // Opening a FIFO for reading normally waits for a writer, and there is none here. A reader
    // that simply opened it would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo("fifo.pack", 0644), 0);
    EXPECT_EQ(read_pack_file("fifo.pack", &pack, &e), 1);
    EXPECT_STREQ(e.message, "not a plain file");

    // Binary junk of every kind: a message, never a crash.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        // Even rounds scatter junk into a valid pack, so that some of it gets past the header to
        // the later stages of the reader. Odd rounds are junk alone.
        std::string junk = round % 2 == 0 ? pack_text(good_level) : std::string();
        // From 0 to 399 bytes. With 0 an even round is an untouched pack, and junk that falls
        // inside a comment or a name may also be accepted, so both results below are legal.
        const size_t n = random() % 400;
        for (size_t i = 0; i < n; ++i) junk.insert(junk.begin() + static_cast<long>(random() % (junk.size() + 1)),
                                                   static_cast<char>(random()));
        const int r = parse_pack(junk.data(), junk.size(), &pack, &e);
        if (r == 1) {
            EXPECT_NE(e.message[0], 0);
            // The message must be terminated within its own array, even when it quotes bytes from
            // the input.
            EXPECT_LT(std::strlen(e.message), sizeof e.message);
        } else {
            // Whatever the reader accepts must be fit to play, however it came about.
            EXPECT_EQ(level_problem(pack.levels[0]), nullptr);
        }
    }
}

// ---- Playing a pack in the game ----------------------------------------------------------

// Levels 1 and 2 of the series as a pack of two.
Pack two_level_pack(const char* name = "Two of the series") {
    // Starts from zeros, so the six unused levels and the bytes behind the name are the same in
    // every pack made here.
    Pack pack{};
    // snprintf cuts a name that is too long and still terminates it.
    std::snprintf(pack.name, sizeof pack.name, "%s", name);
    pack.level_count = 2;
    pack.levels[0] = challenge_levels[0];
    pack.levels[1] = challenge_levels[1];
    return pack;
}

std::string pack_folder(const Pack& pack) {
    char id[17];
    // The id is 16 characters and a terminating zero. The folder prefix happens to be 16
    // characters long too, which is why substr(16) gives back the id in the tests below.
    pack_id(pack, id);
    return std::string("Save_data/packs/") + id;
}

// ---- Chain goals in a pack -----------------------------------------------------------------

// A level's `chain N` line: anywhere after its `level` line, once, N from 2
// to 9; everything else about it is refused with its line.
TEST_F(PackFiles, AChainGoalIsReadOnceALevelFrom2To9) {
    const std::string level1 = "level 1\n" + rows({"....RG....", "....RG...."});
    const std::string level2 = "level 2\n" + rows({"....R.....", "....R....."});
    const struct {
        const char* name;
        std::string body;
        int goal1, goal2;  // when read
        int line;          // when refused
        const char* says;
    } cases[] = {
        {"after the pieces", level1 + "piece RR/GG 1\nchain 2\n", 2, 0, 0, ""},
        {"before the field", "level 1\nchain 9\n" + rows({"....RG....", "....RG...."}) + "piece RR/GG 1\n", 9, 0, 0,
         ""},
        {"among the rows", "level 1\n..........\n  chain\t4  \n" + rows({"....RG....", "....RG...."}).substr(11) +
                               "piece RR/GG 1\n",
         4, 0, 0, ""},
        {"between the pieces", level1 + "piece RR/GG 1\nchain 3\npiece RR/GG 1\n", 3, 0, 0, ""},
        {"the second level only", level1 + "piece RR/GG 1\n" + level2 + "piece RG/GG 3\n# goal\nchain 5\n", 0, 5, 0,
         ""},
        {"both levels", level1 + "piece RR/GG 1\nchain 2\n" + level2 + "chain 3\npiece RG/GG 3\n", 2, 3, 0, ""},
        {"before any level", "chain 3\n" + level1 + "piece RR/GG 1\n", 0, 0, 3, "a chain goal before the first 'level' line"},
        {"twice", level1 + "piece RR/GG 1\nchain 3\nchain 3\n", 0, 0, 19, "level 1: a second chain goal"},
        {"twice apart", level1 + "chain 2\npiece RR/GG 1\nchain 4\n", 0, 0, 19, "level 1: a second chain goal"},
        {"a chain of 1", level1 + "piece RR/GG 1\nchain 1\n", 0, 0, 18, "level 1: a chain goal reads 'chain N', N a whole number from 2 to 9"},
        {"a chain of 0", level1 + "piece RR/GG 1\nchain 0\n", 0, 0, 18, "from 2 to 9"},
        {"a chain of 10", level1 + "piece RR/GG 1\nchain 10\n", 0, 0, 18, "from 2 to 9"},
        {"a negative chain", level1 + "piece RR/GG 1\nchain -3\n", 0, 0, 18, "from 2 to 9"},
        {"no number", level1 + "piece RR/GG 1\nchain\n", 0, 0, 18, "a chain goal reads 'chain N'"},
        {"a word", level1 + "piece RR/GG 1\nchain three\n", 0, 0, 18, "a chain goal reads 'chain N'"},
        {"two numbers", level1 + "piece RR/GG 1\nchain 3 4\n", 0, 0, 18, "a chain goal reads 'chain N'"},
        {"a goal of the second level", level1 + "piece RR/GG 1\n" + level2 + "chain 2\nchain 2\npiece RG/GG 3\n", 0,
         0, 33, "level 2: a second chain goal"},
        {"run together", level1 + "piece RR/GG 1\nchain3\n", 0, 0, 18, "expected 'level 2', 'piece ...', 'chain N'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = pack_text(c.body);
        Pack pack;
        PackError e;
        const int r = parse_pack(text.data(), text.size(), &pack, &e);
        if (c.line == 0) {
            ASSERT_EQ(r, 0) << e.line << ": " << e.message;
            EXPECT_EQ(pack.chain_goal[0], c.goal1);
            EXPECT_EQ(pack.chain_goal[1], c.goal2);
            for (int n = 2; n < pack_max_levels; ++n) EXPECT_EQ(pack.chain_goal[n], 0);
            EXPECT_EQ(std::memcmp(pack.levels[0].initial_field.cells, challenge_levels[0].initial_field.cells, field_cells), 0);
            EXPECT_EQ(std::memcmp(pack.levels[0].tray.pieces[0].cells, challenge_levels[0].tray.pieces[0].cells, 4), 0);
        } else {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(e.line, c.line) << e.message;
            EXPECT_NE(std::string(e.message).find(c.says), std::string::npos) << e.message;
        }
    }
}

// The writer puts a goal after its level's pieces and reads back the same
// goals; a pack without goals is written and named exactly as before goals
// were known (the names of the progress folders players have).
TEST_F(PackFiles, GoalsAreWrittenAfterThePiecesAndAPackWithoutKeepsItsBytesAndItsName) {
    const ToolRun exported = run_tool({"--export"});
    Pack series;
    PackError e;
    ASSERT_EQ(parse_pack(exported.out.data(), exported.out.size(), &series, &e), 0) << e.message;
    // A pack file as the writer always wrote it reads back to the same bytes.
    const std::string written = read_file(std::string(TAMAFURI_SOURCE_DIR) + "/tests/fuzz/corpus/pack/two_levels");
    Pack corpus;
    ASSERT_EQ(parse_pack(written.data(), written.size(), &corpus, &e), 0) << e.message;
    EXPECT_EQ(format_pack(corpus), written);
    const Pack two = two_level_pack();
    const std::string two_text = pack_text("\n" + std::string(good_level) + "\nlevel 2\n" + rows({"....R....."}) +
                                           "piece RG/GG 3\n", "Two of the series");
    EXPECT_EQ(format_pack(two), two_text) << "a pack without goals, as it was always written";
    char id[17];
    pack_id(series, id);
    EXPECT_STREQ(id, "06919d6c3ca0b9db") << "the series as a pack, named as before goals";
    pack_id(two, id);
    EXPECT_STREQ(id, "9d42a2535806c301") << "levels 1 and 2 of the series, named as before goals";

    // Goals on the same levels: written after the pieces, read back alike,
    // and a folder of their own for each set of goals.
    std::set<std::string> names = {pack_folder(two)};
    for (const auto& goals : {std::pair{2, 0}, std::pair{0, 2}, std::pair{3, 0}, std::pair{2, 3}, std::pair{9, 9}}) {
        SCOPED_TRACE(std::to_string(goals.first) + " " + std::to_string(goals.second));
        Pack pack = two;
        pack.chain_goal[0] = static_cast<int8_t>(goals.first);
        pack.chain_goal[1] = static_cast<int8_t>(goals.second);
        const std::string text = format_pack(pack);
        std::string expected = two_text;
        if (goals.second != 0) expected += "chain " + std::to_string(goals.second) + "\n";
        if (goals.first != 0) {
            expected.insert(expected.find("\n\nlevel 2") + 1, "chain " + std::to_string(goals.first) + "\n");
        }
        EXPECT_EQ(text, expected);
        Pack back;
        ASSERT_EQ(parse_pack(text.data(), text.size(), &back, &e), 0) << e.line << ": " << e.message;
        EXPECT_EQ(back.chain_goal[0], goals.first);
        EXPECT_EQ(back.chain_goal[1], goals.second);
        EXPECT_TRUE(same_level(back.levels[0], two.levels[0]) && same_level(back.levels[1], two.levels[1]));
        EXPECT_EQ(format_pack(back), text);
        EXPECT_TRUE(names.insert(pack_folder(pack)).second) << "a folder of its own";
    }
}

// A small pack with chain goals: level 1 is won with a chain of 2 in one
// order of its two pieces only; level 2 is won only with chains of 1.
const char* const goal_level_1 =
    "level 1\n"
    "..........\n..........\n..........\n..........\n..........\n..........\n..........\n"
    "..........\n..........\n..........\n..........\n..........\nRGG.GG....\n"
    "piece RB/BB 1\npiece BR/RG 1\n";
const char* const goal_level_2 =
    "level 2\n"
    "..........\n..........\n..........\n..........\n..........\n..........\n..........\n"
    "..........\n..........\n..G..G....\n..G..G....\n..G..G....\n..R..R....\n"
    "piece GR/GR 2\n";

TEST_F(PackFiles, CheckProvesTheChainGoalOrNamesTheLevelThatCannotMeetIt) {
    write_file("one.pack", pack_text(std::string(goal_level_1) + "chain 2\n"));
    write_file("two.pack", pack_text(std::string(goal_level_1) + "chain 2\n" + goal_level_2 + "chain 2\n"));
    write_file("plain.pack", pack_text(std::string(goal_level_1) + goal_level_2));
    for (const char* file : {"one.pack", "two.pack", "plain.pack"}) {
        EXPECT_EQ(run_tool({"--validate", file}).status, 0) << file;
    }
    Pack pack;
    PackError e;
    ASSERT_EQ(read_pack_file("two.pack", &pack, &e), 0) << e.message;

    // Provable: the win shown meets the goal, and only the ways that meet it count.
    const ToolRun one = run_tool({"--check", "one.pack"});
    ASSERT_EQ(one.status, 0) << one.out << one.err;
    const size_t at = one.out.find("Level 1: can be won in 2 drops, best chain ");
    ASSERT_NE(at, std::string::npos) << one.out;
    const int best = std::stoi(one.out.substr(at + 43));
    EXPECT_GE(best, 2);
    EXPECT_EQ(one.out.compare(at + 44, 31, ", meeting its chain goal of 2; "), 0) << one.out;
    solver::CountOptions goal_ways;
    goal_ways.min_chain = 2;
    const solver::WayCount ways = solver::count_ways(pack.levels[0], goal_ways);
    const solver::WayCount all_ways = solver::count_ways(pack.levels[0], {});
    ASSERT_TRUE(ways.exact && all_ways.exact);
    EXPECT_LT(ways.ways, all_ways.ways) << "some ways miss the goal";
    EXPECT_NE(one.out.find("  ways to win with a chain of 2 or more: " + std::to_string(ways.ways) + ", exact"),
              std::string::npos)
        << one.out;
    EXPECT_NE(one.out.find("one.pack: every level can be won"), std::string::npos);

    // Not provable: level 2 is named, with status 1, as a level that cannot be won.
    const ToolRun two = run_tool({"--check", "two.pack"});
    EXPECT_EQ(two.status, 1) << two.out << two.err;
    EXPECT_NE(two.out.find("Level 1: can be won"), std::string::npos) << two.out;
    EXPECT_NE(two.out.find("Level 2: cannot be won with a chain of 2 or more (every line searched"), std::string::npos)
        << two.out;
    EXPECT_NE(two.err.find("two.pack: level 2 cannot be won with a chain of 2 or more"), std::string::npos) << two.err;
    EXPECT_EQ(two.out.find("every level can be won"), std::string::npos);

    // The same levels without goals are won, and their lines say nothing of goals.
    const ToolRun plain = run_tool({"--check", "plain.pack"});
    EXPECT_EQ(plain.status, 0) << plain.out << plain.err;
    EXPECT_NE(plain.out.find("Level 2: can be won in 2 drops, best chain 1; "), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("chain goal"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("  ways to win: " + std::to_string(all_ways.ways) + ", exact"), std::string::npos)
        << plain.out;
}

// Every file under Save_data outside its packs folder, with its bytes.
std::map<std::string, std::string> series_saves() {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator("Save_data")) {
        const std::string rel = e.path().string();
        // rfind from position 0 tests for a prefix. The packs folder is the one place where a pack
        // may write, so it is left out of the comparison.
        if (rel.rfind("Save_data/packs", 0) == 0) continue;
        // Folders are listed as well, so that even an empty one created by mistake shows up as a
        // difference.
        files[rel] = e.is_regular_file() ? read_file(e.path()) : "<folder>";
    }
    return files;
}

class PackGame : public ModesTest {
protected:
    void SetUp() override {
        ModesTest::SetUp();
        // A player who has played the series before.
        write_file("Save_data/Level1_Save", "");
        // Level 1 gets an empty marker, which means played, and level 2 a clear token. The pack
        // test below ends up with the marks the other way round, so mixing up the two sets cannot
        // go unnoticed.
        write_file("Save_data/Level2_Save", clear_token(2));
        write_file("Save_data/log_easy_hands", scrambled("12\n"));
        write_file("Save_data/log_easy_chain", scrambled("3\n"));
        // Taken after the player's files are written. Tests compare against it at the end to show
        // that playing a pack left the series' markers and logs alone.
        before_ = series_saves();
    }
    void TearDown() override {
        // The choice is kept by the program, not by the menu call, so it would carry over into the
        // next test.
        choose_pack(nullptr);
        ModesTest::TearDown();
    }
    std::map<std::string, std::string> before_;
};

// The text drawn at (x, y) in a frame, or "<nothing>".
std::string text_at(const headless::Frame& f, int x, int y) {
    for (const TextRecord& t : f.texts) {
        if (t.x == x && t.y == y) return t.text;
    }
    return "<nothing>";
}

TEST_F(PackGame, TheMenuShowsThePacksNameAsItsTitleAndEachLevelsMark) {
    const Pack pack = two_level_pack();
    choose_pack(&pack);
    press_keys({key_down, key_down, key_esc});
    EXPECT_EQ(run_challenge_series(), 1);
    const auto& frames = headless::frames();
    ASSERT_EQ(frames.size(), 3u) << "Down on the last item does nothing";
    const headless::Frame& f = frames[0];
    ASSERT_EQ(f.texts.size(), 6u);
    // The name where "Challenge Series" stands, as large and as red.
    EXPECT_EQ(f.texts[0].text, "Two of the series");
    EXPECT_EQ(std::tie(f.texts[0].x, f.texts[0].y, f.texts[0].size, f.texts[0].color),
              std::make_tuple(50, 50, 64, red));
    EXPECT_FALSE(f.has("Challenge Series"));
    EXPECT_EQ(f.texts[1].text, sjis("難易度"));
    EXPECT_EQ(f.texts[2].text, "Level1");
    EXPECT_EQ(f.texts[3].text, "Level2");
    // Neither level played yet: "―" beside each, in white.
    for (int i = 0; i < 2; ++i) {
        const TextRecord& m = f.texts[4 + i];
        EXPECT_EQ(std::tie(m.text, m.x, m.y, m.size, m.color), std::make_tuple(sjis("―"), 183, 182 + 32 * i, 32, white));
    }
    EXPECT_EQ(frames[2].find("Level2")->color, red);
    EXPECT_EQ(series_saves(), before_);

    // Without a pack the menu is the series' again, eight levels, no name.
    choose_pack(nullptr);
    press_keys({key_esc});
    EXPECT_EQ(run_challenge_series(), 1);
    EXPECT_EQ(headless::frames().back().texts.size(), 10u);
    EXPECT_EQ(headless::frames().back().texts[0].text, "Challenge Series");
    EXPECT_FALSE(headless::frames().back().has("Two of the series"));
}

TEST_F(PackGame, ALongNameIsDrawnAsLargeAsItFits) {
    // name length | size | y, beside "Challenge Series" at 64 pixels from y = 50
    const struct {
        size_t length;
        int size, y;
    } cases[] = {{1, 64, 50}, {18, 64, 50}, {19, 32, 66}, {36, 32, 66}, {37, 16, 74}, {40, 16, 74}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string name(c.length, 'W');
        const Pack pack = two_level_pack(name.c_str());
        choose_pack(&pack);
        headless::reset();
        press_keys({key_esc});
        run_challenge_series();
        const TextRecord& t = headless::frames().back().texts[0];
        EXPECT_EQ(std::tie(t.text, t.x, t.y, t.size), std::make_tuple(name, 50, c.y, c.size));
        EXPECT_LE(t.x + static_cast<int>(c.length) * c.size / 2, 640) << "within the screen";
        // On the record screen the name stands at 32 where it fits, else 16.
        headless::reset();
        press_keys({key_esc});
        run_record_screen();
        const headless::Frame& r = headless::frames().back();
        const int record_y = c.length <= 36 ? 282 : 290;
        EXPECT_EQ(text_at(r, 50, record_y), name);
        EXPECT_EQ(r.find(name)->size, c.length <= 36 ? 32 : 16);
    }
}

// Each level of the chosen pack with its mark, from the pack's own markers:
// cleared, played, never played; the series' markers do not count.
TEST_F(PackGame, TheMenuMarksTheLevelsPlayedAndClearedInBothLanguages) {
    Pack pack = two_level_pack();
    pack.level_count = 3;
    pack.levels[2] = challenge_levels[2];
    choose_pack(&pack);
    mark_pack_level(1, true);
    mark_pack_level(2, false);
    write_file("Save_data/Level3_Save", clear_token(3));  // the series' level 3
    const struct {
        bool english;
        const char* marks[3];
    } cases[] = {{false, {"○", "×", "―"}}, {true, {"cleared", "played", "-"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english ? "English" : "Japanese");
        app_state.english = c.english ? 1 : 0;
        headless::reset();
        press_keys({key_down, key_esc});
        EXPECT_EQ(run_challenge_series(), 1);
        ASSERT_EQ(headless::frames().size(), 2u);
        for (const headless::Frame& f : headless::frames()) {
            for (int i = 0; i < 3; ++i) EXPECT_EQ(text_at(f, 183, 182 + 32 * i), sjis(c.marks[i])) << i;
        }
        EXPECT_EQ(text_at(headless::frames()[0], 50, 50), "Two of the series");
    }
    EXPECT_EQ(series_saves()["Save_data/Level1_Save"], "") << "the series' level 1 stays played";
}

TEST_F(PackGame, AWonLevelIsMarkedInThePacksFolderOnly) {
    const Pack pack = two_level_pack();
    choose_pack(&pack);
    const std::string folder = pack_folder(pack);
    EXPECT_EQ(pack_marker_path(1), folder + "/Level1_Save");
    EXPECT_EQ(pack_marker_path(3), nullptr);

    // Level 2 of the pack left at once, then level 1 won.
    headless::press({key_down});
    headless::press({key_enter});
    headless::press({key_esc}, 0, 30, game_start_ms);
    EXPECT_EQ(run_challenge_series(), 0);
    EXPECT_EQ(read_file(folder + "/Level2_Save"), "") << "played";
    EXPECT_EQ(read_file(folder + "/Level1_Save"), "<none>") << "never played";

    headless::press({key_enter});
    headless::press({key_enter}, 0, 30, game_start_ms);
    press_keys({key_right, key_right, key_right, key_right, key_enter, key_enter});
    EXPECT_EQ(run_challenge_series(), 0);
    EXPECT_TRUE(headless::frames().back().has("Mission is complete."));
    EXPECT_EQ(read_file(folder + "/Level1_Save"), clear_token(1));
    // Beside the markers, the pack as it was played.
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"Level1_Save", "Level2_Save", "pack"}));
    EXPECT_EQ(read_file(folder + "/pack"), format_pack(pack));
    EXPECT_EQ(listing("Save_data/packs"), std::vector<std::string>{folder.substr(16)});
    EXPECT_EQ(series_saves(), before_) << "the series' markers and the logs are untouched";

    // The record screen shows the pack's progress under its name, where
    // "Challenge Series" stands, and the series' own marks below.
    headless::press({key_enter});
    run_record_screen();
    const headless::Frame& r = headless::frames().back();
    const auto at = [&](int x, int y) { return text_at(r, x, y); };
    EXPECT_EQ(at(50, 282), "Two of the series");
    EXPECT_EQ(std::tie(r.find("Two of the series")->size, r.find("Two of the series")->color),
              std::make_tuple(32, cyan));
    EXPECT_EQ(at(50, 314), sjis("Lv.1　　Lv.2"));
    EXPECT_EQ(at(50, 330), sjis(" ○")) << "level 1 cleared";
    EXPECT_EQ(at(129, 330), sjis("×")) << "level 2 played";
    EXPECT_EQ(at(131, 330), "<nothing>") << "no third level";
    EXPECT_EQ(at(50, 198), sjis("　　　少ない　　　  12　   12.00")) << "the practice rows as ever";
    EXPECT_EQ(at(50, 354), "Challenge Series");
    EXPECT_EQ(at(378, 354), sjis("×○――――――")) << "the series' level 1 played, level 2 cleared";
    EXPECT_EQ(at(514, 354), "1/8");
    EXPECT_EQ(at(50, 370), "<nothing>") << "no other pack played";

    // Without the pack the record screen shows the series' own marks.
    choose_pack(nullptr);
    headless::press({key_enter});
    run_record_screen();
    const headless::Frame& s = headless::frames().back();
    EXPECT_FALSE(s.has("Two of the series"));
    EXPECT_TRUE(s.has(sjis(" ×")));  // the series' level 1: played
    EXPECT_TRUE(s.has(sjis("○")));   // level 2: cleared
}

TEST_F(PackGame, TheFolderIsNamedByTheLevelsNeverByTheName) {
    const Pack a = two_level_pack("../../../tmp/evil");
    const Pack b = two_level_pack("Another name");
    Pack c = two_level_pack();
    c.levels[1].tray.pieces[0].stock = 2;
    EXPECT_EQ(pack_folder(a), pack_folder(b)) << "the same puzzles share their progress";
    EXPECT_NE(pack_folder(a), pack_folder(c));
    const std::string id = pack_folder(a).substr(16);
    ASSERT_EQ(id.size(), 16u);
    for (char ch : id) EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << id;

    choose_pack(&a);
    headless::press({key_enter});
    headless::press({key_esc}, 0, 30, game_start_ms);
    EXPECT_EQ(run_challenge_series(), 0);
    EXPECT_EQ(listing("Save_data/packs"), std::vector<std::string>{id});
    EXPECT_EQ(read_file(pack_folder(a) + "/Level1_Save"), "");
    // The pack kept beside the markers carries the name it was last played
    // under; the folder stays the same.
    EXPECT_EQ(read_file(pack_folder(a) + "/pack"), format_pack(a));
    choose_pack(&b);
    mark_pack_level(1, false);
    EXPECT_EQ(read_file(pack_folder(a) + "/pack"), format_pack(b));
    EXPECT_EQ(listing("Save_data/packs"), std::vector<std::string>{id});
}

// Level 1 of a pack asks for a chain of 2, which one order of its two
// pieces sets off; level 2 has no goal.
Pack goal_pack() {
    const std::string text = pack_text(std::string(goal_level_1) + "chain 2\n" + goal_level_2, "Chains");
    Pack pack{};
    PackError e;
    EXPECT_EQ(parse_pack(text.data(), text.size(), &pack, &e), 0) << e.line << ": " << e.message;
    return pack;
}

// Plays level `number` of the chosen pack from the level menu with the
// presses of the drops, and confirms the end message.
uint8_t play_pack_level(int number, const std::vector<solver::Drop>& drops) {
    for (int i = 1; i < number; ++i) headless::press({key_down});
    headless::press({key_enter});
    const std::vector<int> keys = solver::drop_presses(drops);
    for (size_t k = 0; k < keys.size(); ++k) headless::press({keys[k]}, 0, 30, k == 0 ? game_start_ms : 20);
    headless::press({key_enter});
    return run_challenge_series();
}

// A frame of the puzzle screen, in either language.
bool is_puzzle(const headless::Frame& f) { return is_puzzle_frame(f) || f.has("Available pieces"); }

// The puzzle screen's frames since frame `from`, as their texts.
std::vector<std::vector<std::tuple<std::string, int, int, int, int32_t>>> puzzle_texts(size_t from) {
    std::vector<std::vector<std::tuple<std::string, int, int, int, int32_t>>> out;
    const auto& frames = headless::frames();
    for (size_t i = from; i < frames.size(); ++i) {
        if (!is_puzzle(frames[i])) continue;
        out.emplace_back();
        for (const TextRecord& t : frames[i].texts) out.back().emplace_back(t.text, t.x, t.y, t.size, t.color);
    }
    return out;
}

// The goal stands under the counters with how far the game's best chain
// has come; emptying the field with every piece short of it is a lost game
// with its reason, and the level is marked played; a win that reaches it
// clears the level. A level without a goal plays as the series' levels do.
TEST_F(PackGame, AChainGoalIsShownAndOnlyAWinThatReachesItClearsTheLevel) {
    const Pack pack = goal_pack();
    ASSERT_EQ(pack.chain_goal[0], 2);
    choose_pack(&pack);
    const std::string marker = pack_folder(pack) + "/Level1_Save";
    const solver::Solution plain = solver::solve_level(pack.levels[0], solver::Options{});
    solver::Options options;
    options.min_chain = 2;
    const solver::Solution reaching = solver::solve_level(pack.levels[0], options);
    ASSERT_EQ(plain.verdict, solver::Verdict::Winnable);
    ASSERT_EQ(reaching.verdict, solver::Verdict::Winnable);
    ASSERT_LT(plain.best_chain, 2) << "the solver's first win falls short of the goal";

    const struct {
        bool english;
        const char *goal, *not_yet, *reached, *missed;
    } cases[] = {
        {false, "連鎖目標:2", "未達成", "達成", "連鎖目標に届きませんでした"},
        {true, "Chain goal:2", "Not yet", "Reached", "The chain goal was not reached."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english ? "English" : "Japanese");
        app_state.english = c.english ? 1 : 0;
        fs::remove_all(pack_folder(pack));

        // The field emptied with every piece, a chain of 1 at most.
        size_t from = headless::frames().size();
        EXPECT_EQ(play_pack_level(1, plain.drops), 0);
        auto frames = puzzle_texts(from);
        ASSERT_FALSE(frames.empty());
        for (const headless::Frame* f = &headless::frames()[from]; f <= &headless::frames().back(); ++f) {
            if (!is_puzzle(*f)) continue;
            EXPECT_EQ(text_at(*f, 10, 198), sjis(c.goal));
            EXPECT_EQ(text_at(*f, 10, 214), sjis(c.not_yet));
        }
        const headless::Frame* last = &headless::frames().back();
        while (!is_puzzle(*last)) --last;
        EXPECT_EQ(count_dango(drawn_field(*last)), 0);
        EXPECT_EQ(text_at(*last, 160, 230), "Mission is failure.");
        EXPECT_EQ(text_at(*last, 160, 282), sjis(c.missed));
        EXPECT_FALSE(last->has("Mission is complete."));
        EXPECT_EQ(read_file(marker), "") << "played, not cleared";

        // The order that sets off the chain of 2.
        from = headless::frames().size();
        EXPECT_EQ(play_pack_level(1, reaching.drops), 0);
        bool reached_shown = false, not_yet_first = false;
        for (size_t i = from; i < headless::frames().size(); ++i) {
            const headless::Frame& f = headless::frames()[i];
            if (!is_puzzle(f)) continue;
            EXPECT_EQ(text_at(f, 10, 198), sjis(c.goal));
            const std::string state = text_at(f, 10, 214);
            if (!reached_shown && state == sjis(c.not_yet)) not_yet_first = true;
            if (state == sjis(c.reached)) {
                reached_shown = true;
                EXPECT_EQ(solver_fixture::counter(f, c.english ? "Best chain:" : "最大の連鎖数:"), 2);
            } else {
                EXPECT_EQ(state, sjis(c.not_yet));
                EXPECT_FALSE(reached_shown) << "once reached, it stays";
            }
        }
        EXPECT_TRUE(not_yet_first && reached_shown);
        last = &headless::frames().back();
        while (!is_puzzle(*last)) --last;
        EXPECT_EQ(text_at(*last, 160, 230), "Mission is complete.");
        EXPECT_EQ(text_at(*last, 160, 282), "<nothing>");
        EXPECT_EQ(read_file(marker), clear_token(1));
    }
    EXPECT_EQ(series_saves(), before_) << "the series' markers and logs untouched";

    // Level 2 has no goal: its frames are those of the puzzle screen as the
    // series plays it, and its win clears it.
    app_state.english = 0;
    const solver::Solution second = solver::solve_level(pack.levels[1], solver::Options{});
    ASSERT_EQ(second.verdict, solver::Verdict::Winnable);
    const size_t from = headless::frames().size();
    EXPECT_EQ(play_pack_level(2, second.drops), 0);
    const auto in_pack = puzzle_texts(from);
    EXPECT_EQ(read_file(pack_folder(pack) + "/Level2_Save"), clear_token(2));
    headless::reset();
    ASSERT_EQ(platform_init(), 0);
    for (int key : solver::drop_presses(second.drops)) headless::press({key});
    headless::press({key_enter});
    Field field = pack.levels[1].initial_field;
    PieceSet pieces = pack.levels[1].tray;
    EXPECT_EQ(run_puzzle(field, pieces).outcome, Won);
    EXPECT_EQ(in_pack, puzzle_texts(0));
}

TEST_F(PackGame, WithoutSaveDataNothingIsSaved) {
    // Saving depends on the folder being there. Neither choosing nor playing a pack may create it.
    fs::remove_all("Save_data");
    const Pack pack = two_level_pack();
    choose_pack(&pack);
    headless::press({key_enter});
    headless::press({key_esc}, 0, 30, game_start_ms);
    EXPECT_EQ(run_challenge_series(), 0);
    EXPECT_FALSE(fs::exists("Save_data"));
}

// A pack of the first `levels` levels of the series, its own by `variant`
// (the last level's first stock), played as the games given say: level and
// won. No pack is chosen afterwards.
Pack played_pack(const char* name, int levels, int variant, std::initializer_list<std::pair<int, bool>> games) {
    Pack pack{};
    std::snprintf(pack.name, sizeof pack.name, "%s", name);
    pack.level_count = static_cast<int8_t>(levels);
    for (int n = 0; n < levels; ++n) pack.levels[n] = challenge_levels[n];
    pack.levels[levels - 1].tray.pieces[0].stock = variant;
    choose_pack(&pack);
    for (auto [level, won] : games) mark_pack_level(level, won);
    choose_pack(nullptr);
    return pack;
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> tree_of(const fs::path& top) {
    std::map<std::string, std::string> files;
    if (!fs::exists(top)) return files;
    for (const auto& e : fs::recursive_directory_iterator(top)) {
        files[e.path().string()] = e.is_regular_file() ? read_file(e.path()) : "<folder>";
    }
    return files;
}

class PlayedPacks : public PackGame {
protected:
    void SetUp() override {
        PackGame::SetUp();
        // Two daily packs, two of the player's own, and the one chosen.
        played_pack("Weekend", 2, 7, {{2, false}});
        played_pack("Daily 2026-12-23", 3, 1, {{1, true}});
        played_pack("Another", 2, 5, {{1, false}});
        played_pack("Daily 2026-12-24", 8, 14, {{2, false}, {1, true}, {2, true}, {3, false}});
        chosen_ = played_pack("Chosen", 2, 3, {{1, true}});
        // What is no pack played: a pack file of other levels than its
        // folder's, markers without a pack, a folder of another name, a
        // file, an unreadable pack.
        fs::create_directories("Save_data/packs/0123456789abcdef");
        write_file("Save_data/packs/0123456789abcdef/pack", format_pack(two_level_pack()));
        fs::create_directories("Save_data/packs/fedcba9876543210");
        write_file("Save_data/packs/fedcba9876543210/Level1_Save", clear_token(1));
        fs::create_directories("Save_data/packs/notes");
        write_file("Save_data/packs/notes/pack", format_pack(two_level_pack()));
        write_file("Save_data/packs/readme", "x");
        fs::create_directories("Save_data/packs/00000000000000aa");
        write_file("Save_data/packs/00000000000000aa/pack", "tamafuri-pack 1\nname: broken\n");
    }
    Pack chosen_;
};

TEST_F(PlayedPacks, TheListHoldsThePacksPlayedTheDailyPacksNewestFirst) {
    PlayedPack list[8];
    ASSERT_EQ(list_played_packs(list, 8), 5);
    const struct {
        const char* name;
        const char* date;
        int levels;
        std::vector<int8_t> marks;
        int cleared, played;
    } want[] = {
        {"Daily 2026-12-24", "2026-12-24", 8, {Cleared, Cleared, Played, NeverPlayed, NeverPlayed, NeverPlayed, NeverPlayed, NeverPlayed}, 2, 1},
        {"Daily 2026-12-23", "2026-12-23", 3, {Cleared, NeverPlayed, NeverPlayed}, 1, 0},
        {"Another", "", 2, {Played, NeverPlayed}, 0, 1},
        {"Chosen", "", 2, {Cleared, NeverPlayed}, 1, 0},
        {"Weekend", "", 2, {NeverPlayed, Played}, 0, 1},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_STREQ(list[i].name, want[i].name);
        EXPECT_STREQ(list[i].date, want[i].date);
        ASSERT_EQ(list[i].level_count, want[i].levels);
        EXPECT_EQ(std::vector<int8_t>(list[i].marks, list[i].marks + want[i].levels), want[i].marks);
        EXPECT_EQ(std::make_pair(int{list[i].cleared}, int{list[i].played}),
                  std::make_pair(want[i].cleared, want[i].played));
    }
    EXPECT_EQ(std::string(list[3].id), pack_folder(chosen_).substr(16));
    // Fewer places than packs: the first in the same order, and the count
    // of all; the pack left out is not counted.
    PlayedPack two[2];
    ASSERT_EQ(list_played_packs(two, 2), 5);
    EXPECT_STREQ(two[0].name, "Daily 2026-12-24");
    EXPECT_STREQ(two[1].name, "Daily 2026-12-23");
    ASSERT_EQ(list_played_packs(list, 8, list[3].id), 4);
    EXPECT_STREQ(list[3].name, "Weekend");
    // No packs folder: no packs.
    fs::remove_all("Save_data/packs");
    EXPECT_EQ(list_played_packs(list, 8), 0);
}

TEST_F(PlayedPacks, TheRecordScreenListsThemUnderTheSeriesMarksInBothLanguages) {
    const std::map<std::string, std::string> files = tree_of("Save_data");
    choose_pack(&chosen_);
    const struct {
        bool english;
        // y | name | marks | count
        std::vector<std::tuple<int, std::string, std::string, std::string>> rows;
    } cases[] = {
        {false,
         {{354, "Challenge Series", "×○――――――", "1/8"},
          {370, "Daily 2026-12-24", "○○×―――――", "2/8"},
          {386, "Daily 2026-12-23", "○――", "1/3"},
          {402, "Another", "×―", "0/2"},
          {418, "Weekend", "―×", "0/2"}}},
        {true,
         {{354, "Challenge Series", "pC------", "1/8"},
          {370, "Daily 2026-12-24", "CCp-----", "2/8"},
          {386, "Daily 2026-12-23", "C--", "1/3"},
          {402, "Another", "p-", "0/2"},
          {418, "Weekend", "-p", "0/2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english ? "English" : "Japanese");
        app_state.english = c.english ? 1 : 0;
        headless::reset();
        press_keys({key_esc});
        run_record_screen();
        ASSERT_EQ(headless::frames().size(), 1u);
        const headless::Frame& f = headless::frames().back();
        for (const auto& [y, name, marks, count] : c.rows) {
            EXPECT_EQ(text_at(f, 50, y), name) << y;
            EXPECT_EQ(text_at(f, 378, y), sjis(marks.c_str())) << y;
            EXPECT_EQ(text_at(f, 514, y), count) << y;
            EXPECT_EQ(f.find(name)->color, y == 354 ? cyan : white);
            EXPECT_EQ(f.find(name)->size, 16);
        }
        EXPECT_EQ(text_at(f, 50, 434), "<nothing>");
        // The chosen pack stands above, where the series' marks stood.
        EXPECT_EQ(text_at(f, 50, 282), "Chosen");
        EXPECT_EQ(f.texts.back().y, 418) << "nothing drawn after the list";
        // Every row within the screen.
        for (const TextRecord& t : f.texts) EXPECT_LE(t.y + t.size, 480);
    }
    EXPECT_EQ(tree_of("Save_data"), files) << "the record screen only reads";

    // More packs than rows: five, and how many more.
    for (int i = 0; i < 4; ++i) played_pack(("More " + std::to_string(i)).c_str(), 2, 20 + i, {{1, false}});
    choose_pack(&chosen_);
    for (bool english : {false, true}) {
        app_state.english = english ? 1 : 0;
        headless::reset();
        press_keys({key_esc});
        run_record_screen();
        const headless::Frame& f = headless::frames().back();
        EXPECT_EQ(text_at(f, 50, 434), "More 1");
        EXPECT_EQ(text_at(f, 50, 450), english ? std::string("and 3 more") : sjis("ほか3パック"));
        EXPECT_EQ(f.texts.back().y, 450);
    }
}

// With no pack chosen every screen of the game is the series' own, frame for
// frame, sound for sound and file for file, however many packs were played
// before and whichever was chosen last: the tour of every screen in a folder
// with packs played draws, plays and writes what it does in a folder that
// never saw one, and its frames are the game's from before packs.
TEST_F(PlayedPacks, WithoutAPackEveryScreenIsTheSeriesByteForByte) {
    struct Run {
        std::vector<uint64_t> pixels;
        std::vector<std::vector<std::tuple<std::string, int, int, int, int32_t>>> texts;
        std::vector<std::tuple<int32_t, int, int, int>> sounds;
        std::map<std::string, std::string> files;
    };
    const auto tour = [](const fs::path& folder) {
        std::map<std::string, Run> runs;
        const fs::path before = fs::current_path();
        fs::current_path(folder);
        for (const screen_tour::Scene& scene : screen_tour::scenes()) {
            // The series' saves afresh for each scene; the packs stay.
            for (const auto& e : fs::directory_iterator("Save_data")) {
                if (e.path().filename() != "packs") fs::remove_all(e.path());
            }
            Run& r = runs[scene.name];
            for (const headless::Frame& f : screen_tour::run_scene(scene)) {
                r.pixels.push_back(screen_tour::pixel_hash(f));
                r.texts.emplace_back();
                for (const TextRecord& t : f.texts) r.texts.back().emplace_back(t.text, t.x, t.y, t.size, t.color);
            }
            for (const headless::SoundCall& c : headless::sound_calls()) {
                r.sounds.emplace_back(c.time_ms, static_cast<int>(c.op), c.handle, c.mode);
            }
            r.files = series_saves();
        }
        fs::current_path(before);
        return runs;
    };
    const std::map<std::string, std::string> packs = tree_of("Save_data/packs");
    ASSERT_GT(packs.size(), 10u);
    // The last pack chosen, then none.
    choose_pack(&chosen_);
    choose_pack(nullptr);
    const std::map<std::string, Run> with_packs = tour(".");
    EXPECT_EQ(tree_of("Save_data/packs"), packs) << "no pack's files touched";

    fs::create_directories("plain/Save_data");
    const std::map<std::string, Run> plain = tour("plain");
    ASSERT_EQ(with_packs.size(), screen_tour::scenes().size());
    for (const auto& [name, run] : plain) {
        SCOPED_TRACE(name);
        const Run& other = with_packs.at(name);
        EXPECT_EQ(run.pixels, screen_tour::frames_before.at(name));
        EXPECT_EQ(other.pixels, run.pixels);
        EXPECT_EQ(other.texts, run.texts);
        EXPECT_EQ(other.sounds, run.sounds);
        EXPECT_EQ(other.files, run.files);
    }
}

TEST_F(PackGame, TheChosenPackFileHoldsForOneStart) {
    fs::create_directory("Configuration_data");
    write_file(chosen_pack_file, format_pack(two_level_pack()));
    // The title's cursor is a global that keeps its value from one run to the next. The scripted
    // Down reaches the right item only from the top.
    title_cursor = 0;
    // Title: Down to "Challenge Series", Enter; the pack's menu; Esc; close.
    press_keys({key_down, key_enter});
    headless::press({key_esc}, 0, 30, 600);
    headless::close_window(100);
    EXPECT_EQ(app_main(), 0);
    EXPECT_FALSE(fs::exists(chosen_pack_file)) << "taken at the start";
    bool shown = false;
    for (const headless::Frame& f : headless::frames()) shown = shown || f.has("Two of the series");
    EXPECT_TRUE(shown);

    // The next start plays the series.
    headless::reset();
    title_cursor = 0;
    press_keys({key_down, key_enter});
    headless::press({key_esc}, 0, 30, 600);
    headless::close_window(100);
    EXPECT_EQ(app_main(), 0);
    EXPECT_EQ(chosen_pack(), nullptr);
    bool series = false;
    for (const headless::Frame& f : headless::frames()) {
        EXPECT_FALSE(f.has("Two of the series"));
        // The pack has two levels, so an item Level8 can only come from the series' own menu.
        series = series || f.has("Level8");
    }
    EXPECT_TRUE(series);
    EXPECT_EQ(series_saves(), before_);
}

TEST_F(PackGame, AMalformedChosenPackEndsTheStartWithStatus2AndNoWindow) {
    fs::create_directory("Configuration_data");
    // The junk case is built with an explicit length because it contains zero bytes, and its
    // literal is split after \x7f because the E that follows would be read as another hex digit.
    // The oversized case is one byte over the limit and names no line.
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"a bad letter", pack_text("level 1\n" + rows({"....RZ...."})),
         "Configuration_data/pack:16: level 1: unknown letter 'Z'"},
        {"junk", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "Configuration_data/pack:1: a "},
        {"too large", std::string(pack_file_max + 1, '#'), "Configuration_data/pack: larger than 64 KiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(chosen_pack_file, c.bytes);
        // Clears the frames and window state of the case before, so that the checks for no window
        // and no frames speak of this start alone.
        headless::reset();
        testing::internal::CaptureStderr();
        const int status = app_main();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_FALSE(headless::window_settings().initialised) << "no window";
        EXPECT_TRUE(headless::frames().empty());
        // The file is removed even though it was refused. Otherwise one bad pack would stop every
        // later start as well.
        EXPECT_FALSE(fs::exists(chosen_pack_file)) << "the next start plays the series";
        EXPECT_EQ(chosen_pack(), nullptr);
    }
    EXPECT_EQ(series_saves(), before_);
}

TEST_F(PackGame, AFolderInPlaceOfTheChosenPackIsNamedOnceAndTheSeriesIsPlayed) {
    fs::create_directories(fs::path(chosen_pack_file) / "inside");
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        headless::reset();
        title_cursor = 0;
        press_keys({key_down, key_enter});
        headless::press({key_esc}, 0, 30, 600);
        headless::close_window(100);
        testing::internal::CaptureStderr();
        EXPECT_EQ(app_main(), 0) << "every start goes on";
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said,
                  "tamafuri: Configuration_data/pack is a folder, not a pack: it was left as it is and the challenge "
                  "series is played\n");
        EXPECT_EQ(chosen_pack(), nullptr);
        bool series = false;
        for (const headless::Frame& f : headless::frames()) series = series || f.has("Level8");
        EXPECT_TRUE(series);
        EXPECT_TRUE(fs::is_directory(fs::path(chosen_pack_file) / "inside")) << "the player's folder stays";
    }
}

// ---- The helpers on packs -------------------------------------------------------------------

TEST_F(PackFiles, HintAndSolveTakeAPackOrTheDailyPack) {
    write_file("two.pack", format_pack(two_level_pack()));
    const ToolRun hint = run_tool({"--hint", "1", "--pack=two.pack"});
    EXPECT_EQ(hint.status, 0) << hint.err;
    // The whole line is compared. It names the same drop that is traced at good_level, column 4
    // without a turn.
    EXPECT_EQ(hint.out, "Level 1, first drop: take slot 0, no turn, drop at column 4  -> chain 2\n");
    const ToolRun out_of_range = run_tool({"--hint", "3", "--pack", "two.pack"});
    EXPECT_EQ(out_of_range.status, 2);
    EXPECT_NE(out_of_range.err.find("no level '3': the pack's levels are 1 to 2"), std::string::npos)
        << out_of_range.err;
    const ToolRun all = run_tool({"--pack=two.pack"});
    EXPECT_EQ(all.status, 0);
    EXPECT_NE(all.out.find("Level 2: can be won in 3 drops"), std::string::npos) << all.out;
    EXPECT_EQ(all.out.find("Level 3"), std::string::npos);

    write_file("bad.pack", "tamafuri-pack 1\nname: x\nlevel 1\n...\n");
    const ToolRun bad = run_tool({"--hint", "1", "--pack=bad.pack"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "bad.pack:4: level 1: field row 0 has 3 characters, not 10\n");

    // The daily pack's first level, hinted: the drop the solver's first win
    // starts with, and it wins on the screen.
    const ToolRun daily = run_tool({"--hint", "1", "--daily=2026-12-24"});
    EXPECT_EQ(daily.status, 0) << daily.err;
    // rfind from position 0 checks that the output starts with this text. The slot, turn and
    // column that follow depend on the pack.
    EXPECT_EQ(daily.out.rfind("Level 1, first drop: take slot ", 0), 0u) << daily.out;
    const ToolRun generated = run_tool({"--generate", "--daily=2026-12-24"});
    Pack pack;
    PackError e;
    ASSERT_EQ(parse_pack(generated.out.data(), generated.out.size(), &pack, &e), 0);
    // The pack is read back from the tool's own output and solved here, so the win on the screen
    // is for the level as a player would receive it.
    const solver::Solution sol = solver::solve_level(pack.levels[0], solver::Options{});
    ASSERT_EQ(sol.verdict, solver::Verdict::Winnable);
    Field end;
    EXPECT_EQ(play_on_screen(pack.levels[0], sol.drops, &end).outcome, Won);
}

// The walkthrough, --hint and --watch of a level with a chain goal show a
// win that reaches it, or say that there is none.
TEST_F(PackFiles, TheWalkthroughHintAndWatchShowAWinThatReachesTheGoal) {
    write_file("goal.pack", pack_text(std::string(goal_level_1) + "chain 2\n" + goal_level_2 + "chain 2\n"));
    Pack pack;
    PackError e;
    ASSERT_EQ(read_pack_file("goal.pack", &pack, &e), 0) << e.message;
    solver::Options options;
    options.min_chain = 2;
    const solver::Solution sol = solver::solve_level(pack.levels[0], options);
    ASSERT_EQ(sol.verdict, solver::Verdict::Winnable);

    const ToolRun all = run_tool({"--pack=goal.pack"});
    EXPECT_EQ(all.status, 1) << all.err;
    EXPECT_NE(all.out.find("Level 1: can be won in 2 drops, best chain " + std::to_string(sol.best_chain) +
                           ", meeting its chain goal of 2\n"),
              std::string::npos)
        << all.out;
    EXPECT_NE(all.out.find("Level 2: cannot be won with a chain of 2 or more"), std::string::npos) << all.out;

    const ToolRun hint = run_tool({"--hint", "1", "--pack=goal.pack"});
    EXPECT_EQ(hint.status, 0) << hint.err;
    EXPECT_EQ(hint.out.rfind("Level 1, first drop: take slot " + std::to_string(sol.drops[0].slot) + ", ", 0), 0u)
        << hint.out;
    EXPECT_NE(hint.out.find("drop at column " + std::to_string(sol.drops[0].column)), std::string::npos) << hint.out;
    const ToolRun none = run_tool({"--hint", "2", "--pack=goal.pack"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out.rfind("Level 2: cannot be won with a chain of 2 or more", 0), 0u) << none.out;

    for (const char* d : {"Configuration_data", "Sound_Effect", "Music"}) fs::create_directory(d);
    write_file("Configuration_data/screen", "x");
    headless::reset();
    headless::press({key_enter}, 0, 30, 10'000'000);
    const ToolRun watched = run_tool({"--watch", "1", "--pace=0", "--pack=goal.pack"});
    EXPECT_EQ(watched.status, 0) << watched.err;
    const headless::Frame& last = headless::frames().back();
    EXPECT_TRUE(last.has("Mission is complete."));
    EXPECT_EQ(text_at(last, 10, 198), sjis("連鎖目標:2"));
    EXPECT_EQ(text_at(last, 10, 214), sjis("達成"));
    EXPECT_EQ(listing("Save_data"), std::vector<std::string>{}) << "watching saves nothing";
}

TEST_F(PackFiles, WatchPlaysAPacksLevelAndSavesNothing) {
    for (const char* d : {"Configuration_data", "Sound_Effect", "Music"}) fs::create_directory(d);
    write_file("Configuration_data/screen", "x");
    write_file("Configuration_data/speed", "xxx");
    write_file("two.pack", format_pack(two_level_pack()));
    write_file("Save_data/Level1_Save", "");
    headless::reset();
    // A press scheduled far in the future, so that the watched game has finished by then and Enter
    // confirms its end message.
    headless::press({key_enter}, 0, 30, 10'000'000);
    const ToolRun r = run_tool({"--watch", "2", "--pace=0", "--pack=two.pack"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(headless::frames().back().has("Mission is complete."));
    // Watching level 2 to its win must leave no marker for it and no packs folder, so the player's
    // one file is all there is.
    EXPECT_EQ(listing("Save_data"), std::vector<std::string>{"Level1_Save"});
    EXPECT_EQ(read_file("Save_data/Level1_Save"), "");

    headless::reset();
    const ToolRun bad = run_tool({"--watch", "3", "--pack=two.pack"});
    EXPECT_EQ(bad.status, 2);
    // The level number is checked before the window is opened, so a wrong one costs the user a
    // message and no flashing window.
    EXPECT_FALSE(headless::window_settings().initialised);
}

}  // namespace
