// The game's text as the font renders it: Shift-JIS (code page 932) decoding
// through iconv, the fixed-pitch Japanese Gothic face found through
// fontconfig and opened with SDL2_ttf, and a cache of rendered glyphs. The
// game itself draws from the glyph table that make_glyphs renders from this
// at build time; a test checks the table against it.
//
// Every character gets a fixed cell: one byte a half-width cell of size / 2
// pixels, two bytes a full-width cell of size pixels, and the cell height is
// the size. A glyph is rendered without anti-aliasing, placed on the face's
// baseline inside its cell, thickened to a semi-bold weight by OR-ing it with
// itself shifted right, clipped to its cell and kept as runs of ink per row,
// so drawing a cached glyph is a handful of row fills.
#include "tools/glyphs/ttf_text.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int min_size = 1;
constexpr int max_size = 256;
constexpr uint32_t replacement = 0xFFFD;

// ---- Shift-JIS decoding -------------------------------------------------------

inline bool is_lead_byte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Index of a lead byte among the 60 lead bytes.
inline int lead_index(unsigned b) { return b <= 0x9F ? int(b - 0x81) : int(b - 0xE0 + 0x1F); }

// Unicode of every two-byte code, filled in on first use; 0 = not decoded yet.
std::array<uint32_t, 60 * 256> g_double_table{};
iconv_t g_iconv = reinterpret_cast<iconv_t>(-1);
bool g_iconv_tried = false;

struct SjisChar {
    uint32_t codepoint;  // Unicode; U+FFFD for a byte sequence that maps to nothing
    int bytes;           // 1 (half-width cell) or 2 (full-width cell)
};

uint32_t decode_double(unsigned lead, unsigned trail) {
    if (!g_iconv_tried) {
        g_iconv_tried = true;
        g_iconv = iconv_open("UTF-32LE", "CP932");
    }
    if (g_iconv == reinterpret_cast<iconv_t>(-1)) return replacement;
    char in[2] = {char(lead), char(trail)};
    unsigned char out[8] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inleft = 2, outleft = sizeof out;
    iconv(g_iconv, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
    const size_t r = iconv(g_iconv, &inp, &inleft, &outp, &outleft);
    if (r == size_t(-1) || inleft != 0 || sizeof out - outleft != 4) return replacement;
    const uint32_t cp = uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
    return cp == 0 || cp > 0x10FFFF ? replacement : cp;
}

// ---- The face -------------------------------------------------------------------

bool g_ready = false;
bool g_ttf_started = false;
std::string g_font_file;
std::string g_font_family;
int g_font_index = 0;
// One face serves every size: each opened face costs a few hundred
// kilobytes, and glyphs are rendered once and cached, so switching the size
// between renders is cheap.
TTF_Font* g_font = nullptr;
int g_font_size = 0;

// The first face fontconfig ranks for a fixed-pitch Japanese Gothic that
// really has kana and the dango glyph; a fixed-pitch (mono or dual) one first.
bool find_font_file(std::string& file, int& index, std::string& family) {
    if (!FcInit()) return false;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic,monospace:lang=ja:spacing=mono"));
    if (!pat) return false;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &res);
    bool found = false;
    for (int pass = 0; pass < 2 && set && !found; ++pass) {
        for (int i = 0; i < set->nfont && !found; ++i) {
            FcPattern* cand = FcFontRenderPrepare(nullptr, pat, set->fonts[i]);
            if (!cand) continue;
            FcCharSet* cs = nullptr;
            FcChar8* path = nullptr;
            FcChar8* name = nullptr;
            int spacing = FC_PROPORTIONAL, idx = 0;
            FcPatternGetInteger(cand, FC_SPACING, 0, &spacing);
            FcPatternGetInteger(cand, FC_INDEX, 0, &idx);
            const bool fixed = spacing == FC_MONO || spacing == FC_DUAL;
            if ((pass == 1 || fixed) && FcPatternGetCharSet(cand, FC_CHARSET, 0, &cs) == FcResultMatch &&
                FcCharSetHasChar(cs, 0x3042) && FcCharSetHasChar(cs, 0x25CF) &&
                FcPatternGetString(cand, FC_FILE, 0, &path) == FcResultMatch && path) {
                file = reinterpret_cast<const char*>(path);
                index = idx;
                if (FcPatternGetString(cand, FC_FAMILY, 0, &name) == FcResultMatch && name)
                    family = reinterpret_cast<const char*>(name);
                found = true;
            }
            FcPatternDestroy(cand);
        }
    }
    if (set) FcFontSetDestroy(set);
    FcPatternDestroy(pat);
    return found;
}

