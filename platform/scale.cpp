#include "platform/scale.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "platform/platform.h"

bool fill_setting_read(const char* path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool fill = false;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        unsigned char buf[64];
        bool decided = false;
        // As the other settings files: carriage returns are read up to 4 KiB
        // past the one character that matters, and no further.
        int left = 1 + 4096;
        while (!decided && left > 0) {
            ssize_t n = read(fd, buf, left < static_cast<int>(sizeof buf) ? static_cast<size_t>(left) : sizeof buf);
            if (n <= 0) break;
            left -= static_cast<int>(n);
            for (ssize_t i = 0; i < n && !decided; i++) {
                if (buf[i] == 13) continue;
                fill = buf[i] != 26;
                decided = true;
            }
        }
    }
    close(fd);
    return fill;
}

FillRect fill_rect(int sw, int sh) {
    FillRect r{0, 0, sw, sh};
    // Compare the two factors sw / 640 and sh / 480 without dividing.
    if (static_cast<int64_t>(sw) * screen_height <= static_cast<int64_t>(sh) * screen_width) {
        r.h = static_cast<int>(static_cast<int64_t>(sw) * screen_height / screen_width);
    } else {
        r.w = static_cast<int>(static_cast<int64_t>(sh) * screen_width / screen_height);
    }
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
    if (map.width == w) return;
    for (int x = 0; x < w; x++) map.column[x] = static_cast<uint16_t>(fill_source_column(x, w));
    map.width = w;
}

void fill_copy_xrgb(const uint32_t* src, uint8_t* dst, int pitch, FillRect r, FillMap& map, uint32_t alpha) {
    fill_map_make(map, r.w);
    const uint16_t* column = map.column;
    const size_t row_bytes = static_cast<size_t>(r.w) * 4;
    uint8_t* previous = nullptr;
    int previous_source = -1;
    for (int y = 0; y < r.h; y++) {
        const int sy = fill_source_row(y, r.h);
        uint8_t* row = dst + static_cast<ptrdiff_t>(r.y + y) * pitch + static_cast<ptrdiff_t>(r.x) * 4;
        if (sy == previous_source) {
            std::memcpy(row, previous, row_bytes);
            continue;
        }
        const uint32_t* from = src + sy * screen_width;
        auto* to = reinterpret_cast<uint32_t*>(row);
        for (int x = 0; x < r.w; x++) to[x] = from[column[x]] | alpha;
        previous = row;
        previous_source = sy;
    }
}
