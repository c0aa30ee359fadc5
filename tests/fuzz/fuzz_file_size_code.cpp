// Any file content: file_size_code counts what text-mode reading sees, and
// read_text_file delivers exactly those characters, each stopping after a
// fixed number of bytes past the characters it can use (carriage returns
// count as bytes read). With a limit, the count is the count of the bytes
// read, cut at the limit. The first input byte, when odd, puts a run of
// carriage returns in front, so that runs longer than the bound are tried.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "save/save_data.h"

namespace {

// The characters text-mode reading sees in the first max_bytes bytes, at
// most max_chars of them.
std::string text_of(const std::string& bytes, size_t max_chars, size_t max_bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size() && i < max_bytes && text.size() < max_chars; ++i) {
        if (bytes[i] == 26) break;
        if (bytes[i] != 13) text += bytes[i];
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes;
    if (size > 0 && (data[0] & 1) != 0) bytes.assign(static_cast<size_t>(data[0]) * 40, '\r');
    bytes.append(reinterpret_cast<const char*>(data), size);

    static std::string path = "/tmp/tamafuri-fuzz-size-" + std::to_string(getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    const size_t slack = static_cast<size_t>(settings_read_slack);
    const std::string all = text_of(bytes, bytes.size(), bytes.size());
    if (file_size_code(path.c_str()) != static_cast<int32_t>(all.size()) + 1) std::abort();
    const int32_t limits[] = {0, 1, 4, 32, static_cast<int32_t>(size / 2), static_cast<int32_t>(all.size())};
    for (int32_t limit : limits) {
        const std::string seen = text_of(bytes, static_cast<size_t>(limit), static_cast<size_t>(limit) + slack);
        if (file_size_code(path.c_str(), limit) != static_cast<int32_t>(seen.size()) + 1) std::abort();
    }

    for (size_t buffer_size : {all.size() + 1, 1 + size / 3}) {
        std::vector<char> buffer(buffer_size);
        size_t got = 0;
        if (read_text_file(path.c_str(), buffer.data(), buffer.size(), &got) != 0) std::abort();
        const std::string want = text_of(bytes, buffer_size - 1, buffer_size - 1 + text_read_slack);
        // Never past the buffer, and exactly the characters of the bytes read.
        if (got != want.size() || got >= buffer_size || std::memcmp(buffer.data(), want.data(), got) != 0 ||
            buffer[got] != 0)
            std::abort();
    }
    unlink(path.c_str());
    return 0;
}
