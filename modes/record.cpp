#include "modes/record.h"

#include <cstring>

#include "screens/app_state.h"
#include "screens/menu.h"
#include "modes/modes.h"
#include "modes/pack_game.h"
#include "modes/pack_screens.h"
#include "platform/platform.h"
#include "save/save_data.h"

namespace {

// だんごの個数　最小手数　平均手数　最大連鎖数　平均連鎖数　成功回数
const char* const column_header =
    "\x82\xbe\x82\xf1\x82\xb2\x82\xcc\x8c\xc2\x90\x94\x81\x40\x8d\xc5\x8f\xac\x8e\xe8\x90\x94"
    "\x81\x40\x95\xbd\x8b\xcf\x8e\xe8\x90\x94\x81\x40\x8d\xc5\x91\xe5\x98\x41\x8d\xbd\x90\x94"
    "\x81\x40\x95\xbd\x8b\xcf\x98\x41\x8d\xbd\x90\x94\x81\x40\x90\xac\x8c\xf7\x89\xf1\x90\x94";

const char* const hands_placeholders[3] = {
    // 　　　少ない　　　　―　　　　―
    "\x81\x40\x81\x40\x81\x40\x8f\xad\x82\xc8\x82\xa2\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c"
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c",
    // 　　　　普通　　　　―　　　　―
    "\x81\x40\x81\x40\x81\x40\x81\x40\x95\x81\x92\xca\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c"
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c",
    // 　　　　多い　　　　―　　　　―
    "\x81\x40\x81\x40\x81\x40\x81\x40\x91\xbd\x82\xa2\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c"
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c",
};

// Fewest moves, then mean moves.
#define HANDS_FORMAT_EASY \
    "\x81\x40\x81\x40\x81\x40\x8f\xad\x82\xc8\x82\xa2\x81\x40\x81\x40\x81\x40%4d\x81\x40%8.2f"
#define HANDS_FORMAT_NORMAL \
    "\x81\x40\x81\x40\x81\x40\x81\x40\x95\x81\x92\xca\x81\x40\x81\x40\x81\x40%4d\x81\x40%8.2f"
#define HANDS_FORMAT_HARD \
    "\x81\x40\x81\x40\x81\x40\x81\x40\x91\xbd\x82\xa2\x81\x40\x81\x40\x81\x40%4d\x81\x40%8.2f"

// 　　　　―　　　　　―　　　　 0
const char* const chain_placeholder =
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c"
    "\x81\x40\x81\x40\x81\x40\x81\x40 0";
// 　　　%4d　　　%6.2f　　%5d: best chain, mean chain, wins.
#define CHAIN_FORMAT "\x81\x40\x81\x40\x81\x40%4d\x81\x40\x81\x40\x81\x40%6.2f\x81\x40\x81\x40%5d"

// Lv.1　　Lv.2　　Lv.3　　Lv.4　　Lv.5　　Lv.6　　Lv.7　　Lv.8
const char* const level_labels =
    "Lv.1\x81\x40\x81\x40Lv.2\x81\x40\x81\x40Lv.3\x81\x40\x81\x40Lv.4\x81\x40\x81\x40"
    "Lv.5\x81\x40\x81\x40Lv.6\x81\x40\x81\x40Lv.7\x81\x40\x81\x40Lv.8";

// The same screen in English, for a player who asked for it: the rows and
// their figures in columns of half-width characters, each figure ending
// where its heading ends. The left half is drawn at x = 50 and the right
// half at x = 338, 36 characters further, as in Japanese.
const char* const english_column_header =
    "Dango   Fewest moves  Mean moves  Best chain  Mean chain  Wins";
const char* const english_difficulty_labels[3] = {"Few", "Normal", "Many"};
#define ENGLISH_HANDS_FORMAT "%-8s%12d  %10.2f"
#define ENGLISH_CHAIN_FORMAT "%8d  %10.2f  %4d"
#define ENGLISH_HANDS_PLACEHOLDER "%-8s           -           -"
const char* const english_chain_placeholder = "       -           -     0";
// Never played, played, cleared: under each label "Lv.N", 64 pixels apart.
const char* const english_level_marks[3] = {"-", "played", "cleared"};
constexpr int english_level_mark_x = 50, english_level_mark_step = 64;

const int level_mark_x[8] = {50, 129, 131, 260, 339, 400, 479, 549};
// Per level: never played (―), played (×), cleared (○).
const char* const level_marks[8][3] = {
    {" \x81\x5c", " \x81\x7e", " \x81\x9b"},
    {"\x81\x5c", "\x81\x7e", "\x81\x9b"},
    // 　　　　―, 　　　　×, 　　　　○
    {"\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c", "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x7e",
     "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x9b"},
    {" \x81\x5c", " \x81\x7e", " \x81\x9b"},
    {"\x81\x5c", "\x81\x7e", "\x81\x9b"},
    {" \x81\x5c", " \x81\x7e", " \x81\x9b"},
    {"\x81\x5c", "\x81\x7e", "\x81\x9b"},
    {"\x81\x5c", "\x81\x7e", "\x81\x9b"},
};

// The mark of a level from its marker file (the chosen pack's, when there
// is one).
int level_mark(int32_t level) {
    return chosen_pack() != nullptr ? pack_level_mark(level) : marker_mark(level_marker_path(level), level);
}

}  // namespace

