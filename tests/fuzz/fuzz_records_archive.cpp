// Any bytes as a records archive: reading never fails otherwise than by
// refusing with a reason; what it takes names each of the game's record
// files at most once, holds bytes of the input within their bounds, and a
// log only bytes a log can hold.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "save/records_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<RecordsFile> files;
    std::string message;
    const bool taken = records_read(data, size, files, message);
    if (!taken) {
        if (message.empty() || !files.empty()) std::abort();
        return 0;
    }
    bool seen[records_file_count] = {};
    for (const RecordsFile& f : files) {
        if (f.index < 0 || f.index >= records_file_count || seen[f.index]) std::abort();
        seen[f.index] = true;
        const bool log = f.index < 2 * difficulty_count;
        if (f.bytes.size() > (log ? log_read_bound : records_marker_bound)) std::abort();
        if (!f.bytes.empty() && f.bytes.size() > size) std::abort();
        if (log) {
            for (uint8_t b : f.bytes) {
                const uint8_t c = scramble_char(b);
                if (!((c >= '0' && c <= '9') || c == '-' || c == '\n')) std::abort();
            }
        }
        // The file's bytes are somewhere in the input.
        if (!f.bytes.empty()) {
            bool found = false;
            for (size_t at = 0; !found && at + f.bytes.size() <= size; at += 512)
                found = std::memcmp(data + at, f.bytes.data(), f.bytes.size()) == 0;
            if (!found) std::abort();
        }
    }
    return 0;
}
