// The command line of tamafuri-solve: the options, the texts it prints and
// its exit status. The work is the search's: solve_level, generate_pack,
// grade_level, daily_pack; and the watch screen's for --watch.
#include "screens/solve_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rules/pack.h"
#include "screens/watch.h"
#include "search/count.h"
#include "search/daily.h"
#include "search/generate.h"
#include "search/grade.h"
#include "search/solver.h"

namespace solver {

namespace {

// The whole text is the format string of one fprintf, so a percent sign added to it must be
// doubled. The pace limits and the default of 333 are typed out here and do not follow max_pace_ms
// and default_pace_ms when those change.
void print_usage(FILE* f) {
    std::fprintf(f,
                 "Usage: tamafuri-solve [OPTION]... [LEVEL]...\n"
                 "  or:  tamafuri-solve --hint LEVEL\n"
                 "  or:  tamafuri-solve --watch LEVEL [--pace=MS]\n"
                 "  or:  tamafuri-solve --generate [--seed=N] [--difficulty=D] [--name=TEXT]\n"
                 "  or:  tamafuri-solve --generate --daily[=YYYY-MM-DD]\n"
                 "  or:  tamafuri-solve --check FILE | --validate FILE | --export\n"
                 "Finds a winning sequence of drops for challenge levels 1 to 8 (all eight\n"
                 "when no LEVEL is given), or proves by exhaustive search that none exists.\n"
                 "With --pack or --daily the levels are a pack's instead.\n"
                 "\n"
                 "  --best-chain SECONDS  after the first win, keep looking this long for a\n"
                 "                        sequence with a longer best chain\n"
                 "  --exhaustive          skip the beam search; search every move in depth\n"
                 "  --hint LEVEL          print only the first drop of the level, as a nudge\n"
                 "  --watch LEVEL         play the level in the game window and watch the\n"
                 "                        solution played out, from a game folder (the\n"
                 "                        working directory: its settings and sounds); your\n"
                 "                        own key, button or click, or closing the window,\n"
                 "                        stops it; nothing is saved\n"
                 "  --pace MS             with --watch, milliseconds between key presses,\n"
                 "                        0 to 10000 (default 333)\n"
                 "  --pack FILE           the levels of the pack FILE\n"
                 "  --daily[=YYYY-MM-DD]  the levels of the daily pack of that day (UTC;\n"
                 "                        today when no date is given)\n"
                 "  --generate            write a new pack of eight proven levels, easiest\n"
                 "                        first, to standard output\n"
                 "  --seed N              with --generate: the seed, 0 to 2^64-1 (the same\n"
                 "                        seed gives the same pack); default: from the clock\n"
                 "  --difficulty D        with --generate: easy, normal (default) or hard\n"
                 "  --chains              with --generate: every level also asks for a chain\n"
                 "                        of at least 3 to 5 somewhere in its win\n"
                 "  --name TEXT           with --generate: the pack's name\n"
                 "  --check FILE          prove every level of the pack FILE winnable (a level\n"
                 "                        with a 'chain N' goal by a win that meets it)\n"
                 "  --validate FILE       only read the pack FILE and report what is wrong\n"
                 "  --export              write the eight challenge levels as a pack\n"
                 "  -h, --help            show this help and exit\n"
                 "\n"
                 "Each drop reads: take the piece in tray slot S (0 at the top), press Up T\n"
                 "times (clockwise turns, counted from the way the piece is turned at that\n"
                 "moment: a piece keeps its turns between drops), move it to column C (0 at\n"
                 "the left, the column of its left half, 0 to 8) and drop it.\n"
                 "\n"
                 "Exit status: 0 every level asked was solved (with --watch: the show\n"
                 "ended; with --check: every level can be won), 1 a level cannot be won,\n"
                 "2 bad arguments or a malformed pack (FILE:LINE: what is wrong), 3 a level\n"
                 "that cannot be searched or a pack that cannot be made, 4 no window could\n"
                 "be opened.\n");
}

// Takes the text only when strtod used all of it: "2.5" passes, while "2.5s" leaves end at the 's'
// and is refused. strtod also reads "inf" and "nan", which isfinite turns away. *value may be
// written even when the result is false, so callers look at the result first.
bool parse_number(const char* text, double* value) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return *end == '\0' && std::isfinite(*value);
}

// Hands back the exit status along with the message, so that a check in solver_main can print and
// leave in one return statement.
int bad_arguments(FILE* err, const std::string& message) {
    std::fprintf(err, "tamafuri-solve: %s\nTry 'tamafuri-solve --help' for more information.\n",
                 message.c_str());
    return 2;
}

// "take slot S, Up once, drop at column C  -> chain N" and the line's end.
void print_drop(FILE* out, const Drop& d) {
    // The index is d.turns & 3, which keeps it within the four words for whatever number of turns
    // comes in: four turns bring a piece round again, so 5 reads as "Up once".
    static const char* const turn_words[4] = {"no turn", "Up once", "Up twice", "Up 3 times"};
    std::fprintf(out, "take slot %d, %s, drop at column %d", d.slot, turn_words[d.turns & 3], d.column);
    // A drop that sets off no chain gets no chain note, only the end of its line.
    if (d.chain > 0) std::fprintf(out, "  -> chain %d", d.chain);
    std::fprintf(out, "\n");
}

// " with a chain of N or more" for a level whose win must hold a chain
// (a pack level's goal), otherwise nothing.
std::string goal_words(int chain_goal) {
    // The words start with a space, so they can follow "won" or "win" directly and leave no gap
    // when there is no goal.
    return chain_goal > 0 ? " with a chain of " + std::to_string(chain_goal) + " or more" : std::string();
}

// Says why a level has no drops to show; true when it has.
bool has_drops(FILE* out, int number, const Solution& sol, int chain_goal = 0) {
    // True means the verdict is Winnable, not that sol.drops holds anything: a level can be won
    // without a drop, and --hint tests for that itself. The stream is the caller's choice; --watch
    // sends the reason to err, the other callers to out.
    switch (sol.verdict) {
        case Verdict::Invalid:
            std::fprintf(out, "Level %d: cannot be searched: %s\n", number, sol.message);
            return false;
        case Verdict::Unwinnable:
            // The count is cast to unsigned long long because %llu needs exactly that type,
            // whatever type the platform uses for a 64-bit count.
            std::fprintf(out, "Level %d: cannot be won%s (every line searched: %llu positions in %.2f s)\n",
                         number, goal_words(chain_goal).c_str(), static_cast<unsigned long long>(sol.positions),
                         sol.seconds);
            return false;
        case Verdict::Winnable:
            break;
    }
    return true;
}

// Turns a verdict into the exit status promised in the usage text. The --watch and --hint branches
// call it only after has_drops returned false, so there it yields 1 or 3.
int status_of(const Solution& sol) {
    switch (sol.verdict) {
        case Verdict::Invalid: return 3;
        case Verdict::Unwinnable: return 1;
        case Verdict::Winnable: break;
    }
    return 0;
}

// ", meeting its chain goal of N" after a level's best chain, or nothing.
std::string goal_met_words(int chain_goal) {
    return chain_goal > 0 ? ", meeting its chain goal of " + std::to_string(chain_goal) : std::string();
}

// A level without a win gets its one line from has_drops and nothing more. Otherwise the summary
// comes first, then the numbered drops, then what the search cost.
void print_solution(FILE* out, int number, const Solution& sol, int chain_goal) {
    const unsigned long long positions = sol.positions;
    if (!has_drops(out, number, sol, chain_goal)) return;
    const size_t n = sol.drops.size();
    std::fprintf(out, "Level %d: can be won in %zu drop%s, best chain %d%s\n", number, n,
                 n == 1 ? "" : "s", sol.best_chain, goal_met_words(chain_goal).c_str());
    // A field may still have something to clear before the first drop. That chain belongs to no
    // drop in the list, so it gets a line of its own.
    if (sol.opening_chain > 0) {
        std::fprintf(out, "  the field settles first with a chain of %d\n", sol.opening_chain);
    }
    for (size_t i = 0; i < n; ++i) {
        // Drops are numbered from 1 for the reader, and the width of 2 keeps the lines level once
        // the numbers reach 10.
        std::fprintf(out, "  %2zu. ", i + 1);
        print_drop(out, sol.drops[i]);
    }
    std::fprintf(out, "  (%llu positions searched in %.2f s)\n", positions, sol.seconds);
}

}  // namespace

