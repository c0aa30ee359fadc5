#include "modes/record.h"

#include <cstring>

#include "screens/app_state.h"
#include "screens/menu.h"
#include "screens/texts.h"
#include "modes/modes.h"
#include "modes/pack_game.h"
#include "modes/pack_screens.h"
#include "platform/platform.h"
#include "save/save_data.h"

namespace {

// The rows of the practice columns, by difficulty: without a log, and with
// its fewest and mean moves.
const TextId hands_empty[3] = {TextHandsEasyEmpty, TextHandsNormalEmpty, TextHandsHardEmpty};
const TextId hands_rows[3] = {TextHandsEasy, TextHandsNormal, TextHandsHard};

// Lv.1　　Lv.2　　Lv.3　　Lv.4　　Lv.5　　Lv.6　　Lv.7　　Lv.8
const char* const level_labels =
    "Lv.1\x81\x40\x81\x40Lv.2\x81\x40\x81\x40Lv.3\x81\x40\x81\x40Lv.4\x81\x40\x81\x40"
    "Lv.5\x81\x40\x81\x40Lv.6\x81\x40\x81\x40Lv.7\x81\x40\x81\x40Lv.8";

const TextId level_mark_texts[3] = {TextNeverPlayed, TextPlayed, TextCleared};

// Where each level's mark stands. In Japanese each has a place and some
// leading spaces of its own (―, × or ○ after them); in English each stands
// under its label "Lv.N", 64 pixels apart.
const int level_mark_x[8] = {50, 129, 131, 260, 339, 400, 479, 549};
const char* const level_mark_lead[8] = {" ", "", "\x81\x40\x81\x40\x81\x40\x81\x40", " ", "", " ", "", ""};
constexpr int english_level_mark_x = 50, english_level_mark_step = 64;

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
    // A game that ended in the middle of its save has its record
    // completed first, so that both halves of every row count it.
    finish_practice_records();
    const int32_t white = make_color(255, 255, 255);
    const int32_t cyan = make_color(0, 255, 255);

    select_back_buffer(back_buffer);
    clear_screen();
    set_font_size(64);
    draw_text(50, 50, "Record", make_color(255, 0, 0), 0);
    set_font_size(32);
    draw_text(50, 150, "Practice Mode", cyan, 0);
    set_font_size(16);
    draw_text(50, 182, screen_text(TextRecordColumns), white, 0);

    for (int32_t difficulty = 0; difficulty < difficulty_count; ++difficulty) {
        const int y = 198 + 16 * difficulty;

        const char* hands_path = practice_log_path(difficulty, false);
        if (file_size_code(hands_path, 0) <= 0) {
            draw_text(50, y, screen_text(hands_empty[difficulty]), white, 0);
        } else {
            // Read piece by piece: a log of any size takes the same memory.
            // A log that cannot be read after all has no records.
            LogStats log;
            read_log_stats(hands_path, &log);
            draw_text_format(50, y, white, screen_text(hands_rows[difficulty]), log.least, log_mean(log));
        }

        const char* chain_path = practice_log_path(difficulty, true);
        if (file_size_code(chain_path, 0) <= 0) {
            draw_text(338, y, screen_text(TextChainEmpty), white, 0);
        } else {
            LogStats log;
            read_log_stats(chain_path, &log);
            draw_text_format(338, y, white, screen_text(TextChain), log.most, log_mean(log), log.count);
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
    const bool english = app_state.english != 0;
    for (int32_t level = 1; level <= levels; ++level) {
        const char* mark = screen_text(level_mark_texts[level_mark(level)]);
        if (english) {
            draw_text(english_level_mark_x + english_level_mark_step * (level - 1), 330, mark, white, 0);
        } else {
            draw_text_format(level_mark_x[level - 1], 330, white, "%s%s", level_mark_lead[level - 1], mark);
        }
    }

    if (pack != nullptr) draw_played_packs(*pack);

    flip_screen();
    wait_confirm_or_cancel();
}
