// Any byte string as Shift-JIS text: decoding moves forward one or two bytes
// without passing the terminator, and drawing it anywhere at any size stays
// inside the canvas.
#include <cstdlib>
#include <string>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        headless::reset();
        return platform_init() == 0;
    }();
    if (!ready || size < 4) return 0;
    const int x = static_cast<int8_t>(data[0]) * 6;
    const int y = static_cast<int8_t>(data[1]) * 4;
    const int font_size = 1 + data[2];
    std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));

    for (size_t i = 0; i < text.size();) {
        SjisChar c = sjis_next(text.c_str() + i);
        if (c.bytes != 1 && c.bytes != 2) std::abort();
        i += static_cast<size_t>(c.bytes);
        if (i > text.size()) std::abort();
    }
    set_font_size(font_size);
    draw_text(x, y, text.c_str(), make_color(255, 255, 255), 0);
    draw_text_format(x, y, make_color(255, 0, 0), "%s%s", text.c_str(), text.c_str());
    return 0;
}