namespace {

// True when `arg` is the option `name`, given alone ("--name VALUE") or with
// its value ("--name=VALUE"); *value then points at the value, or is nullptr
// when the command line ends before it.
bool is_option(const std::string& arg, const char* name, int argc, const char* const* argv, int& i,
               const char** value) {
    // Taking the value from the next argument moves i, which is the caller's loop counter, so the
    // loop does not read the value again as a level or an option. The next argument is taken
    // whatever it looks like, even with a leading dash, and the caller judges it.
    const size_t n = std::strlen(name);
    if (arg == name) {
        *value = i + 1 < argc ? argv[++i] : nullptr;
        return true;
    }
    // The '=' must stand right after the name, so "--packs=x" does not pass for --pack. "--pack="
    // does match and gives an empty text rather than nullptr, which is why callers that need text
    // test for both.
    if (arg.compare(0, n, name) == 0 && arg.size() > n && arg[n] == '=') {
        *value = argv[i] + n + 1;
        return true;
    }
    return false;
}

// 1 to 8 for the text of a level number, otherwise 0.
int level_number_of(const char* text) {
    // The order of the tests matters: once text[0] is known to be a digit it cannot be the
    // terminator, so text[1] may be read. "12" fails on its second character.
    if (text == nullptr || text[0] < '1' || text[0] > '8' || text[1] != '\0') return 0;
    return text[0] - '0';
}

// Used when no --pace was given, which solver_main recognises by pace_ms still being -1.
constexpr int default_pace_ms = 333;
// Positions --check lets the careful player enter to grade a level.
constexpr uint64_t check_grade_cap = 2000;
// Has five digits, the length at which pace_of stops reading; a larger limit with more digits
// needs that length changed too.
constexpr int max_pace_ms = 10000;

// 0 to 10000 for the text of a pace in whole milliseconds, otherwise -1.
int pace_of(const char* text) {
    // At most five characters keep ms at 99999 or below, so the sum cannot overflow before the
    // limit is tested. Leading zeros count as characters: "00250" is 250, but "000250" is refused.
    if (text == nullptr || *text == '\0' || std::strlen(text) > 5) return -1;
    int ms = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return -1;
        // Each digit moves the earlier ones up a place: "250" goes through 2 and 25 to 250.
        ms = ms * 10 + (*c - '0');
    }
    return ms <= max_pace_ms ? ms : -1;
}

}  // namespace

