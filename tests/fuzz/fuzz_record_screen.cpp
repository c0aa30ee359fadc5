// Any content in the fourteen save files: the record screen reads them all,
// draws one frame and never shows "nan".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "screens/app_state.h"
#include "modes/modes.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "save/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        static char dir[] = "/tmp/tamafuri-fuzz-record-XXXXXX";
        if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return false;
        mkdir("Save_data", 0700);
        return true;
    }();
    if (!ready) return 0;

    // The input is split into the fourteen files at each byte 0xFE; a file
    // whose piece starts with 0xFF is left out.
    std::string paths[14];
    for (int d = 0; d < 3; ++d) {
        paths[2 * d] = practice_log_path(d, false);
        paths[2 * d + 1] = practice_log_path(d, true);
    }
    for (int l = 1; l <= 8; ++l) paths[5 + l] = level_marker_path(l);
    size_t start = 0;
    for (int i = 0; i < 14; ++i) {
        size_t end = start;
        while (end < size && data[end] != 0xFE) ++end;
        unlink(paths[i].c_str());
        if (start >= size || data[start] != 0xFF) {
            std::FILE* f = std::fopen(paths[i].c_str(), "wb");
            if (f != nullptr) {
                std::fwrite(data + start, 1, end - start, f);
                std::fclose(f);
            }
        }
        start = end < size ? end + 1 : size;
    }

    headless::reset();
    app_state = AppState{};
    app_state.select_button = app_state.cancel_button = 64;
    if (platform_init() != 0) std::abort();
    headless::press({key_enter});
    run_record_screen();
    if (headless::frames().size() != 1) std::abort();
    for (const TextRecord& t : headless::frames()[0].texts)
        if (t.text.find("nan") != std::string::npos || t.text.find("inf") != std::string::npos) std::abort();
    return 0;
}
