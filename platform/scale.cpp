/*
 * Scales the 640 x 480 picture onto a surface by nearest neighbour and limits the work to what
 * changed. fill_rect places the picture, changed_parts compares two frames and gives parts in
 * source coordinates, and fill_part_rect turns a part into the surface pixels that
 * fill_copy_part_xrgb then writes. Copying the whole picture is the same routine with one part
 * covering everything. The caller owns the FillMap, which the copy remakes when the picture width
 * differs.
 */
#include "platform/scale.h"

#include <cstddef>
#include <cstring>

#include "platform/platform.h"
#include "platform/settings.h"

bool fill_setting_read(const char* path) { return settings_chars(path, 1) >= 1; }

FillRect fill_rect(int sw, int sh) {
    FillRect r{0, 0, sw, sh};
    // Compare the two factors sw / 640 and sh / 480 without dividing.
    if (static_cast<int64_t>(sw) * screen_height <= static_cast<int64_t>(sh) * screen_width) {
        r.h = static_cast<int>(static_cast<int64_t>(sw) * screen_height / screen_width);
    } else {
        // Height is the limit here: 1920 x 1080 gives w = 1080 * 640 / 480 = 1440, and x becomes
        // 240.
        r.w = static_cast<int>(static_cast<int64_t>(sh) * screen_width / screen_height);
    }
    // Rounding down can reach 0 (a 1 x 1 surface gives h = 480 / 640 = 0), and the source lookups
    // divide by these sizes.
    if (r.w < 1) r.w = 1;
    if (r.h < 1) r.h = 1;
    r.x = (sw - r.w) / 2;
    r.y = (sh - r.h) / 2;
    return r;
}

int fill_source_column(int x, int w) {
    return static_cast<int>(static_cast<int64_t>(x) * screen_width / w);
}

int fill_source_row(int y, int h) {
    return static_cast<int>(static_cast<int64_t>(y) * screen_height / h);
}

void fill_map_make(FillMap& map, int w) {
    // Needs w no larger than fill_max_width, the length of column.
    if (map.width == w) return;
    for (int x = 0; x < w; x++) map.column[x] = static_cast<uint16_t>(fill_source_column(x, w));
    map.width = w;
}

void fill_copy_xrgb(const uint32_t* src, uint8_t* dst, int pitch, FillRect r, FillMap& map, uint32_t alpha) {
    fill_copy_part_xrgb(src, dst, pitch, r, map, alpha, PicturePart{0, 0, screen_width, screen_height});
}

int changed_parts(const uint32_t* now, const uint32_t* before, int before_pitch, PicturePart* out, int max) {
    int n = 0;
    for (int y = 0; y < screen_height; y++) {
        const uint32_t* a = now + y * screen_width;
        const uint32_t* b = before + static_cast<ptrdiff_t>(y) * before_pitch;
        // Past this test the row has a differing pixel, which is what stops the two unbounded
        // scans below.
        if (std::memcmp(a, b, screen_width * sizeof(uint32_t)) == 0) continue;
        int x0 = 0, x1 = screen_width;
        while (a[x0] == b[x0]) x0++;
        while (a[x1 - 1] == b[x1 - 1]) x1--;
        // A row right below the last part, or one too many parts: widen it.
        if (n > 0 && (out[n - 1].y1 == y || n == max)) {
            PicturePart& p = out[n - 1];
            if (x0 < p.x0) p.x0 = x0;
            if (x1 > p.x1) p.x1 = x1;
            // Once out is full this also takes in the unchanged rows in between.
            p.y1 = y + 1;
        } else if (max > 0) {
            out[n++] = PicturePart{x0, y, x1, y + 1};
        }
    }
    return n;
}

namespace {

// The first destination index of a picture `size` long whose source index
// (d * source_size / size, rounded down) is at least s.
int first_showing(int s, int size, int source_size) {
    // Division rounded up: for size 1440 and s = 1, (1440 + 639) / 640 = 3, and column 3 is the
    // first to show source column 1.
    return static_cast<int>((static_cast<int64_t>(s) * size + source_size - 1) / source_size);
}

// n source pixels, each written k times.
template <int k>
void repeat_pixels(const uint32_t* from, uint32_t* to, int n, uint32_t alpha) {
    for (int x = 0; x < n; x++) {
        const uint32_t v = from[x] | alpha;
        for (int j = 0; j < k; j++) *to++ = v;
    }
}

}  // namespace

FillRect fill_part_rect(FillRect r, PicturePart p) {
    // Both ends use the same rounding, so neighbouring parts meet without gap or overlap.
    const int x0 = first_showing(p.x0, r.w, screen_width), x1 = first_showing(p.x1, r.w, screen_width);
    const int y0 = first_showing(p.y0, r.h, screen_height), y1 = first_showing(p.y1, r.h, screen_height);
    return FillRect{r.x + x0, r.y + y0, x1 - x0, y1 - y0};
}

void fill_copy_part_xrgb(const uint32_t* src, uint8_t* dst, int pitch, FillRect r, FillMap& map, uint32_t alpha,
                         PicturePart p) {
    const FillRect part = fill_part_rect(r, p);
    if (part.w <= 0 || part.h <= 0) return;
    fill_map_make(map, r.w);
    const int dx0 = part.x - r.x, dx1 = dx0 + part.w;
    const uint16_t* column = map.column;
    // At 1x a row of the part is the source row as it is; at a whole factor
    // k each source pixel is repeated k times.
    const bool as_is = r.w == screen_width && alpha == 0;
    // 0 means no whole factor; that and factors above 4 go through the column map.
    const int k = r.w % screen_width == 0 ? r.w / screen_width : 0;
    const size_t row_bytes = static_cast<size_t>(part.w) * 4;
    uint8_t* previous = nullptr;
    int previous_source = -1;
    for (int y = part.y - r.y; y < part.y - r.y + part.h; y++) {
        const int sy = fill_source_row(y, r.h);
        uint8_t* row = dst + static_cast<ptrdiff_t>(r.y + y) * pitch + static_cast<ptrdiff_t>(part.x) * 4;
        // Source rows never decrease going down, so equal ones are adjacent and the last built row
        // is enough.
        if (sy == previous_source) {
            std::memcpy(row, previous, row_bytes);
            continue;
        }
        const uint32_t* from = src + sy * screen_width;
        auto* to = reinterpret_cast<uint32_t*>(row);
        if (as_is) {
            std::memcpy(to, from + dx0, row_bytes);
        } else if (k == 2) {
            // At a whole factor dx0 is p.x0 * k and part.w a multiple of k, so these divisions are
            // exact.
            repeat_pixels<2>(from + dx0 / 2, to, part.w / 2, alpha);
        } else if (k == 3) {
            repeat_pixels<3>(from + dx0 / 3, to, part.w / 3, alpha);
        } else if (k == 4) {
            repeat_pixels<4>(from + dx0 / 4, to, part.w / 4, alpha);
        } else {
            for (int x = dx0; x < dx1; x++) *to++ = from[column[x]] | alpha;
        }
        previous = row;
        previous_source = sy;
    }
}
