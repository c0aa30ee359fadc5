// The drawing calls of the kit, shared by the SDL and the headless
// implementations: everything is painted into one 640 x 480 software canvas.
// The canvas and the drawing state are plain static data, so every call is
// safe before platform_init and after the window has been closed.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/canvas.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace {

Canvas g_canvas;  // zero-initialised: black
int g_font_size = 16;
bool g_recording = false;
std::vector<TextRecord> g_texts;
std::vector<ShapeRecord> g_shapes;

inline uint32_t pixel_of(int32_t color) { return static_cast<uint32_t>(color) & 0x00FFFFFFu; }

inline void put_pixel(int64_t x, int64_t y, uint32_t px) {
    if (x >= 0 && x < screen_width && y >= 0 && y < screen_height)
        g_canvas.px[y * screen_width + x] = px;
}

// Pixels x0 <= x < x1 of row y, clipped.
void fill_row(int64_t y, int64_t x0, int64_t x1, uint32_t px) {
    if (y < 0 || y >= screen_height) return;
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, screen_width);
    if (x0 >= x1) return;
    std::fill_n(g_canvas.px + y * screen_width + x0, x1 - x0, px);
}

// Pixels y0 <= y < y1 of column x, clipped.
void fill_column(int64_t x, int64_t y0, int64_t y1, uint32_t px) {
    if (x < 0 || x >= screen_width) return;
    y0 = std::max<int64_t>(y0, 0);
    y1 = std::min<int64_t>(y1, screen_height);
    for (int64_t y = y0; y < y1; ++y) g_canvas.px[y * screen_width + x] = px;
}

__extension__ typedef __int128 wide_int;  // products of two 33-bit values

// The minor coordinate of a line, start + sign(d) * round(i * |d| / n) with
// halves rounded away from zero, walked one step i at a time (|d| <= n).
struct MinorAxis {
    int64_t start, q, r, two_ad, two_n;
    int sign;
    MinorAxis(int64_t start_, int64_t d, int64_t n, int64_t first_step)
        : start(start_), two_ad(2 * (d < 0 ? -d : d)), two_n(2 * n), sign(d < 0 ? -1 : 1) {
        const wide_int num = wide_int(first_step) * two_ad + n;
        q = static_cast<int64_t>(num / two_n);
        r = static_cast<int64_t>(num % two_n);
    }
    int64_t value() const { return start + sign * q; }
    void step() {
        r += two_ad;
        if (r >= two_n) {
            r -= two_n;
            ++q;
        }
    }
};

// The range of steps i in [0, n) for which start + i * dir lies in [0, limit).
void clip_steps(int64_t start, int dir, int64_t limit, int64_t n, int64_t& lo, int64_t& hi) {
    if (dir > 0) {
        lo = std::max<int64_t>(lo, -start);
        hi = std::min<int64_t>(hi, limit - start);
    } else {
        lo = std::max<int64_t>(lo, start - (limit - 1));
        hi = std::min<int64_t>(hi, start + 1);
    }
    hi = std::min(hi, n);
    lo = std::max<int64_t>(lo, 0);
}

}  // namespace

Canvas& canvas() { return g_canvas; }

void select_back_buffer(int /*target*/) {
    // There is only the one canvas; drawing always goes to it.
}

void clear_screen() {
    std::memset(g_canvas.px, 0, sizeof g_canvas.px);
    g_texts.clear();
    g_shapes.clear();
}

void set_font_size(int size) { g_font_size = size; }

int current_font_size() { return g_font_size; }

void draw_text(int x, int y, const char* text, int32_t color, int32_t /*outline_color*/) {
    if (!text) text = "";
    if (g_recording) g_texts.push_back(TextRecord{x, y, g_font_size, color, std::string(text)});
    if (*text) text_draw(g_canvas, x, y, g_font_size, text, pixel_of(color));
}

void draw_text_format(int x, int y, int32_t color, const char* format, ...) {
    char buf[2048];
    buf[0] = '\0';
    if (format) {
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(buf, sizeof buf, format, ap);  // truncates, always terminated
        va_end(ap);
    }
    draw_text(x, y, buf, color, 0);
}

void draw_line(int x1, int y1, int x2, int y2, int32_t color, int /*thickness*/) {
    if (g_recording) g_shapes.push_back(ShapeRecord{'L', x1, y1, x2, y2, color});
    const uint32_t px = pixel_of(color);
    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    const int64_t n = std::max(adx, ady);  // pixels coloured; the end point is not one of them
    if (n == 0) return;
    // Step i colours the pixel at i along the major axis and at round(i * d / n)
    // along the minor one. Only the steps whose major coordinate is on the
    // canvas are walked, so a line far off the canvas costs nothing.
    int64_t lo = 0, hi = n;
    if (adx >= ady) {
        clip_steps(x1, dx > 0 ? 1 : -1, screen_width, n, lo, hi);
        const int sx = dx > 0 ? 1 : -1;
        MinorAxis y(y1, dy, n, lo);
        for (int64_t i = lo; i < hi; ++i, y.step()) put_pixel(x1 + sx * i, y.value(), px);
    } else {
        clip_steps(y1, dy > 0 ? 1 : -1, screen_height, n, lo, hi);
        const int sy = dy > 0 ? 1 : -1;
        MinorAxis x(x1, dx, n, lo);
        for (int64_t i = lo; i < hi; ++i, x.step()) put_pixel(x.value(), y1 + sy * i, px);
    }
}

void draw_box(int x1, int y1, int x2, int y2, int32_t color, int filled) {
    if (g_recording) g_shapes.push_back(ShapeRecord{'B', x1, y1, x2, y2, color});
    if (x2 <= x1 || y2 <= y1) return;
    const uint32_t px = pixel_of(color);
    const int64_t left = x1, top = y1, right = int64_t(x2) - 1, bottom = int64_t(y2) - 1;
    if (filled) {
        const int64_t r0 = std::max<int64_t>(top, 0), r1 = std::min<int64_t>(bottom + 1, screen_height);
        for (int64_t y = r0; y < r1; ++y) fill_row(y, left, right + 1, px);
        return;
    }
    fill_row(top, left, right + 1, px);
    if (bottom != top) fill_row(bottom, left, right + 1, px);
    fill_column(left, top + 1, bottom, px);
    if (right != left) fill_column(right, top + 1, bottom, px);
}

int32_t make_color(int r, int g, int b) {
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    return (r << 16) | (g << 8) | b;
}

void draw_record_enable(bool on) { g_recording = on; }

const std::vector<TextRecord>& drawn_texts() { return g_texts; }

const std::vector<ShapeRecord>& drawn_shapes() { return g_shapes; }

void draw_reset() {
    g_font_size = 16;
    clear_screen();
}