namespace {

// The levels a command works on: the challenge series, a pack file or a
// day's pack.
struct Table {
    // Not owned: it points at the caller's array or at `pack` in this same table. A copy of a
    // Table would keep pointing into the one it was copied from, so it is filled once and used in
    // place.
    const ChallengeLevel* levels = nullptr;
    // The highest level number allowed; numbers from the command line are compared with it before
    // they index levels or chain_goals.
    int count = 0;
    const char* what = "levels are 1 to 8";  // said of a level number out of range
    Pack pack;                               // the pack read or made
    // Holds the text that `what` points at for a pack, so it must not change after `what` has been
    // set.
    std::string range;
    const int8_t* chain_goals = nullptr;     // a pack's, by level; none for the series

    // `number` counts from 1 and is used as an index unchecked, so it must already lie within 1 to
    // count.
    int goal_of(int number) const { return chain_goals != nullptr ? chain_goals[number - 1] : 0; }
};

// A whole number 0 to 2^64 - 1 in decimal, or false.
bool parse_seed(const char* text, uint64_t* seed) {
    // 2^64 - 1 has 20 digits, so a longer text is refused at once. Signs, spaces and points are no
    // digits and fail in the loop.
    if (text == nullptr || *text == '\0' || std::strlen(text) > 20) return false;
    uint64_t v = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(*c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap round unnoticed. With v =
        // 1844674407370955161 a last digit 5 just fits, as (UINT64_MAX - 5) / 10 is that same
        // number; for a 6 the bound is one lower and the seed is refused.
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *seed = v;
    return true;
}

// The index of a word is cast to PackDifficulty when a pack is made, so the order must stay that
// of the enum. The words go into the default pack name and the pack's heading comment, and the
// check of --difficulty spells them out a second time.
const char* const difficulty_words[3] = {"easy", "normal", "hard"};

// Writes a finished pack for --generate, with and without --daily. Returns the exit status: 0, or
// 3 when the output could not be written.
int print_pack(FILE* out, const Pack& pack, const std::vector<GeneratedLevel>& levels, const std::string& made_by) {
    // One comment for each level the pack can hold; levels beyond that are passed over, and places
    // with no level keep an empty comment.
    std::string comments[pack_max_levels];
    for (size_t i = 0; i < levels.size() && i < pack_max_levels; ++i) {
        // The fuller comment needs an effort grade; a level whose effort counts no drops is
        // described by its LevelGrade alone.
        comments[i] = levels[i].effort.drops > 0 ? level_comment(levels[i]) : grade_comment(levels[i].grade);
    }
    const std::string text = format_pack(pack, comments, made_by.c_str());
    // Written as plain bytes and not as a format, because a pack's name may hold a percent sign.
    std::fwrite(text.data(), 1, text.size(), out);
    // The flush comes before ferror because a full disk or a closed pipe may show only when the
    // buffered text is really written.
    std::fflush(out);
    return std::ferror(out) ? 3 : 0;
}

// --check's second line for a level: its distinct ways to win, exact or a
// proven lower bound once the count's budget of drops is spent, and the
// person-solving grade, each within a budget of drops.
// The level was just won by the solver's drops, so a count that found none
// yet still has that one way. With a chain goal only the ways that meet it
// count.
void print_ways_and_grade(FILE* out, const ChallengeLevel& level, int chain_goal) {
    // The budget is the default one of CountOptions; the same object is read again below to name
    // that budget in the message.
    CountOptions count_options;
    count_options.min_chain = chain_goal;
    const WayCount ways = count_ways(level, count_options);
    const std::string counted = "  ways to win" + goal_words(chain_goal) + ": ";
    if (!ways.valid) {
        std::fprintf(out, "%scannot be counted: %s", counted.c_str(), ways.message);
    } else if (ways.exact) {
        std::fprintf(out, "%s%llu, exact (ways through the same fields are one)", counted.c_str(),
                     static_cast<unsigned long long>(ways.ways));
    } else {
        // The floor of 1 is for a count that ran out before it met a win: 0 ways counted is
        // printed as "at least 1".
        std::fprintf(out, "%sat least %llu, a proven lower bound: the budget of %llu drops ran out (ways through the same fields are one)",
                     counted.c_str(), static_cast<unsigned long long>(std::max<uint64_t>(ways.ways, 1)),
                     static_cast<unsigned long long>(count_options.max_drops));
    }
    // The grading a generated pack's levels get, so that a pack's comments
    // and --check agree; a win must meet the goal there too.
    GradeOptions grade_options = pack_grade_options();
    grade_options.min_chain = chain_goal;
    EffortGrade grade;
    // The line begun by the count is still open here, so both branches start with "; " and end it.
    if (!grade_effort(level, grade_options, &grade)) {
        std::fprintf(out, "; grade: none, no win found within its budget\n");
    } else {
        // The grade is kept in hundredths: 1234 prints as 12.34, and the two-digit padding makes
        // 705 come out as 7.05, not 7.5.
        std::fprintf(out, "; grade %lld.%02lld (the drops a person plays, on average, to win)%s\n",
                     static_cast<long long>(grade.effort / 100), static_cast<long long>(grade.effort % 100),
                     grade.complete ? "" : ", its budget ran out with drops left unjudged");
    }
}

// --check: every level proven, or the first one that cannot be won named.
int check_pack(FILE* out, FILE* err, const char* path, Options options) {
    // Each level goes through solving, replaying the drops found, grading and counting, and the
    // first failure ends the run. `options` is a copy, so the level number and goal set for each
    // level do not reach the caller. Returns 0, 1, 2 or 3 as the usage text lists them.
    Pack pack;
    PackError e;
    if (read_pack_file(path, &pack, &e) != 0) {
        // A line number above 0 places the error within the file; without one only the file is
        // named.
        if (e.line > 0) {
            std::fprintf(err, "%s:%d: %s\n", path, e.line, e.message);
        } else {
            std::fprintf(err, "%s: %s\n", path, e.message);
        }
        return 2;
    }
    std::fprintf(out, "%s: \"%s\", %d level%s\n", path, pack.name, pack.level_count,
                 pack.level_count == 1 ? "" : "s");
    int status = 0;
    for (int n = 1; n <= pack.level_count; ++n) {
        const int goal = pack.chain_goal[n - 1];
        // Both fields belong to one level and are set anew each time round; a goal left over from
        // the level before would change what counts as a win.
        options.level_number = n;
        options.min_chain = goal;
        const Solution sol = solve_level(pack.levels[n - 1], options);
        if (sol.verdict != Verdict::Winnable) {
            has_drops(out, n, sol, goal);
            // The joined string is a temporary that lives until the end of this statement, so its
            // c_str() holds for the call. Taken into a pointer beforehand it would dangle.
            std::fprintf(err, "%s: level %d cannot be %s\n", path, n,
                         sol.verdict == Verdict::Unwinnable ? ("won" + goal_words(goal)).c_str() : "searched");
            std::fflush(out);
            status = sol.verdict == Verdict::Unwinnable ? 1 : 3;
            break;
        }
        // The drops are played again by the rules, so the report does not rest on the search's
        // word. Their best chain is measured here too, and it is this value, not sol.best_chain,
        // that is held against the goal and printed. A goal of 0 is met by any win.
        int best = 0;
        if (replay(pack.levels[n - 1], sol.drops, &best) != 1 || best < goal) {
            std::fprintf(err, "%s: level %d: the solver's drops do not win%s when replayed\n", path, n,
                         goal_words(goal).c_str());
            return 3;
        }
        LevelGrade g;
        const size_t drops = sol.drops.size();
        std::fprintf(out, "Level %d: can be won in %zu drop%s, best chain %d%s; ", n, drops, drops == 1 ? "" : "s",
                     best, goal_met_words(goal).c_str());
        // Grading stops at check_grade_cap positions. A level that needs more is still winnable,
        // so it is reported as "over 2000" and does not change the status.
        if (grade_level(pack.levels[n - 1], check_grade_cap, &g)) {
            std::fprintf(out, "difficulty %d%s\n", g.measure, is_trivial(g) ? " (trivial)" : "");
        } else {
            std::fprintf(out, "difficulty over %llu\n", static_cast<unsigned long long>(check_grade_cap));
        }
        print_ways_and_grade(out, pack.levels[n - 1], goal);
        // Levels can take long, so each one's lines are sent on at once, also when the output is a
        // file or a pipe.
        std::fflush(out);
    }
    if (status == 0) std::fprintf(out, "%s: every level can be won\n", path);
    return status;
}

}  // namespace

// Reads all arguments first, then refuses combinations that do not go together, then runs one
// command and returns its status. The order holds the rest up: no search starts and no pack is
// read before the whole command line has been accepted. `levels` must hold pack_max_levels
// entries, as --export copies that many.
int solver_main(int argc, const char* const* argv, const ChallengeLevel* levels, FILE* out,
                FILE* err) {
    Options options;
    // The search reports its progress on err, apart from the results on out, so that redirected
    // results hold only the answers.
    options.progress = err;
    std::vector<int> asked;
    std::vector<std::string> asked_text;
    // 0 stands for no level given, as levels count from 1. The pace needs -1 for that, because a
    // pace of 0 is allowed.
    int hint_level = 0, watch_level = 0, pace_ms = -1;
    // These point into argv, and nullptr means that the option was not given. An option given
    // twice keeps its last value.
    const char* pack_path = nullptr;
    const char* check_path = nullptr;
    const char* validate_path = nullptr;
    const char* seed_text = nullptr;
    const char* difficulty_text = nullptr;
    const char* name_text = nullptr;
    bool generate = false, export_levels = false, daily = false, chains = false;
    std::string daily_date;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = nullptr;
        // Arguments are taken from left to right, so --help wins over whatever follows it, while a
        // bad argument before it is reported first.
        if (arg == "-h" || arg == "--help") {
            print_usage(out);
            return 0;
        }
        if (arg == "--exhaustive") {
            options.exhaustive_only = true;
        } else if (arg == "--generate") {
            generate = true;
        } else if (arg == "--chains") {
            chains = true;
        } else if (arg == "--export") {
            export_levels = true;
        } else if (arg == "--daily") {
            // The date is optional, so this does not go through is_option, which would swallow the
            // next argument: "--daily 3" asks for level 3 of today's pack.
            daily = true;
            // The day is read once, here, so a run that passes midnight still makes its pack and
            // writes its heading comment for the same date.
            daily_date = today_utc();
        } else if (arg.compare(0, 8, "--daily=") == 0) {
            daily = true;
            daily_date = arg.substr(8);
            // The numbers serve only to test the date; the text itself is what daily_pack gets
            // later.
            int y, m, d;
            if (!parse_date(daily_date.c_str(), &y, &m, &d)) {
                return bad_arguments(err, "--daily: not a date from 2000-01-01 on, as YYYY-MM-DD: '" + daily_date + "'");
            }
        } else if (is_option(arg, "--pack", argc, argv, i, &value)) {
            if (value == nullptr || *value == '\0') return bad_arguments(err, "--pack needs a pack file");
            pack_path = value;
        } else if (is_option(arg, "--check", argc, argv, i, &value)) {
            if (value == nullptr || *value == '\0') return bad_arguments(err, "--check needs a pack file");
            check_path = value;
        } else if (is_option(arg, "--validate", argc, argv, i, &value)) {
            if (value == nullptr || *value == '\0') return bad_arguments(err, "--validate needs a pack file");
            validate_path = value;
        } else if (is_option(arg, "--seed", argc, argv, i, &value)) {
            // Parsed here only to refuse a bad seed early. The text is kept rather than the
            // number, so that a given seed of 0 differs from no seed.
            uint64_t seed = 0;
            if (!parse_seed(value, &seed)) {
                return bad_arguments(err, std::string("--seed: not a whole number from 0 to 18446744073709551615: '") +
                                              (value != nullptr ? value : "") + "'");
            }
            seed_text = value;
        } else if (is_option(arg, "--difficulty", argc, argv, i, &value)) {
            if (value == nullptr ||
                (std::strcmp(value, "easy") != 0 && std::strcmp(value, "normal") != 0 && std::strcmp(value, "hard") != 0)) {
                return bad_arguments(err, std::string("--difficulty: easy, normal or hard, not '") +
                                              (value != nullptr ? value : "") + "'");
            }
            difficulty_text = value;
        } else if (is_option(arg, "--name", argc, argv, i, &value)) {
            // A missing value counts as length 0, which makes `printable` false before value[0] is
            // read and later keeps value[n - 1] from being reached. Bytes of non-ASCII text fail
            // whether char is signed, where they are negative, or unsigned, where they lie above
            // 0x7E.
            const size_t n = value != nullptr ? std::strlen(value) : 0;
            bool printable = n > 0 && n <= pack_name_max && value[0] != ' ';
            for (size_t k = 0; k < n; ++k) printable = printable && value[k] >= 0x20 && value[k] <= 0x7E;
            if (!printable || value[n - 1] == ' ') {
                return bad_arguments(err, "--name: 1 to 40 printable ASCII characters, not starting or ending with a space");
            }
            name_text = value;
        } else if (is_option(arg, "--best-chain", argc, argv, i, &value)) {
            // Only a missing value is caught here, since the message below joins `value` to a
            // string and cannot take nullptr; an empty one is refused by parse_number.
            if (value == nullptr) return bad_arguments(err, "--best-chain needs a number of seconds");
            double seconds = 0;
            if (!parse_number(value, &seconds) || seconds < 0 || seconds > 1e6) {
                return bad_arguments(err, std::string("--best-chain: not a number of seconds: '") + value + "'");
            }
            options.best_chain_seconds = seconds;
        } else if (is_option(arg, "--hint", argc, argv, i, &value) ||
                   is_option(arg, "--watch", argc, argv, i, &value)) {
            // Both options share this branch, so the first six characters tell which one matched,
            // with or without "=VALUE" after them.
            const bool hint = arg.compare(0, 6, "--hint") == 0;
            const char* name = hint ? "--hint" : "--watch";
            if (value == nullptr) return bad_arguments(err, std::string(name) + " needs a level, 1 to 8");
            // Tests only for 1 to 8, the most a command can name. Whether a pack has that many
            // levels is known once it is read, and is tested after that.
            const int number = level_number_of(value);
            if (number == 0) {
                return bad_arguments(err, std::string(name) + ": no level '" + value + "': levels are 1 to 8");
            }
            (hint ? hint_level : watch_level) = number;
        } else if (is_option(arg, "--pace", argc, argv, i, &value)) {
            if (value == nullptr) return bad_arguments(err, "--pace needs a number of milliseconds");
            pace_ms = pace_of(value);
            if (pace_ms < 0) {
                return bad_arguments(err, std::string("--pace: not a number of milliseconds from 0 to 10000: '") +
                                              value + "'");
            }
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            // A lone "-" and an empty argument are not treated as options; they fall through to
            // the level numbers and are refused there.
            return bad_arguments(err, "unknown option '" + arg + "'");
        } else {
            const int number = level_number_of(argv[i]);
            if (number == 0) return bad_arguments(err, "no level '" + arg + "': levels are 1 to 8");
            // Order and repeats are kept: "3 1 3" solves level 3 twice.
            asked.push_back(number);
        }
    }
    // From here on the options are compared with one another. This waits until all are read,
    // because they may come in any order.
    if (hint_level != 0 && watch_level != 0) return bad_arguments(err, "--hint and --watch exclude each other");
    if ((hint_level != 0 || watch_level != 0) && !asked.empty()) {
        return bad_arguments(err, std::string(hint_level != 0 ? "--hint" : "--watch") +
                                      " takes one level: no other levels besides");
    }
    // Compares with 0 and not with the default, so that "--pace=0" without --watch is refused as
    // well.
    if (pace_ms >= 0 && watch_level == 0) return bad_arguments(err, "--pace goes with --watch");

