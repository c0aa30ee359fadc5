// Making practice fields, and drawing the record screen from the save data.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "screens/app_state.h"
#include "modes/modes.h"
#include "modes/practice.h"
#include "platform/headless/headless.h"
#include "rules/puzzle.h"
#include "save/save_data.h"

namespace fs = std::filesystem;

namespace {

void BM_FillRandomField(benchmark::State& state) {
    const int32_t target = practice_target(static_cast<int32_t>(state.range(0)));
    std::srand(1);
    Field field;
    for (auto _ : state) {
        fill_random_field(field, target);
        benchmark::DoNotOptimize(field);
    }
}
BENCHMARK(BM_FillRandomField)->Arg(Easy)->Arg(Normal)->Arg(Hard);

// A working folder whose Save_data holds `games` won games per difficulty
// and a mix of level markers, for as long as the benchmark runs.
struct SaveFolder {
    fs::path old_dir, dir;
    explicit SaveFolder(int games) {
        old_dir = fs::current_path();
        char tmpl[] = "/tmp/tamafuri-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::current_path(dir);
        fs::create_directory("Save_data");
        for (int d = 0; d < 3; ++d)
            for (int g = 0; g < games; ++g) append_practice_log(d, 10 + g % 50, g % 7, Won);
        for (int level = 1; level <= 8; level += 2) mark_level_cleared(static_cast<uint8_t>(level));
        std::ofstream("Save_data/Level2_Save");
    }
    ~SaveFolder() {
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }
};

// One visit: fourteen files read, the frame drawn and presented; the empty
// input script then closes the window, which ends the wait at once.
void BM_RecordScreen(benchmark::State& state) {
    SaveFolder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        headless::reset();
        app_state.quit_requested = 0;
        run_record_screen();
    }
}
BENCHMARK(BM_RecordScreen)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
