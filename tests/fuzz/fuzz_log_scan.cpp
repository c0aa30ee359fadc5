// Any log content, fed in pieces of any size: the running figures equal
// parse_log over the whole text as read_text_file would deliver it, with
// the record screen's list statistics. The first byte of the input chooses
// the piece sizes.
#include <cstdlib>
#include <string>
#include <vector>

#include "modes/record.h"
#include "save/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned pieces = 1 + data[0] % 17;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    // The whole-file way: text-mode reading, then parse_log.
    std::string text;
    for (size_t i = 0; i < length && bytes[i] != 26; ++i)
        if (bytes[i] != 13) text += bytes[i];
    std::vector<int32_t> slots(text.size() + 1, 0);
    const int count = parse_log(text.c_str(), slots.data());

    LogScan scan;
    log_scan_start(scan);
    size_t at = 0;
    unsigned step = 0;
    while (at < length) {
        size_t piece = 1 + (data[(at + step) % size] % pieces);
        if (piece > length - at) piece = length - at;
        log_scan_feed(scan, bytes + at, piece);
        at += piece;
        ++step;
    }
    const LogStats& st = scan.stats;
    if (st.count != count || st.least != list_min(slots.data(), count) || st.most != list_max(slots.data(), count) ||
        log_mean(st) != list_mean(slots.data(), count))
        std::abort();
    return 0;
}