    // The pack commands: one at a time, and none with the solver's own.
    const int pack_modes = generate + export_levels + (check_path != nullptr) + (validate_path != nullptr);
    // Each bool adds 1 to the sum, so anything above 1 means two of the four commands were given
    // together.
    if (pack_modes > 1) return bad_arguments(err, "--generate, --export, --check and --validate exclude each other");
    if (pack_modes == 1 && (hint_level != 0 || watch_level != 0 || !asked.empty())) {
        return bad_arguments(err, "levels, --hint and --watch do not go with --generate, --export, --check or --validate");
    }
    if (pack_path != nullptr && daily) return bad_arguments(err, "--pack and --daily exclude each other");
    // --generate with --daily is the one pair let through: there --daily says which pack to make
    // rather than which levels to solve.
    if ((pack_path != nullptr || daily) && pack_modes == 1 && !(generate && daily)) {
        return bad_arguments(err, std::string(pack_path != nullptr ? "--pack" : "--daily") +
                                      " goes with --hint, --watch, levels, or (--daily) --generate");
    }
    if ((seed_text != nullptr || difficulty_text != nullptr || name_text != nullptr || chains) && !generate) {
        return bad_arguments(err, "--seed, --difficulty, --chains and --name go with --generate");
    }
    // --name is left out of this test on purpose: it renames the daily pack without changing its
    // levels.
    if (daily && (seed_text != nullptr || difficulty_text != nullptr || chains)) {
        return bad_arguments(err, "the daily pack has its own seed and difficulty: no --seed, --difficulty or --chains");
    }

