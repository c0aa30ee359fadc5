// tamafuri-solve: a walkthrough for the challenge series. Prints for each
// level a winning sequence of drops a player can follow, or proves that the
// level cannot be won; also makes, checks and solves level packs. The
// command line is screens/solve_command.cpp, the search search/.
//
// Two more options serve the launcher, run in the game folder:
//   --daily-list          the daily packs played there, newest first, each
//                         with its number, its progress and its marks
//   --played-daily=WHICH  the pack file of the daily pack played there of
//                         the date YYYY-MM-DD, or of that number in the list;
//                         status 1 when there is none
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "modes/pack_game.h"
#include "rules/challenge_levels.h"
#include "screens/solve_command.h"

namespace {

// The daily packs played in the game folder, newest first.
std::vector<PlayedPack> played_daily_packs() {
    PlayedPack first[1];
    const int total = list_played_packs(first, 1);
    std::vector<PlayedPack> all(static_cast<size_t>(total > 0 ? total : 0));
    const int listed = total > 0 ? list_played_packs(all.data(), total) : 0;
    all.resize(static_cast<size_t>(listed < total ? listed : total));
    std::vector<PlayedPack> daily;
    for (const PlayedPack& p : all) {
        if (p.date[0] != 0) daily.push_back(p);
    }
    return daily;
}

int print_daily_list(FILE* out) {
    const std::vector<PlayedPack> daily = played_daily_packs();
    if (daily.empty()) {
        std::fprintf(out, "No daily pack played yet: tamafuri --daily plays today's.\n");
        return 0;
    }
    std::fprintf(out, "Daily packs played, newest first (C cleared, p played, - not yet):\n");
    int number = 0;
    for (const PlayedPack& p : daily) {
        char marks[pack_max_levels + 1];
        for (int i = 0; i < p.level_count; ++i) marks[i] = "-pC"[p.marks[i]];
        marks[p.level_count] = 0;
        std::fprintf(out, "%4d  %s  %-8s  %d of %d cleared", ++number, p.date, marks, p.cleared, p.level_count);
        if (p.played > 0) std::fprintf(out, ", %d played", p.played);
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "tamafuri --daily=N plays number N again, tamafuri --daily=YYYY-MM-DD that day's.\n");
    return 0;
}

int print_played_daily(const char* which, FILE* out) {
    const std::vector<PlayedPack> daily = played_daily_packs();
    const bool is_date = std::strlen(which) == 10 && which[4] == '-';
    const long number = is_date ? 0 : std::strtol(which, nullptr, 10);
    for (size_t i = 0; i < daily.size(); ++i) {
        if (is_date ? std::strcmp(daily[i].date, which) == 0 : static_cast<long>(i) + 1 == number) {
            std::fprintf(out, "Save_data/packs/%s/%s\n", daily[i].id, pack_record_name);
            return 0;
        }
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--daily-list") == 0) return print_daily_list(stdout);
    if (argc == 2 && std::strncmp(argv[1], "--played-daily=", 15) == 0) return print_played_daily(argv[1] + 15, stdout);
    return solver::solver_main(argc, argv, challenge_levels, stdout, stderr);
}
