// web_reference: what the desktop game shows and writes, for the browser
// tests to hold the page against. Runs the game's own app_main on the
// headless kit in a fresh game folder with scripted presses, and writes
// into OUTDIR:
//
//   web_reference frames OUTDIR
//     title.ppm    the title screen as the game starts
//     record.ppm   the record screen of a player without records
//     puzzle1.ppm  challenge level 1 as its game starts
//     practice.ppm the practice difficulty menu
//   web_reference level1 OUTDIR
//     keys.txt     the presses that win level 1 from its first frame (the
//                  walkthrough solver's), one key name a line
//     won1.ppm     the frame of the won game ("Mission is complete.")
//     record1.ppm  the record screen after it (level 1 cleared)
//     Save_data/   the files the game wrote, and records.tar of them
//     bad/*.tar    damaged and hostile records archives
//   web_reference looks OUTDIR
//     english.ppm  challenge level 1 as its game starts, with the English
//                  screens (Configuration_data/english of one character)
//     shapes.ppm   the same with a shape for each colour (shapes)
//     english-shapes.ppm  with both
//   web_reference pack_file OUTDIR FILE
//     keys.txt     the presses that win level 1 of the level pack FILE
//                  from its first frame, played as the challenge series
//     puzzle1.ppm  its level 1 as its game starts
//     won1.ppm     the frame of that won game
//   web_reference practice OUTDIR
//     seed.txt     the calendar second the game starts at
//     keys.txt     presses that win the practice game (few dango) that
//                  the game deals at that second, from its first frame
//     Save_data/   the practice logs the game wrote for that win
//     record.ppm   the record screen after it
//   web_reference pack OUTDIR
//     pack.txt     a pack of one level (the series' level 1), pack-id.txt
//                  the name of its progress folder
//     keys.txt     the presses that win it from its first frame
//     folder/      the game folder after the pack's level was won: its
//                  progress in Save_data/packs/<id>/
//
// The browser's C library (musl) draws its random numbers otherwise than
// this machine's: rand, srand and time are this program's own here, rand
// as musl computes it and time stopped at the chosen second, so that the
// game deals the same practice game as the page does at that second.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "rules/challenge_levels.h"
#include "rules/pack.h"
#include "modes/pack_game.h"
#include "modes/practice.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rules/field.h"
#include "rules/pack.h"
#include "rules/puzzle.h"
#include "save/records_archive.h"
#include "save/save_data.h"
#include "screens/watch.h"
#include "search/solver.h"
#include "app/app.h"
#include "modes/modes.h"

// ---- The browser's rand and a stopped clock --------------------------------------

namespace {
uint64_t musl_seed = 0;
time_t stopped_clock = 1700000000;
}  // namespace

extern "C" {
void srand(unsigned s) { musl_seed = s - 1; }
int rand(void) {
    musl_seed = 6364136223846793005ULL * musl_seed + 1;
    return static_cast<int>(musl_seed >> 33);
}
time_t time(time_t* t) noexcept {
    if (t) *t = stopped_clock;
    return stopped_clock;
}
}