TTF_Font* font_for(int size) {
    if (!g_ready) return nullptr;
    if (!g_font) {
        g_font = TTF_OpenFontIndex(g_font_file.c_str(), size, g_font_index);
        if (!g_font) return nullptr;
        TTF_SetFontHinting(g_font, TTF_HINTING_MONO);
        g_font_size = size;
    }
    if (g_font_size != size) {
        if (TTF_SetFontSize(g_font, size) != 0) return nullptr;
        g_font_size = size;
    }
    return g_font;
}

// ---- Glyphs ---------------------------------------------------------------------

struct Run {
    int16_t dy, x0, len;  // cell row, first column, number of pixels
};

struct Glyph {
    std::vector<Run> runs;
};

std::unordered_map<uint32_t, Glyph> g_glyphs;

inline uint32_t glyph_key(int size, bool wide, uint32_t cp) {
    return uint32_t(size) << 22 | uint32_t(wide) << 21 | (cp & 0x1FFFFF);
}

// Extra pixels each stroke is widened by: 0 at 16, 1 at 32, 2 at 64, 3 at 128.
inline int bold_shift(int size) { return (size + 20) / 40; }

Glyph render_glyph(int size, bool wide, uint32_t cp) {
    Glyph g;
    TTF_Font* font = font_for(size);
    if (!font || cp == replacement || !TTF_GlyphIsProvided32(font, cp)) return g;
    const SDL_Color white = {255, 255, 255, 255};
    SDL_Surface* s = TTF_RenderGlyph32_Solid(font, cp, white);
    if (!s) return g;
    if (s->format->BytesPerPixel != 1) {  // a solid render is one byte per pixel
        SDL_FreeSurface(s);
        return g;
    }
    const int cell_w = wide ? size : size / 2;
    const int cell_h = size;
    // The surface's top row is the face's ascent line; put the baseline where
    // it falls when ascent + descent is scaled to the cell height.
    const int ascent = TTF_FontAscent(font), descent = -TTF_FontDescent(font);
    const int span = std::max(1, ascent + descent);
    const int baseline = (size * ascent + span / 2) / span;
    const int shift_y = baseline - ascent;
    const int bold = bold_shift(size);
    std::vector<uint8_t> row(size_t(cell_w) + 1);
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    for (int sy = 0; sy < s->h; ++sy) {
        const int cy = sy + shift_y;
        if (cy < 0 || cy >= cell_h) continue;
        std::fill(row.begin(), row.end(), 0);
        const auto* src = static_cast<const uint8_t*>(s->pixels) + size_t(sy) * s->pitch;
        for (int sx = 0; sx < s->w && sx < cell_w; ++sx) {
            if (!src[sx]) continue;
            for (int k = 0; k <= bold && sx + k < cell_w; ++k) row[size_t(sx + k)] = 1;
        }
        for (int x = 0; x < cell_w;) {
            if (!row[size_t(x)]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < cell_w && row[size_t(end)]) ++end;
            g.runs.push_back(Run{int16_t(cy), int16_t(x), int16_t(end - x)});
            x = end;
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return g;
}

const Glyph& glyph_for(int size, bool wide, uint32_t cp) {
    const uint32_t key = glyph_key(size, wide, cp);
    auto it = g_glyphs.find(key);
    if (it == g_glyphs.end()) it = g_glyphs.emplace(key, render_glyph(size, wide, cp)).first;
    return it->second;
}

void blit(Canvas& c, const Glyph& g, int64_t x, int64_t y, uint32_t color) {
    for (const Run& r : g.runs) {
        const int64_t py = y + r.dy;
        if (py < 0 || py >= screen_height) continue;
        const int64_t x0 = std::max<int64_t>(x + r.x0, 0);
        const int64_t x1 = std::min<int64_t>(x + r.x0 + r.len, screen_width);
        if (x0 < x1) std::fill(c.px + py * screen_width + x0, c.px + py * screen_width + x1, color);
    }
}

SjisChar sjis_next(const char* s);

}  // namespace

int ttf_text_init() {
    if (g_ready) return 0;
    std::string file, family;
    int index = 0;
    if (!find_font_file(file, index, family)) {
        std::fprintf(stderr, "tamafuri: no fixed-pitch Japanese font found (install fonts-ipafont-gothic)\n");
        return -1;
    }
    if (!g_ttf_started) {
        if (TTF_Init() != 0) {
            std::fprintf(stderr, "tamafuri: cannot start the font renderer: %s\n", TTF_GetError());
            return -1;
        }
        g_ttf_started = true;
    }
    g_font_file = file;
    g_font_family = family;
    g_font_index = index;
    g_ready = true;
    if (!font_for(16)) {
        std::fprintf(stderr, "tamafuri: cannot open the font %s: %s\n", file.c_str(), TTF_GetError());
        g_ready = false;
        return -1;
    }
    return 0;
}

void ttf_text_shutdown() {
    g_glyphs.clear();
    if (g_font) TTF_CloseFont(g_font);
    g_font = nullptr;
    g_font_size = 0;
    if (g_ttf_started) {
        TTF_Quit();
        g_ttf_started = false;
    }
    g_ready = false;
}

const char* ttf_font_file() { return g_font_file.c_str(); }
const char* ttf_font_family() { return g_font_family.c_str(); }

namespace {

SjisChar sjis_next(const char* s) {
    const unsigned b0 = static_cast<unsigned char>(s[0]);
    if (is_lead_byte(b0)) {
        const unsigned b1 = static_cast<unsigned char>(s[1]);
        if (b1 == 0) return {replacement, 1};
        uint32_t& slot = g_double_table[size_t(lead_index(b0)) * 256 + b1];
        if (slot == 0) slot = decode_double(b0, b1);
        return {slot, 2};
    }
    if (b0 >= 0x20 && b0 <= 0x7E) return {b0, 1};
    if (b0 >= 0xA1 && b0 <= 0xDF) return {0xFF61 + (b0 - 0xA1), 1};
    return {replacement, 1};
}

}  // namespace

uint32_t ttf_unicode(const char* sjis, int* bytes) {
    const SjisChar ch = sjis_next(sjis);
    if (bytes) *bytes = ch.bytes;
    return ch.codepoint;
}

int ttf_glyph_runs(int size, const char* sjis, std::vector<TtfRun>& runs) {
    runs.clear();
    if (!g_ready || size < min_size || size > max_size || !*sjis) return -1;
    const SjisChar ch = sjis_next(sjis);
    TTF_Font* font = font_for(size);
    if (!font || ch.codepoint == replacement || !TTF_GlyphIsProvided32(font, ch.codepoint)) return -1;
    for (const Run& r : glyph_for(size, ch.bytes == 2, ch.codepoint).runs) runs.push_back(TtfRun{r.dy, r.x0, r.len});
    return 0;
}

void ttf_text_draw(Canvas& c, int x, int y, int size, const char* sjis, uint32_t color) {
    if (!sjis || !*sjis || !g_ready) return;
    size = std::clamp(size, min_size, max_size);
    if (int64_t(y) + size <= 0 || y >= screen_height) return;
    color &= 0x00FFFFFFu;
    int64_t pen = x;
    for (const char* p = sjis; *p && pen < screen_width;) {
        const SjisChar ch = sjis_next(p);
        const bool wide = ch.bytes == 2;
        const int cell_w = wide ? size : size / 2;
        const unsigned b0 = static_cast<unsigned char>(*p);
        const bool control = ch.bytes == 1 && (b0 < 0x20 || b0 == 0x7F);
        if (!control && pen + cell_w > 0 && ch.codepoint != ' ') blit(c, glyph_for(size, wide, ch.codepoint), pen, y, color);
        pen += cell_w;
        p += ch.bytes;
    }
}