    if (export_levels) {
        Pack pack{};
        std::snprintf(pack.name, sizeof pack.name, "Challenge Series");
        pack.level_count = pack_max_levels;
        for (int n = 0; n < pack_max_levels; ++n) pack.levels[n] = levels[n];
        std::string comments[pack_max_levels];
        // Each level's comment carries its own '#' and line end.
        for (int n = 0; n < pack_max_levels; ++n) comments[n] = "# the challenge series' level " + std::to_string(n + 1) + "\n";
        const std::string text = format_pack(pack, comments, "# the eight levels of the challenge series");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);
        return std::ferror(out) ? 3 : 0;
    }
    if (validate_path != nullptr) {
        Pack pack;
        PackError e;
        // A well-formed file gives no output at all, only status 0.
        if (read_pack_file(validate_path, &pack, &e) == 0) return 0;
        if (e.line > 0) {
            std::fprintf(err, "%s:%d: %s\n", validate_path, e.line, e.message);
        } else {
            std::fprintf(err, "%s: %s\n", validate_path, e.message);
        }
        return 2;
    }
    // The options go along, so --exhaustive and --best-chain act on the search of each level
    // checked.
    if (check_path != nullptr) return check_pack(out, err, check_path, options);
    if (generate) {
        Pack pack;
        std::vector<GeneratedLevel> made;
        std::string made_by;
        bool ok = false;
        if (daily) {
            ok = daily_pack(daily_date, &pack, &made);
            made_by = "# the daily pack of " + daily_date + " (UTC): tamafuri-solve --generate --daily=" + daily_date;
            // The name is replaced after the pack is made and has no part in making it.
            if (ok && name_text != nullptr) std::snprintf(pack.name, sizeof pack.name, "%s", name_text);
        } else {
            uint64_t seed = 0;
            if (seed_text != nullptr) {
                // The result needs no test, as the same text was accepted when the arguments were
                // read.
                parse_seed(seed_text, &seed);
            } else {
                // Without --seed the clock's tick count serves. It is written into the heading
                // comment below, so the same pack can be asked for again.
                seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
            }
            // 1 is "normal" in difficulty_words and stays when no --difficulty was given.
            int d = 1;
            for (int k = 0; k < 3; ++k) {
                if (difficulty_text != nullptr && std::strcmp(difficulty_text, difficulty_words[k]) == 0) d = k;
            }
            // Room for the longest name and its terminator; a name from --name was held to
            // pack_name_max when it was read.
            char name[pack_name_max + 1];
            if (name_text != nullptr) {
                std::snprintf(name, sizeof name, "%s", name_text);
            } else {
                std::snprintf(name, sizeof name, "Seed %llu, %s%s", static_cast<unsigned long long>(seed),
                              difficulty_words[d], chains ? ", chains" : "");
            }
            PackRequest request;
            request.difficulty = static_cast<PackDifficulty>(d);
            request.chain_goals = chains;
            ok = generate_pack(seed, request, name, &pack, &made);
            // Spells out the command that makes this pack, with the seed and difficulty actually
            // used even where they were not given.
            made_by = "# made by tamafuri-solve --generate --seed=" + std::to_string(seed) +
                      " --difficulty=" + difficulty_words[d] + (chains ? " --chains" : "");
        }
        if (!ok) {
            std::fprintf(err, "tamafuri-solve: could not make a pack of eight levels\n");
            return 3;
        }
        return print_pack(out, pack, made, made_by);
    }

    // The levels to solve, hint at or watch: the challenge series, a pack
    // file or a day's pack.
    Table table;
    table.levels = levels;
    table.count = 8;
    if (pack_path != nullptr) {
        PackError e;
        if (read_pack_file(pack_path, &table.pack, &e) != 0) {
            if (e.line > 0) {
                std::fprintf(err, "%s:%d: %s\n", pack_path, e.line, e.message);
            } else {
                std::fprintf(err, "%s: %s\n", pack_path, e.message);
            }
            return 2;
        }
    } else if (daily) {
        std::vector<GeneratedLevel> made;
        if (!daily_pack(daily_date, &table.pack, &made)) {
            std::fprintf(err, "tamafuri-solve: could not make the daily pack of %s\n", daily_date.c_str());
            return 3;
        }
    }
    if (pack_path != nullptr || daily) {
        // These point into table.pack, which has been filled by now and must stay where it is
        // while levels are solved.
        table.levels = table.pack.levels;
        table.count = table.pack.level_count;
        table.range = "the pack's levels are 1 to " + std::to_string(table.count);
        // Taken only after range has its final text; assigning to range later could move the text
        // away from under this pointer.
        table.what = table.range.c_str();
        table.chain_goals = table.pack.chain_goal;
    }
    // At most one of the two is set, and the other's 0 is never above the count. With a pack of
    // five levels, "--hint 7" got through the reading of the arguments and is refused here.
    for (int number : {hint_level, watch_level}) {
        if (number > table.count) {
            return bad_arguments(err, std::string(hint_level != 0 ? "--hint" : "--watch") + ": no level '" +
                                          std::to_string(number) + "': " + table.what);
        }
    }
    for (int number : asked) {
        if (number > table.count) return bad_arguments(err, "no level '" + std::to_string(number) + "': " + table.what);
    }

    if (watch_level != 0) {
        // The search comes first, before any window: the show starts as soon
        // as the window is there.
        const int goal = table.goal_of(watch_level);
        options.level_number = watch_level;
        options.min_chain = goal;
        const Solution sol = solve_level(table.levels[watch_level - 1], options);
        // The reason goes to err, as no window opens; the status is then 1 or 3.
        if (!has_drops(err, watch_level, sol, goal)) return status_of(sol);
        const std::vector<int> presses = drop_presses(sol.drops);
        // The default pace is filled in only here, because the earlier checks need the -1 to see
        // that --pace was not given.
        if (watch_in_window(table.levels[watch_level - 1], presses, pace_ms < 0 ? default_pace_ms : pace_ms, goal) !=
            0) {
            return 4;
        }
        return 0;
    }
    if (hint_level != 0) {
        const int goal = table.goal_of(hint_level);
        options.level_number = hint_level;
        options.min_chain = goal;
        const Solution sol = solve_level(table.levels[hint_level - 1], options);
        if (!has_drops(out, hint_level, sol, goal)) return status_of(sol);
        // A field that is won merely by settling has an empty list of drops, and drops[0] must not
        // be read then.
        if (sol.drops.empty()) {
            std::fprintf(out, "Level %d: won as it stands, without a drop\n", hint_level);
        } else {
            std::fprintf(out, "Level %d, first drop: ", hint_level);
            print_drop(out, sol.drops[0]);
        }
        return 0;
    }

    // Filled only now: the count depends on the pack read above, and the checks before it take an
    // empty list to mean that no level was named.
    if (asked.empty()) {
        for (int n = 1; n <= table.count; ++n) asked.push_back(n);
    }

    std::fprintf(out,
                 "Slots count from 0 at the top of the tray, columns from 0 at the left (the\n"
                 "column of the piece's left half). Up turns the piece clockwise, counted\n"
                 "from the way it is turned at that moment: a piece keeps its turns.\n\n");
    int status = 0;
    for (int number : asked) {
        const int goal = table.goal_of(number);
        // The same options serve all levels in turn, so number and goal are both replaced before
        // each search.
        options.level_number = number;
        options.min_chain = goal;
        const Solution sol = solve_level(table.levels[number - 1], options);
        print_solution(out, number, sol, goal);
        std::fflush(out);
        // The worst outcome decides: 3 outranks 1, whichever comes first. Levels that come out
        // unwinnable, invalid and unwinnable take the status through 1, 3 and 3. Unlike --check,
        // this loop goes on after a level that cannot be won.
        if (sol.verdict == Verdict::Invalid) status = std::max(status, 3);
        if (sol.verdict == Verdict::Unwinnable && status == 0) status = 1;
    }
    return status;
}

}  // namespace solver
