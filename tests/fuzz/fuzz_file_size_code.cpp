// Any file content: file_size_code counts what text-mode reading sees, and
// read_text_file delivers exactly those characters. With a limit, the count
// is the full count cut at the limit.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "save/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path = "/tmp/tamafuri-fuzz-size-" + std::to_string(getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::string expected;
    for (size_t i = 0; i < size && data[i] != 26; ++i)
        if (data[i] != 13) expected += static_cast<char>(data[i]);

    int32_t code = file_size_code(path.c_str());
    if (code != static_cast<int32_t>(expected.size()) + 1) std::abort();
    for (int32_t limit : {0, 1, 4, 32, static_cast<int32_t>(size / 2), static_cast<int32_t>(expected.size())}) {
        const int32_t cut = code < limit + 1 ? code : limit + 1;
        if (file_size_code(path.c_str(), limit) != cut) std::abort();
    }

    std::vector<char> buffer(static_cast<size_t>(code));
    size_t got = 0;
    if (read_text_file(path.c_str(), buffer.data(), buffer.size(), &got) != 0) std::abort();
    if (got != expected.size() || std::memcmp(buffer.data(), expected.data(), got) != 0 || buffer[got] != 0)
        std::abort();
    // A buffer smaller than the file is never overrun.
    std::vector<char> small(1 + size / 3);
    read_text_file(path.c_str(), small.data(), small.size(), &got);
    if (got >= small.size()) std::abort();
    unlink(path.c_str());
    return 0;
}
