// Any log text: parse_log stays inside its slots and counts exactly the
// newlines before the first zero byte.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "save/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);  // zero-terminated copy
    std::vector<int32_t> slots(text.size() + 1, 0);
    int count = parse_log(text.c_str(), slots.data());

    int newlines = 0;
    for (size_t i = 0; i < size && data[i] != 0; ++i)
        if (scramble_char(data[i]) == '\n') ++newlines;
    if (count != newlines) std::abort();
    return 0;
}
