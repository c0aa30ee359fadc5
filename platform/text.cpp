// Text on the canvas: Shift-JIS (code page 932) decoding and drawing from
// the glyph table made at build time (glyph_table.h).
//
// Every character gets a fixed cell: one byte a half-width cell of size / 2
// pixels, two bytes a full-width cell of size pixels, and the cell height is
// the size. A glyph is its cell's ink as bands of rows sharing the same runs,
// so drawing one is a handful of row fills.
#include "platform/text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int min_size = 1;
constexpr int max_size = 256;
constexpr uint32_t replacement = 0xFFFD;

inline bool is_lead_byte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Index of a lead byte among the 60 lead bytes.
inline int lead_index(unsigned b) { return b <= 0x9F ? int(b - 0x81) : int(b - 0xE0 + 0x1F); }

int64_t g_misses = 0;
GlyphMiss g_first_miss{};

inline uint32_t entry_key(unsigned size, unsigned code) { return size << 16 | code; }

// The glyph's bands, clipped to the canvas.
void blit(Canvas& c, const GlyphEntry& g, int64_t x, int64_t y, uint32_t color) {
    const uint8_t* p = glyph_ink + g.offset;
    int64_t row = y;
    for (unsigned b = 0; b < g.bands; ++b) {
        const int rows = p[0], runs = p[1];
        const uint8_t* run = p + 2;
        p = run + 2 * runs;
        const int64_t top = std::max<int64_t>(row, 0);
        const int64_t bottom = std::min<int64_t>(row + rows, screen_height);
        row += rows;
        for (int k = 0; k < runs; ++k) {
            const int64_t x0 = std::max<int64_t>(x + run[2 * k], 0);
            const int64_t x1 = std::min<int64_t>(x + run[2 * k] + run[2 * k + 1], screen_width);
            if (x0 >= x1) continue;
            for (int64_t py = top; py < bottom; ++py)
                std::fill(c.px + py * screen_width + x0, c.px + py * screen_width + x1, color);
        }
    }
}

}  // namespace

const GlyphEntry* text_glyph(int size, unsigned code) {
    if (size < 1 || size > 0xFFFF || code > 0xFFFF) return nullptr;
    const uint32_t key = entry_key(unsigned(size), code);
    const GlyphEntry* end = glyph_entries + glyph_entry_count;
    const GlyphEntry* it = std::lower_bound(glyph_entries, end, key, [](const GlyphEntry& e, uint32_t k) {
        return entry_key(e.size, e.code) < k;
    });
    return it != end && entry_key(it->size, it->code) == key ? it : nullptr;
}

int64_t text_glyph_misses() { return g_misses; }
GlyphMiss text_first_glyph_miss() { return g_first_miss; }
void text_reset_glyph_misses() {
    g_misses = 0;
    g_first_miss = GlyphMiss{};
}

SjisChar sjis_next(const char* s) {
    const unsigned b0 = static_cast<unsigned char>(s[0]);
    if (is_lead_byte(b0)) {
        const unsigned b1 = static_cast<unsigned char>(s[1]);
        if (b1 == 0) return {replacement, 1};
        if (b1 < 0x40 || b1 > 0xFC) return {replacement, 2};
        const uint16_t u = cp932_unicode[lead_index(b0) * cp932_trail_count + int(b1 - 0x40)];
        return {u ? u : replacement, 2};
    }
    if (b0 >= 0x20 && b0 <= 0x7E) return {b0, 1};
    if (b0 >= 0xA1 && b0 <= 0xDF) return {0xFF61 + (b0 - 0xA1), 1};
    return {replacement, 1};
}

void text_draw(Canvas& c, int x, int y, int size, const char* sjis, uint32_t color) {
    if (!sjis || !*sjis) return;
    size = std::clamp(size, min_size, max_size);
    const bool rows_visible = int64_t(y) + size > 0 && y < screen_height;
    color &= 0x00FFFFFFu;
    int64_t pen = x;
    // Every character is looked up, even where it is clipped away, so that a
    // missing glyph is counted wherever the text stands.
    for (const char* p = sjis; *p;) {
        const unsigned b0 = static_cast<unsigned char>(*p);
        const bool wide = is_lead_byte(b0) && p[1] != '\0';
        const int bytes = wide ? 2 : 1;
        const int cell_w = wide ? size : size / 2;
        const bool blank = !wide && (b0 <= 0x20 || b0 == 0x7F);  // a space or a control character
        if (!blank) {
            const unsigned code = wide ? b0 << 8 | static_cast<unsigned char>(p[1]) : b0;
            const GlyphEntry* g = text_glyph(size, code);
            if (!g) {
                if (g_misses++ == 0) g_first_miss = GlyphMiss{size, code};
            } else if (rows_visible && pen < screen_width && pen + cell_w > 0) {
                blit(c, *g, pen, y, color);
            }
        }
        pen += cell_w;
        p += bytes;
    }
}

void sjis_to_utf8(const char* sjis, char* out, size_t size) {
    size_t n = 0;
    while (*sjis) {
        SjisChar c = sjis_next(sjis);
        sjis += c.bytes;
        uint32_t u = c.codepoint;
        char buf[4];
        size_t len;
        if (u < 0x80) {
            buf[0] = static_cast<char>(u);
            len = 1;
        } else if (u < 0x800) {
            buf[0] = static_cast<char>(0xc0 | (u >> 6));
            buf[1] = static_cast<char>(0x80 | (u & 0x3f));
            len = 2;
        } else {
            buf[0] = static_cast<char>(0xe0 | (u >> 12));
            buf[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
            buf[2] = static_cast<char>(0x80 | (u & 0x3f));
            len = 3;
        }
        if (n + len >= size) break;
        std::memcpy(out + n, buf, len);
        n += len;
    }
    out[n] = 0;
}