double log_mean(const LogStats& stats) {
    // As list_mean over the log's numbers: the same sum in the same order.
    if (stats.count <= 0) return 0.0;
    return stats.sum / stats.count;
}

double list_mean(const int32_t* slots, int32_t count) {
    if (count <= 0) return 0.0;  // no records: shown as 0.00
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i) sum += slots[i];
    return sum / count;
}

int32_t list_min(const int32_t* slots, int32_t count) {
    if (count <= 0) return -1;
    int32_t least = slots[0];
    for (int32_t i = 1; i < count; ++i) {
        if (slots[i] < least) least = slots[i];
    }
    return least;
}

int32_t list_max(const int32_t* slots, int32_t count) {
    if (count <= 0) return -1;
    int32_t most = slots[0];
    for (int32_t i = 1; i < count; ++i) {
        if (slots[i] > most) most = slots[i];
    }
    return most;
}

void run_record_screen() {
    const int32_t white = make_color(255, 255, 255);
    const int32_t cyan = make_color(0, 255, 255);

    select_back_buffer(back_buffer);
    clear_screen();
    set_font_size(64);
    draw_text(50, 50, "Record", make_color(255, 0, 0), 0);
    set_font_size(32);
    draw_text(50, 150, "Practice Mode", cyan, 0);
    set_font_size(16);
    const bool english = app_state.english != 0;
    draw_text(50, 182, english ? english_column_header : column_header, white, 0);

    for (int32_t difficulty = 0; difficulty < difficulty_count; ++difficulty) {
        const int y = 198 + 16 * difficulty;

        const char* hands_path = practice_log_path(difficulty, false);
        if (file_size_code(hands_path, 0) <= 0) {
            if (english) {
                draw_text_format(50, y, white, ENGLISH_HANDS_PLACEHOLDER, english_difficulty_labels[difficulty]);
            } else {
                draw_text(50, y, hands_placeholders[difficulty], white, 0);
            }
        } else {
            // Read piece by piece: a log of any size takes the same memory.
            // A log that cannot be read after all has no records.
            LogStats log;
            read_log_stats(hands_path, &log);
            const int32_t fewest = log.least;
            const double mean = log_mean(log);
            // The formats are written out per row so that the compiler checks
            // each against its arguments.
            if (english) {
                draw_text_format(50, y, white, ENGLISH_HANDS_FORMAT, english_difficulty_labels[difficulty], fewest,
                                 mean);
            } else if (difficulty == Easy) {
                draw_text_format(50, y, white, HANDS_FORMAT_EASY, fewest, mean);
            } else if (difficulty == Normal) {
                draw_text_format(50, y, white, HANDS_FORMAT_NORMAL, fewest, mean);
            } else {
                draw_text_format(50, y, white, HANDS_FORMAT_HARD, fewest, mean);
            }
        }

        const char* chain_path = practice_log_path(difficulty, true);
        if (file_size_code(chain_path, 0) <= 0) {
            draw_text(338, y, english ? english_chain_placeholder : chain_placeholder, white, 0);
        } else {
            LogStats log;
            read_log_stats(chain_path, &log);
            if (english) {
                draw_text_format(338, y, white, ENGLISH_CHAIN_FORMAT, log.most, log_mean(log), log.count);
            } else {
                draw_text_format(338, y, white, CHAIN_FORMAT, log.most, log_mean(log), log.count);
            }
        }
    }

    // A chosen pack: its name as the heading, and its levels only (the
    // labels are eight characters apart, the last one without spaces);
    // below them the series' marks and the other packs played.
    const Pack* pack = chosen_pack();
    const int32_t levels = pack != nullptr ? pack->level_count : level_count;
    if (pack != nullptr) {
        draw_pack_record_heading(*pack);
    } else {
        set_font_size(32);
        draw_text(50, 282, "Challenge Series", cyan, 0);
    }
    set_font_size(16);
    if (pack != nullptr) {
        char labels[64];
        const size_t length = 8 * static_cast<size_t>(levels) - 4;
        std::memcpy(labels, level_labels, length);
        labels[length] = 0;
        draw_text(50, 314, labels, white, 0);
    } else {
        draw_text(50, 314, level_labels, white, 0);
    }
    for (int32_t level = 1; level <= levels; ++level) {
        const int mark = level_mark(level);
        if (english) {
            draw_text(english_level_mark_x + english_level_mark_step * (level - 1), 330, english_level_marks[mark],
                      white, 0);
        } else {
            draw_text(level_mark_x[level - 1], 330, level_marks[level - 1][mark], white, 0);
        }
    }

    if (pack != nullptr) draw_played_packs(*pack);

    flip_screen();
    wait_confirm_or_cancel();
}
