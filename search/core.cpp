// The search core: positions, moves played by the game's rules, the exact
// position key and its hash, and the bound on a search.
#include "search/core.h"

namespace solver {

// The tray's count is checked first, as it bounds the loop over the pieces. The limits on stocks
// and colours are what lets key_of give them six and three bits.
const char* search_problem(const ChallengeLevel& level) {
    if (level.tray.count < 1 || level.tray.count > max_slots) return "the tray holds 1 to 8 pieces";
    for (int i = 0; i < level.tray.count; ++i) {
        const Piece& p = level.tray.pieces[i];
        if (p.stock < 0 || p.stock > max_stock) return "every stock must be 0 to 63";
        for (int8_t c : p.cells) {
            if (c < Red || c > Magenta) return "every piece cell must hold a dango";
        }
    }
    for (int8_t c : level.initial_field.cells) {
        if (c < Empty || c > Magenta) return "every field cell must be empty or a dango";
    }
    return nullptr;
}

// Stores all four turns of each piece but lists in shapes just those whose cells differ from the
// turns already listed. A piece of four equal dango gets shape_count 1 with turn 0, so
// for_each_move tries it once per column instead of four times.
void build_tray(const ChallengeLevel& level, Tray& tray) {
    tray = Tray{};
    tray.pieces = level.tray;
    tray.count = level.tray.count;
    for (int i = 0; i < tray.count; ++i) {
        Piece p = level.tray.pieces[i];
        for (int k = 0; k < 4; ++k) {
            tray.turned[i][k] = p;
            bool seen = false;
            for (int j = 0; j < tray.shape_count[i]; ++j) {
                seen = seen || std::memcmp(tray.turned[i][tray.shapes[i][j]].cells, p.cells, 4) == 0;
            }
            if (!seen) tray.shapes[i][tray.shape_count[i]++] = k;
            // Turned after it is stored, so turned[i][0] is the piece as the level gives it.
            rotate_clockwise(p);
        }
        for (int8_t c : level.tray.pieces[i].cells) {
            if (c >= Red && c <= Magenta) ++tray.colours[i][c];
        }
    }
}

int start_position(const ChallengeLevel& level, Position* root) {
    root->field = level.initial_field;
    const int chain = settle_field(root->field);
    const int count = pieces_in_use(level.tray);
    for (int i = 0; i < max_slots; ++i) {
        root->stock[i] = static_cast<int8_t>(i < count ? level.tray.pieces[i].stock : 0);
    }
    return chain;
}

// Leaves `from` as it was, so a search can play further moves from it. `to` must be a different
// object, because the stocks are copied with memcpy.
int play_move(const Tray& tray, const Position& from, int slot, int turn, int column, Position& to, int* chain,
              int removed[5]) {
    PieceSet pieces = tray.pieces;
    // tray.pieces still has the level's first stocks; end_test has to judge by those of this
    // position.
    for (int i = 0; i < tray.count; ++i) pieces.pieces[i].stock = from.stock[i];
    Piece& piece = pieces.pieces[slot];
    std::memcpy(piece.cells, tray.turned[slot][turn].cells, sizeof piece.cells);
    to.field = from.field;
    *chain = play_drop(to.field, piece, column, removed);
    std::memcpy(to.stock, from.stock, sizeof to.stock);
    to.stock[slot] = static_cast<int8_t>(piece.stock);
    return end_test(to.field, pieces);
}

// A height counts from the topmost dango down, gaps included. Five dango in columns of 3 and 2
// give 5 * 1024 + 9 + 4 = 5133; all five in one column give 5145.
int dislike(const Field& f, int dango) {
    int heights = 0;
    for (int c = 0; c < field_columns; ++c) {
        int r = drop_zone_cells / field_columns;
        while (r < field_rows && f.cells[field_columns * r + c] == Empty) ++r;
        heights += (field_rows - r) * (field_rows - r);
    }
    return dango * 1024 + heights;
}

void colour_totals(const Tray& tray, const Position& p, int totals[5]) {
    totals[Empty] = 0;
    for (int c = Red; c <= Magenta; ++c) {
        totals[c] = count_color(p.field, c);
        for (int i = 0; i < tray.count; ++i) totals[c] += p.stock[i] * tray.colours[i][c];
    }
}

// A total of 0 is no obstacle, as that colour is already gone.
bool stranded(const int totals[5]) {
    for (int c = Red; c <= Magenta; ++c) {
        if (totals[c] >= 1 && totals[c] < group_to_remove) return true;
    }
    return false;
}

bool colour_stranded(const Tray& tray, const Position& p) {
    int totals[5];
    colour_totals(tray, p, totals);
    return stranded(totals);
}

// For a chain of 5 it takes 20 dango: 10 on the field and two pieces in stock make 18, so the
// answer is true. With min_chain 0 it is always false.
bool chain_out_of_reach(const Tray& tray, const Position& p, int min_chain) {
    int dango = count_dango(p.field);
    for (int i = 0; i < tray.count; ++i) dango += 4 * p.stock[i];
    return dango < group_to_remove * min_chain;
}

namespace {

// Eight cells of three bits (one byte each, 0 to 7) side by side in 24 bits.
uint64_t pack_eight(uint64_t x) {
    // Clears all but three bits of each byte, then joins neighbours into groups of 6, 12 and 24
    // bits. Low bytes 1 and 2 become 1 + 2 * 8 = 17.
    x &= 0x0707070707070707ull;
    x = (x | (x >> 5)) & 0x003F003F003F003Full;
    x = (x | (x >> 10)) & 0x00000FFF00000FFFull;
    return (x | (x >> 20)) & 0xFFFFFFull;
}

}  // namespace

// Leaves out the drop zone, which is empty between drops. The cells go in as 13 groups of eight
// and a tail of six, 312 + 18 bits, and the stocks follow.
Key key_of(const Position& p, int count, bool goal_met) {
    Key k{};
    int bit = 0;
    auto put = [&](uint64_t v, int bits) {
        const int word = bit >> 6, shift = bit & 63;
        k.w[word] |= v << shift;
        // A value may straddle two words: 24 bits put at bit 48 leave 16 in this word and 8 for
        // the next. With shift 0 the test fails, which avoids a shift by 64.
        if (shift + bits > 64) k.w[word + 1] |= v >> (64 - shift);
        bit += bits;
    };
    constexpr int below = field_cells - drop_zone_cells;  // 110
    const int8_t* cells = p.field.cells + drop_zone_cells;
    int at = 0;
    for (; at + 8 <= below; at += 8) {
        uint64_t x;
        std::memcpy(&x, cells + at, 8);
        put(pack_eight(x), 24);
    }
    // Starts at zero so that the two bytes not filled add nothing to the key.
    uint64_t tail = 0;
    std::memcpy(&tail, cells + at, static_cast<size_t>(below - at));
    put(pack_eight(tail), 3 * (below - at));
    for (int i = 0; i < count && i < max_slots; ++i) put(static_cast<uint64_t>(p.stock[i]) & 63, 6);
    static_assert(3 * below + 6 * max_slots < 6 * 64, "the goal's bit is free");
    if (goal_met) k.w[5] |= 1ull << 63;
    return k;
}

// Different keys may share a hash, so a table must still compare the keys themselves.
uint64_t hash_of(const Key& key) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint64_t v : key.w) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
    }
    return h ^ (h >> 31);
}

double Budget::seconds() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs once every 4096 positions, so a search can pass its deadline by the time those take.
void Budget::look_at_clock() {
    const Clock::time_point now = Clock::now();
    if (has_deadline && now >= deadline) over_time = true;
    // Comes after the deadline test, which must work without progress lines too.
    if (progress == nullptr) return;
    if (now - start >= std::chrono::seconds(1) && now - last_report >= std::chrono::seconds(1)) {
        last_report = now;
        std::fprintf(progress, "tamafuri-solve: level %d: %.1f s, %llu positions searched (%s)\n", level_number,
                     seconds(), static_cast<unsigned long long>(positions), stage);
        std::fflush(progress);
    }
}

}  // namespace solver