namespace {

// ---- Running the game ------------------------------------------------------------------

const char* key_name(int key) {
    switch (key) {
    case key_up: return "ArrowUp";
    case key_down: return "ArrowDown";
    case key_left: return "ArrowLeft";
    case key_right: return "ArrowRight";
    case key_enter: return "Enter";
    case key_esc: return "Escape";
    default: return "?";
    }
}

// A fresh game folder at dir: the settings a first start in the page gets,
// but settling without pauses.
void make_folder(const std::string& dir) {
    mkdir(dir.c_str(), 0777);
    mkdir((dir + "/Configuration_data").c_str(), 0777);
    mkdir((dir + "/Save_data").c_str(), 0777);
    std::ofstream(dir + "/Configuration_data/screen") << "x";
    std::ofstream(dir + "/Configuration_data/speed") << "xxx";
}

// Runs the game from its start in dir with the presses, each long after
// the one before (so that no pause of the game swallows it), keeping every
// frame.
void play(const std::string& dir, const std::vector<int>& keys) {
    char here[4096];
    if (!getcwd(here, sizeof here)) std::exit(3);
    if (chdir(dir.c_str()) != 0) std::exit(3);
    headless::reset();
    headless::keep_frame_pixels(true);
    app_state = AppState{};
    title_cursor = 0;
    for (int k : keys) headless::press({k}, 0, 30, 3000);
    headless::close_window(3000);
    app_main();
    if (chdir(here) != 0) std::exit(3);
}

// The first frame from `from` on that holds the text (at x, y when x is
// given), or -1.
int frame_with(const std::string& sjis, size_t from = 0, int x = -1, int y = -1) {
    const auto& frames = headless::frames();
    for (size_t i = from; i < frames.size(); ++i) {
        for (const TextRecord& t : frames[i].texts)
            if (t.text == sjis && (x < 0 || (t.x == x && t.y == y))) return static_cast<int>(i);
    }
    return -1;
}

// The record screen: its heading "Record" at the top left.
int record_frame(size_t from = 0) { return frame_with("Record", from, 50, 50); }

void write_ppm(const std::string& path, int frame) {
    if (frame < 0) {
        std::fprintf(stderr, "web_reference: no frame for %s\n", path.c_str());
        std::exit(1);
    }
    const std::vector<uint32_t>& px = headless::frames()[static_cast<size_t>(frame)].pixels;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(3);
    std::fprintf(f, "P6\n%d %d\n255\n", screen_width, screen_height);
    for (uint32_t p : px) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}

void write_keys(const std::string& path, const std::vector<int>& keys) {
    std::ofstream out(path);
    for (int k : keys) out << key_name(k) << "\n";
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

const std::string tray_heading = headless::sjis("使用可能なだんご");

// ---- Scenes -------------------------------------------------------------------------------------

int frames(const std::string& out) {
    const std::string dir = out + "/folder-frames";
    make_folder(dir);
    play(dir, {key_down, key_down, key_enter});
    write_ppm(out + "/title.ppm", 0);
    write_ppm(out + "/record.ppm", record_frame());
    make_folder(dir + "-2");
    play(dir + "-2", {key_down, key_enter, key_enter});
    write_ppm(out + "/puzzle1.ppm", frame_with(tray_heading));
    make_folder(dir + "-3");
    play(dir + "-3", {key_enter});
    write_ppm(out + "/practice.ppm", frame_with(headless::sjis("少ない")));
    return 0;
}

// Level 1 with the look that settings files of one character give.
int looks(const std::string& out) {
    const struct {
        const char* name;
        std::vector<const char*> files;
        const char* heading;  // the tray's heading with them
    } looks[] = {{"english", {"english"}, "Available pieces"},
                 {"shapes", {"shapes"}, nullptr},
                 {"english-shapes", {"english", "shapes"}, "Available pieces"}};
    for (const auto& look : looks) {
        const std::string dir = out + "/folder-" + look.name;
        make_folder(dir);
        for (const char* file : look.files) std::ofstream(dir + "/Configuration_data/" + file) << "x";
        play(dir, {key_down, key_enter, key_enter});
        write_ppm(out + "/" + look.name + ".ppm", frame_with(look.heading ? look.heading : tray_heading));
    }
    return 0;
}

// Damaged and hostile archives, each from the good one.
void bad_archives(const std::string& out, const std::vector<uint8_t>& good) {
    mkdir((out + "/bad").c_str(), 0777);
    auto header_sum = [](std::vector<uint8_t>& a, size_t at) {
        long sum = 0;
        for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : a[at + i];
        std::snprintf(reinterpret_cast<char*>(&a[at + 148]), 8, "%06lo", static_cast<unsigned long>(sum & 0777777));
        a[at + 155] = ' ';
    };
    // The second entry (the first file) starts at 512.
    auto renamed = [&](const char* name) {
        std::vector<uint8_t> a = good;
        std::memset(&a[512], 0, 100);
        std::memcpy(&a[512], name, std::strlen(name));
        header_sum(a, 512);
        return a;
    };
    write_bytes(out + "/bad/cut-short.tar", std::vector<uint8_t>(good.begin(), good.begin() + 1024 + 512));
    std::vector<uint8_t> flipped = good;
    flipped[512 + 10] ^= 0x20;  // a name byte: the checksum no longer matches
    write_bytes(out + "/bad/bad-checksum.tar", flipped);
    write_bytes(out + "/bad/climbs-out.tar", renamed("Save_data/../Configuration_data/select"));
    write_bytes(out + "/bad/absolute.tar", renamed("/etc/passwd"));
    write_bytes(out + "/bad/other-name.tar", renamed("Save_data/Level9_Save"));
    std::vector<uint8_t> link = renamed("Save_data/Level2_Save");
    link[512 + 156] = '2';
    std::memcpy(&link[512 + 157], "/etc/passwd", 11);
    header_sum(link, 512);
    write_bytes(out + "/bad/symlink.tar", link);
    std::vector<uint8_t> text(4096, 'a');
    write_bytes(out + "/bad/not-a-tar.tar", text);
    write_bytes(out + "/bad/empty.tar", {});
}

int level1(const std::string& out) {
    const ChallengeLevel& level = challenge_levels[0];
    solver::Options options;
    const solver::Solution sol = solver::solve_level(level, options);
    if (sol.verdict != solver::Verdict::Winnable) {
        std::fprintf(stderr, "web_reference: level 1 has no solution\n");
        return 1;
    }
    std::vector<int> presses = solver::drop_presses(sol.drops);
    write_keys(out + "/keys.txt", presses);
    // To level 1, through the game, the confirmation, back to the title and
    // on to the record screen.
    std::vector<int> keys = {key_down, key_enter, key_enter};
    keys.insert(keys.end(), presses.begin(), presses.end());
    keys.insert(keys.end(), {key_enter, key_down, key_enter});
    const std::string dir = out + "/folder";
    make_folder(dir);
    play(dir, keys);
    const int won = frame_with("Mission is complete.");
    write_ppm(out + "/won1.ppm", won);
    write_ppm(out + "/record1.ppm", record_frame(static_cast<size_t>(won < 0 ? 0 : won)));
    std::vector<uint8_t> archive;
    std::string message;
    if (!records_write(dir.c_str(), 0, archive, message)) {
        std::fprintf(stderr, "web_reference: %s\n", message.c_str());
        return 1;
    }
    write_bytes(out + "/records.tar", archive);
    bad_archives(out, archive);
    return 0;
}

// Wins level 1 of a pack (given as its text) in a fresh game folder
// out/folder, the pack chosen for the start as the launcher chooses it,
// keeping every frame; keys.txt gets the presses that win it from its
// first frame. 0 done, 1 when the level has no win or was not won.
int win_pack_level1(const std::string& out, const ChallengeLevel& level, const std::string& text) {
    const solver::Solution sol = solver::solve_level(level, solver::Options{});
    if (sol.verdict != solver::Verdict::Winnable) {
        std::fprintf(stderr, "web_reference: the pack's level 1 has no solution\n");
        return 1;
    }
    const std::vector<int> presses = solver::drop_presses(sol.drops);
    write_keys(out + "/keys.txt", presses);
    std::vector<int> keys = {key_down, key_enter, key_enter};
    keys.insert(keys.end(), presses.begin(), presses.end());
    keys.push_back(key_enter);
    const std::string dir = out + "/folder";
    make_folder(dir);
    std::ofstream(dir + "/" + chosen_pack_file, std::ios::binary) << text;
    play(dir, keys);
    if (frame_with("Mission is complete.") < 0) {
        std::fprintf(stderr, "web_reference: the pack's level 1 was not won\n");
        return 1;
    }
    return 0;
}

// Level 1 of a pack file, chosen for the start as the launcher chooses it.
int pack_level1(const std::string& out, const std::string& file) {
    Pack pack;
    PackError e;
    if (read_pack_file(file.c_str(), &pack, &e) != 0) {
        std::fprintf(stderr, "web_reference: %s:%d: %s\n", file.c_str(), e.line, e.message);
        return 1;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (win_pack_level1(out, pack.levels[0], text) != 0) return 1;
    write_ppm(out + "/puzzle1.ppm", frame_with(tray_heading));
    write_ppm(out + "/won1.ppm", frame_with("Mission is complete."));
    return 0;
}

// ---- A practice game to win ------------------------------------------------------------------

struct Node {
    Field field;
    PieceSet pieces;
    std::vector<solver::Drop> drops;
    int score;
};

// Lower is better: dango left, weighted by how far each group is from four.
int score_of(const Field& f) {
    bool seen[field_cells] = {};
    int score = 0;
    for (int i = 0; i < field_cells; ++i) {
        if (f.cells[i] == Empty || seen[i]) continue;
        int stack[field_cells], top = 0, size = 0;
        stack[top++] = i;
        seen[i] = true;
        while (top > 0) {
            const int c = stack[--top];
            ++size;
            const int r = c / field_columns, col = c % field_columns;
            const int next[4] = {r > 0 ? c - field_columns : -1, r < field_rows - 1 ? c + field_columns : -1,
                                 col > 0 ? c - 1 : -1, col < field_columns - 1 ? c + 1 : -1};
            for (int n : next) {
                if (n >= 0 && !seen[n] && f.cells[n] == f.cells[i]) {
                    seen[n] = true;
                    stack[top++] = n;
                }
            }
        }
        score += 10 + 6 * (size < 4 ? 4 - size : 0);
        // High dango are near the top two rows, where a game is lost.
        score += 2 * (field_rows - i / field_columns < 6 ? 6 - (field_rows - i / field_columns) : 0);
    }
    return score;
}

// A beam search over drops with the game's own rules: the drops that win
// the practice game, or none.
std::vector<solver::Drop> win_practice(const Field& start, const PieceSet& tray) {
    constexpr size_t width = 60;
    constexpr int max_depth = 40;
    std::vector<Node> beam = {{start, tray, {}, score_of(start)}};
    for (int depth = 0; depth < max_depth && !beam.empty(); ++depth) {
        std::vector<Node> next;
        for (const Node& n : beam) {
            for (int slot = 0; slot < tray.count; ++slot) {
                for (int turns = 0; turns < 4; ++turns) {
                    for (int column = 0; column <= field_columns - 2; ++column) {
                        Node child = n;
                        Piece& piece = child.pieces.pieces[slot];
                        for (int t = 0; t < turns; ++t) rotate_clockwise(piece);
                        drop_piece(child.field, piece, column);
                        while (settle_step(child.field) != Settled) {
                        }
                        const int end = end_test(child.field, child.pieces);
                        if (end == 2) continue;
                        child.drops.push_back({slot, turns, column, 0});
                        if (end == 1) return child.drops;
                        child.score = score_of(child.field);
                        next.push_back(std::move(child));
                    }
                }
            }
        }
        std::stable_sort(next.begin(), next.end(), [](const Node& a, const Node& b) { return a.score < b.score; });
        // One of each field: the same field by another road adds nothing.
        beam.clear();
        for (Node& n : next) {
            bool same = false;
            for (const Node& b : beam)
                if (std::memcmp(b.field.cells, n.field.cells, field_cells) == 0) same = true;
            if (same) continue;
            beam.push_back(std::move(n));
            if (beam.size() == width) break;
        }
    }
    return {};
}

int practice(const std::string& out) {
    for (time_t seed = 1700000000; seed < 1700000000 + 200; ++seed) {
        // As the game deals it: srand at start-up, then the field and the
        // eight pieces once the difficulty is chosen.
        srand(static_cast<unsigned>(seed));
        Field field;
        fill_random_field(field, practice_target(Easy));
        PieceSet pieces{};
        pieces.count = 8;
        for (int i = 0; i < 8; ++i) make_random_piece(pieces.pieces[i], -1);
        const std::vector<solver::Drop> drops = win_practice(field, pieces);
        if (drops.empty()) continue;
        std::vector<int> presses = solver::drop_presses(drops);
        write_keys(out + "/keys.txt", presses);
        std::ofstream(out + "/seed.txt") << seed << "\n";
        stopped_clock = seed;
        // The game, its confirmation, back to the title and on to the
        // record screen.
        std::vector<int> keys = {key_enter, key_enter};
        keys.insert(keys.end(), presses.begin(), presses.end());
        keys.insert(keys.end(), {key_enter, key_down, key_down, key_enter});
        const std::string dir = out + "/folder";
        make_folder(dir);
        play(dir, keys);
        const int won = frame_with("Mission is complete.");
        if (won < 0) {
            std::fprintf(stderr, "web_reference: the practice game of second %lld was not won\n",
                         static_cast<long long>(seed));
            return 1;
        }
        write_ppm(out + "/record.ppm", record_frame(static_cast<size_t>(won)));
        return 0;
    }
    std::fprintf(stderr, "web_reference: no practice game found that this search wins\n");
    return 1;
}

// A pack of one level, the series' level 1, chosen as the launcher chooses
// one, and won with the walkthrough solver's presses.
int pack(const std::string& out) {
    Pack one{};
    std::snprintf(one.name, sizeof one.name, "%s", "Web pages");
    one.level_count = 1;
    one.levels[0] = challenge_levels[0];
    const std::string text = format_pack(one);
    std::ofstream(out + "/pack.txt", std::ios::binary) << text;
    char id[17];
    pack_id(one, id);
    std::ofstream(out + "/pack-id.txt") << id << "\n";
    return win_pack_level1(out, one.levels[0], text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[1], "pack_file") == 0)) {
        std::fprintf(stderr, "usage: web_reference frames|level1|practice|pack|looks OUTDIR, or web_reference pack_file OUTDIR FILE\n");
        return 2;
    }
    const std::string what = argv[1], out = argv[2];
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (error) {
        std::fprintf(stderr, "web_reference: cannot make %s: %s\n", out.c_str(), error.message().c_str());
        return 3;
    }
    if (what == "frames") return frames(out);
    if (what == "level1") return level1(out);
    if (what == "practice") return practice(out);
    if (what == "looks") return looks(out);
    if (what == "pack") return pack(out);
    if (what == "pack_file") return pack_level1(out, argv[3]);
    std::fprintf(stderr, "web_reference: unknown scene '%s'\n", what.c_str());
    return 2;
}
