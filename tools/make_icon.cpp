// Writes the game's icon as PNG files for the desktop.
//
//   make_icon FILE.png                  the window icon (resource 101), 16 x 16
//   make_icon --sizes DIR N...          DIR/NxN/tamafuri.png for every size N
//   make_icon --source FILE.cpp N...    the same pictures as a C++ source for
//                                       the SDL kit (platform/icon_pictures.h)
//
// At 16 px the desktop icon is the window icon itself, pixel for pixel. At
// any other size the same dango face is drawn afresh at that size: the round
// outlined face, the highlight at its upper left, two eyes with a glint, the
// cheeks and the mouth, in the window icon's own colours, with smooth
// (anti-aliased) edges. The PNGs are written with stored (not compressed)
// deflate blocks, so nothing beyond the standard library is needed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr int min_size = 8;
constexpr int max_size = 1024;

uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

// An N x N picture of 0xAARRGGBB pixels as an 8-bit RGBA PNG.
std::vector<uint8_t> encode_png(const std::vector<uint32_t>& px, int size) {
    // Raw scanlines: filter byte 0, then RGBA.
    std::vector<uint8_t> raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);
        for (int x = 0; x < size; ++x) {
            uint32_t p = px[static_cast<size_t>(y) * size + x];
            raw.insert(raw.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                   static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 24)});
        }
    }
    // zlib stream of stored blocks of at most 65535 bytes each.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        const uint16_t len = static_cast<uint16_t>(n);
        z.insert(z.end(), {static_cast<uint8_t>(last ? 1 : 0), static_cast<uint8_t>(len),
                           static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(~len),
                           static_cast<uint8_t>(~len >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, static_cast<uint32_t>(size));
    put32(ihdr, static_cast<uint32_t>(size));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

int write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 1;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return (std::fclose(f) == 0 && written) ? 0 : 1;
}

// ---- The dango face at any size -----------------------------------------------------
// Geometry in the window icon's 16-unit grid (pixel edges: the pixel in
// column c spans c to c + 1); the picture is drawn scaled to N px.

struct Colour {
    double r, g, b, a;
};

Colour colour_of(uint32_t argb) {
    return {static_cast<double>((argb >> 16) & 0xff), static_cast<double>((argb >> 8) & 0xff),
            static_cast<double>(argb & 0xff), static_cast<double>(argb >> 24) / 255.0};
}

// The face's colours, taken from the window icon where each one shows.
struct FacePalette {
    Colour outline, pink, highlight, eye, glint, cheek, mouth;
};

FacePalette palette_from(const uint32_t px[256]) {
    auto at = [px](int x, int y) { return colour_of(px[y * 16 + x]); };
    return {at(4, 1), at(8, 3), at(4, 2), at(5, 7), at(4, 6), at(2, 9), at(7, 9)};
}

constexpr double face_cx = 8.0, face_cy = 8.0, face_r = 7.0;  // the outline's outer edge
constexpr double eye_dx = 3.0, eye_cy = 7.0, eye_r = 1.05;
constexpr double glint_dx = -0.45, glint_dy = -0.45, glint_r = 0.42;

bool in_ellipse(double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// The colour of the face at one point of the 16-unit grid; alpha 0 outside.
Colour face_colour_at(const FacePalette& pal, double x, double y, double outline_width) {
    const double d = std::hypot(x - face_cx, y - face_cy);
    if (d > face_r) return {0, 0, 0, 0};
    if (d > face_r - outline_width) return pal.outline;
    for (int side = -1; side <= 1; side += 2) {
        const double ex = face_cx + side * eye_dx;
        if (in_ellipse(x, y, ex + glint_dx, eye_cy + glint_dy, glint_r, glint_r)) return pal.glint;
        if (in_ellipse(x, y, ex, eye_cy, eye_r, eye_r * 1.1)) return pal.eye;
        if (in_ellipse(x, y, face_cx + side * 5.0, 9.5, 1.25, 0.6)) return pal.cheek;
    }
    // The mouth: a short smile, the lower part of a thin ring.
    const double md = std::hypot((x - face_cx) / 1.3, (y - 8.9) / 1.0);
    if (y > 9.2 && md > 0.55 && md < 1.0) return pal.mouth;
    // The highlight: a light patch at the upper left, inside the outline.
    if (in_ellipse(x, y, 5.6, 4.0, 3.6, 2.3) && y < 5.6) return pal.highlight;
    return pal.pink;
}

// Draws the face at size N with s x s samples per pixel.
std::vector<uint32_t> draw_face(const FacePalette& pal, int size) {
    const int s = 8;
    const double unit = 16.0 / size;  // grid units per pixel
    // A clear outline at every size: about one grid unit, never below 1.5 px.
    const double outline_width = std::max(0.8, 1.5 * unit);
    std::vector<uint32_t> out(static_cast<size_t>(size) * size);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < s; ++sy) {
                for (int sx = 0; sx < s; ++sx) {
                    const double x = (px + (sx + 0.5) / s) * unit;
                    const double y = (py + (sy + 0.5) / s) * unit;
                    const Colour c = face_colour_at(pal, x, y, outline_width);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            uint32_t pixel = 0;
            if (a > 0) {
                auto channel = [a](double v) { return static_cast<uint32_t>(std::lround(v / a)) & 0xff; };
                const uint32_t alpha = static_cast<uint32_t>(std::lround(255.0 * a / (s * s)));
                pixel = (alpha << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
            }
            out[static_cast<size_t>(py) * size + px] = pixel;
        }
    }
    return out;
}

int usage() {
    std::fprintf(stderr, "usage: make_icon FILE.png\n       make_icon --sizes DIR N...\n"
                         "       make_icon --source FILE.cpp N...\n");
    return 2;
}

// The pictures as runs of equal pixels (platform/icon_pictures.h), smallest
// first, written whole into a temporary file and renamed over `path`.
int write_source(const std::string& path, std::vector<std::pair<int, std::vector<uint32_t>>> pictures) {
    std::sort(pictures.begin(), pictures.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string pictures_text, runs_text;
    size_t runs = 0;
    for (const auto& [size, px] : pictures) {
        const size_t first = runs;
        for (size_t i = 0; i < px.size();) {
            size_t end = i + 1;
            while (end < px.size() && px[end] == px[i]) ++end;
            char buf[40];
            std::snprintf(buf, sizeof buf, "%s%zu,0x%08x,", runs % 6 ? " " : "\n    ", end - i, px[i]);
            runs_text += buf;
            ++runs;
            i = end;
        }
        char buf[80];
        std::snprintf(buf, sizeof buf, "    {%d, %zu, %zu},\n", size, first, runs - first);
        pictures_text += buf;
    }
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (f == nullptr) return 1;
    std::fprintf(f,
                 "// Made by make_icon when the game was built; do not edit.\n"
                 "#include \"platform/icon_pictures.h\"\n\n"
                 "const IconPicture icon_pictures[] = {\n%s};\n"
                 "const uint32_t icon_picture_count = %zu;\n\n"
                 "const uint32_t icon_picture_runs[] = {%s\n};\n",
                 pictures_text.c_str(), pictures.size(), runs_text.c_str());
    if (std::fclose(f) != 0 || std::rename(tmp.c_str(), path.c_str()) != 0) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    uint32_t icon[256];
    if (icon_resource_pixels(101, icon) != 0) {
        std::fprintf(stderr, "make_icon: the game has no icon 101\n");
        return 1;
    }
    const bool source = std::strcmp(argv[1], "--source") == 0;
    if (std::strcmp(argv[1], "--sizes") != 0 && !source) {
        if (argc != 2) return usage();
        if (write_file(argv[1], encode_png(std::vector<uint32_t>(icon, icon + 256), 16)) != 0) {
            std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
            return 1;
        }
        return 0;
    }
    if (argc < 4) return usage();
    const std::string dir = argv[2];
    const FacePalette pal = palette_from(icon);
    std::vector<std::pair<int, std::vector<uint32_t>>> pictures;
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        if (*argv[i] == '\0' || *end != '\0' || size < min_size || size > max_size) {
            std::fprintf(stderr, "make_icon: not a size from %d to %d: '%s'\n", min_size, max_size, argv[i]);
            return 2;
        }
        const int n = static_cast<int>(size);
        const std::vector<uint32_t> px =
            n == 16 ? std::vector<uint32_t>(icon, icon + 256) : draw_face(pal, n);
        if (source) {
            pictures.push_back({n, px});
            continue;
        }
        const std::string folder = dir + "/" + std::to_string(n) + "x" + std::to_string(n);
        mkdir(dir.c_str(), 0755);
        mkdir(folder.c_str(), 0755);
        const std::string path = folder + "/tamafuri.png";
        if (write_file(path, encode_png(px, n)) != 0) {
            std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    if (source && write_source(dir, pictures) != 0) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
