// Reading a large practice log the way the record screen does: in 64 KiB
// pieces, with running figures. Reports the time per read, the bytes per
// second, and how much the process's peak resident memory grew over all
// the reads (it stays flat: nothing is held per byte of the log). Also the
// time to save one won game into logs of a given length.
//
//   build/bench/bench_logs [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "rules/puzzle.h"
#include "save/save_data.h"

namespace fs = std::filesystem;

namespace {

// A line of /proc/self/status ("VmRSS", "VmHWM"), in KiB; -1 when absent.
long status_kib(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            value = std::atol(line + n + 1);
            break;
        }
    }
    std::fclose(f);
    return value;
}

// Starts a new peak of resident memory at the present use, so that each
// run of a benchmark measures its own peak (Google Benchmark runs the
// function several times).
long reset_peak_rss_kib() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f != nullptr) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return status_kib("VmRSS");
}

// How far the peak rose above `start` since reset_peak_rss_kib.
double peak_growth_kib(long start) { return static_cast<double>(status_kib("VmHWM") - start); }

// A log of about `megabytes` MB of records (moves from 1 to 99999), written
// a megabyte at a time so that making it holds little memory.
struct BigLog {
    fs::path dir, path;
    explicit BigLog(int megabytes) {
        char tmpl[] = "/tmp/tamafuri-bench-log-XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir / "log_easy_hands";
        std::ofstream out(path, std::ios::binary);
        std::string block;
        unsigned value = 12345;
        const size_t target = static_cast<size_t>(megabytes) << 20;
        size_t written = 0;
        while (written < target) {
            block.clear();
            while (block.size() < (1u << 20)) {
                value = value * 1103515245u + 12345u;
                for (char c : std::to_string(1 + (value >> 8) % 99999) + "\n")
                    block += static_cast<char>(scramble_char(static_cast<uint8_t>(c)));
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            written += block.size();
        }
    }
    ~BigLog() { fs::remove_all(dir); }
};

void BM_ReadLogInPieces(benchmark::State& state) {
    BigLog log(static_cast<int>(state.range(0)));
    const long rss_before = reset_peak_rss_kib();
    const auto size = static_cast<int64_t>(fs::file_size(log.path));
    LogStats stats{};
    for (auto _ : state) {
        read_log_stats(log.path.c_str(), &stats);
        benchmark::DoNotOptimize(stats);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["records"] = stats.count;
    state.counters["peak_rss_growth_KiB"] = peak_growth_kib(rss_before);
    state.counters["peak_rss_MiB"] = static_cast<double>(status_kib("VmHWM")) / 1024.0;
}
BENCHMARK(BM_ReadLogInPieces)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

// For comparison, the whole-file way the record screen used to read a log:
// the text and a slot per byte in memory at once. Kept small (10 MB gives
// about 50 MB of memory).
void BM_ReadWholeLog(benchmark::State& state) {
    BigLog log(static_cast<int>(state.range(0)));
    const long rss_before = reset_peak_rss_kib();
    const auto size = static_cast<int64_t>(fs::file_size(log.path));
    int count = 0;
    for (auto _ : state) {
        const int32_t code = file_size_code(log.path.c_str());
        std::vector<char> text(static_cast<size_t>(code));
        std::vector<int32_t> slots(static_cast<size_t>(code), 0);
        read_text_file(log.path.c_str(), text.data(), text.size());
        count = parse_log(text.data(), slots.data());
        benchmark::DoNotOptimize(slots.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["records"] = count;
    state.counters["peak_rss_growth_KiB"] = peak_growth_kib(rss_before);
}
BENCHMARK(BM_ReadWholeLog)->Arg(10)->Unit(benchmark::kMillisecond);

// Saving one won game into logs that already hold `games` records each:
// the save looks only at each log's last byte, so its time does not grow
// with the logs.
void BM_SaveOneGame(benchmark::State& state) {
    const fs::path old_dir = fs::current_path();
    char tmpl[] = "/tmp/tamafuri-bench-save-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    fs::current_path(dir);
    fs::create_directory("Save_data");
    std::string hands, chain;
    for (int64_t g = 0; g < state.range(0); ++g) {
        for (char c : std::to_string(10 + g % 50) + "\n") hands += static_cast<char>(scramble_char(static_cast<uint8_t>(c)));
        for (char c : std::to_string(g % 7) + "\n") chain += static_cast<char>(scramble_char(static_cast<uint8_t>(c)));
    }
    std::ofstream(practice_log_path(Easy, false), std::ios::binary) << hands;
    std::ofstream(practice_log_path(Easy, true), std::ios::binary) << chain;
    for (auto _ : state) append_practice_log(Easy, 12, 3, Won);
    fs::current_path(old_dir);
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveOneGame)->Arg(10)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Saving after a 2 GB sparse hands log (zero bytes, no newline at its end):
// the look for a half record reads a few bytes from its end and stops.
void BM_SaveAfterSparseLog(benchmark::State& state) {
    const fs::path old_dir = fs::current_path();
    char tmpl[] = "/tmp/tamafuri-bench-sparse-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    fs::current_path(dir);
    fs::create_directory("Save_data");
    std::ofstream(practice_log_path(Easy, false), std::ios::binary).close();
    fs::resize_file(practice_log_path(Easy, false), 2ull << 30);
    for (auto _ : state) append_practice_log(Easy, 12, 3, Won);
    fs::current_path(old_dir);
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveAfterSparseLog)->Unit(benchmark::kMicrosecond);

}  // namespace
