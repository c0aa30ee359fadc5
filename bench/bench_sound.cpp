// The SDL kit's sound, on whatever driver SDL_AUDIODRIVER names (SDL's
// dummy driver unless set): what loading the six default sounds costs at
// start-up, and how long a first play_sound takes, which is how much later
// than the key press the sound's first note can be mixed. A sound kept
// decoded is decoded on that first play; a long one opens its decoder and
// decodes its first frames. The mixing round is 4096 frames (93 ms): a
// first play well below that is not heard late.
//
// The kit has 64 handles and never frees one, so each benchmark runs a few
// fixed iterations.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// The default sounds (made by make_sounds), a ten-minute WAVE and a minute of
// Ogg Vorbis (made by sox, when it is there), in a folder of their own.
struct Sounds {
    fs::path dir;
    bool ogg = false;
    Sounds() {
        char tmpl[] = "/tmp/tamafuri-bench-sound-XXXXXX";
        if (!mkdtemp(tmpl)) std::exit(1);
        dir = tmpl;
        const std::string make = std::string(TAMAFURI_MAKE_SOUNDS) + " '" + dir.string() + "'";
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "bench_sound: make_sounds failed\n");
            std::exit(1);
        }
        // Ten minutes of 16-bit stereo at 44.1 kHz, all of it a hole but
        // the header.
        const uint32_t data = 600u * 44100u * 4u;
        std::string h = "RIFF";
        auto put = [&h](uint32_t v, int n) {
            for (int i = 0; i < n; i++) h += static_cast<char>(v >> (8 * i));
        };
        put(36 + data, 4);
        h += "WAVEfmt ";
        put(16, 4);
        put(1, 2);
        put(2, 2);
        put(44100, 4);
        put(44100 * 4, 4);
        put(4, 2);
        put(16, 2);
        h += "data";
        put(data, 4);
        std::ofstream((dir / "ten_minutes.wav").string(), std::ios::binary) << h;
        fs::resize_file(dir / "ten_minutes.wav", h.size() + data);
        const std::string sox = "sox -n -r 44100 -c 2 '" + (dir / "minute.ogg").string() +
                                "' synth 60 sine 440 2>/dev/null";
        ogg = std::system(sox.c_str()) == 0;
        // Silence looped under the first plays keeps the device open, so
        // they measure the sound alone.
        std::string quiet = h.substr(0, 40);
        quiet[4] = 36 + 16, quiet[5] = quiet[6] = quiet[7] = 0;
        quiet.replace(40, 4, std::string("\x10\0\0\0", 4));
        quiet.append(16, '\0');
        std::ofstream((dir / "quiet.wav").string(), std::ios::binary) << quiet;
    }
    ~Sounds() { fs::remove_all(dir); }
    std::string operator()(const char* name) const { return (dir / name).string(); }
};

const Sounds& sounds() {
    static const Sounds s;
    return s;
}

void need_kit() {
    sounds();  // made before anything is timed
    static const bool ready = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        set_windowed(true);
        if (platform_init() != 0) {
            std::fprintf(stderr, "bench_sound: the kit does not start\n");
            std::exit(1);
        }
        std::atexit(platform_shutdown);
        return true;
    }();
    (void)ready;
}

int quiet_handle() {
    static const int quiet = load_sound(sounds()("quiet.wav").c_str(), 1, -1);
    return quiet;
}

void keep_device_open() { play_sound(quiet_handle(), PlayLoop, 1); }

void BM_LoadTheSixDefaultSounds(benchmark::State& state) {
    need_kit();
    const char* const names[] = {"Sound_Effect/cursor", "Sound_Effect/delete", "Sound_Effect/cancel",
                                 "Music/MENU_MUSIC", "Music/TRIAL_MUSIC", "Music/Challenge_Series_MUSIC"};
    for (auto _ : state)
        for (const char* name : names) benchmark::DoNotOptimize(load_sound(sounds()(name).c_str(), 3, -1));
}
BENCHMARK(BM_LoadTheSixDefaultSounds)->Iterations(4)->Unit(benchmark::kMillisecond);

// The first play of a sound just loaded, the device already open.
void first_play(benchmark::State& state, const std::string& path) {
    need_kit();
    keep_device_open();
    for (auto _ : state) {
        state.PauseTiming();
        const int handle = load_sound(path.c_str(), 3, -1);
        if (handle < 0) state.SkipWithError("cannot load");
        state.ResumeTiming();
        play_sound(handle, PlayLoop, 1);
        state.PauseTiming();
        wait_ms(100);
        stop_sound(handle);
        state.ResumeTiming();
    }
}

void BM_FirstPlayOfTheCursorSound(benchmark::State& state) { first_play(state, sounds()("Sound_Effect/cursor")); }
BENCHMARK(BM_FirstPlayOfTheCursorSound)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_FirstPlayOfTheDefaultMenuMusic(benchmark::State& state) { first_play(state, sounds()("Music/MENU_MUSIC")); }
BENCHMARK(BM_FirstPlayOfTheDefaultMenuMusic)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_FirstPlayOfATenMinuteWave(benchmark::State& state) { first_play(state, sounds()("ten_minutes.wav")); }
BENCHMARK(BM_FirstPlayOfATenMinuteWave)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_FirstPlayOfAMinuteOfOggVorbis(benchmark::State& state) {
    if (!sounds().ogg) {
        state.SkipWithError("sox cannot make Ogg Vorbis here");
        for (auto _ : state) {
        }
        return;
    }
    first_play(state, sounds()("minute.ogg"));
}
BENCHMARK(BM_FirstPlayOfAMinuteOfOggVorbis)->Iterations(3)->Unit(benchmark::kMillisecond);

// A play that opens the device: about a second after all went quiet it was
// closed.
void BM_PlayOpeningTheDevice(benchmark::State& state) {
    need_kit();
    const int cursor = load_sound(sounds()("Sound_Effect/cursor").c_str(), 3, -1);
    play_sound(cursor, PlayOnce, 1);  // decoded now
    for (auto _ : state) {
        state.PauseTiming();
        stop_sound(quiet_handle());
        wait_ms(2000);  // stopped, quiet, closed
        state.ResumeTiming();
        play_sound(cursor, PlayOnce, 1);
    }
}
BENCHMARK(BM_PlayOpeningTheDevice)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
