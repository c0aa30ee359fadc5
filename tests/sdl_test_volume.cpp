// The player's volumes through the real SDL kit, recorded by SDL's disk
// driver: the music (what plays in a loop) and the effects (what plays once)
// each sound at the per cent their settings file says, 100 without a file,
// and 0 is silence.
#define SDL_KIT_AUDIO_DRIVER "disk"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/sdl_kit_fixture.h"

namespace fs = std::filesystem;

namespace {

// Where the disk driver records; the file starts afresh each time the
// device opens.
const std::string& recording_path() {
    static const std::string path = "/tmp/tamafuri-sdl-volume-" + std::to_string(getpid()) + ".raw";
    return path;
}

// The disk driver's own notes on standard error are left out.
SDL_LogOutputFunction sdl_log = nullptr;
void* sdl_log_data = nullptr;
void SDLCALL log_but_disk_notes(void*, int category, SDL_LogPriority priority, const char* message) {
    if (category == SDL_LOG_CATEGORY_AUDIO &&
        (std::strstr(message, "disk i/o audio driver") || std::strstr(message, "Writing to file")))
        return;
    if (sdl_log) sdl_log(sdl_log_data, category, priority, message);
}

const struct Recording {
    Recording() {
        setenv("SDL_DISKAUDIOFILE", recording_path().c_str(), 1);
        SDL_LogGetOutputFunction(&sdl_log, &sdl_log_data);
        SDL_LogSetOutputFunction(log_but_disk_notes, nullptr);
    }
    ~Recording() { unlink(recording_path().c_str()); }
} recording;

uint64_t recorded_bytes() {
    struct stat st;
    return stat(recording_path().c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The samples recorded from byte `from` on (both channels).
std::vector<int16_t> recorded_from(uint64_t from) {
    std::ifstream in(recording_path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (from > bytes.size()) from = 0;  // the device has opened again since
    from &= ~uint64_t{3};
    std::vector<int16_t> samples((bytes.size() - from) / 2);
    std::memcpy(samples.data(), bytes.data() + from, samples.size() * sizeof(int16_t));
    return samples;
}

void put16(std::string& s, uint32_t v) {
    for (int i = 0; i < 2; i++) s += static_cast<char>(v >> (8 * i));
}
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++) s += static_cast<char>(v >> (8 * i));
}

// Half a second of a square wave of +-8000 at 441 Hz, 16-bit mono at
// 44.1 kHz: the mixer plays it sample for sample at the device's rate.
constexpr int tone_amplitude = 8000;
std::string square_wave() {
    std::string data;
    for (int i = 0; i < 22050; i++) put16(data, static_cast<uint16_t>((i / 50) % 2 ? -tone_amplitude : tone_amplitude));
    std::string h = "RIFF";
    put32(h, 36 + static_cast<uint32_t>(data.size()));
    h += "WAVEfmt ";
    put32(h, 16);
    put16(h, 1);
    put16(h, 1);
    put32(h, 44100);
    put32(h, 88200);
    put16(h, 2);
    put16(h, 16);
    h += "data";
    put32(h, static_cast<uint32_t>(data.size()));
    return h + data;
}

struct Heard {
    int peak = 0;        // the largest sample, either sign
    int64_t at_peak = 0;  // samples that reach it
};

Heard listen(uint64_t from) {
    Heard h;
    for (int16_t s : recorded_from(from)) {
        const int a = s < 0 ? -s : s;
        if (a > h.peak) h = Heard{a, 0};
        if (a == h.peak) h.at_peak++;
    }
    return h;
}

class SdlVolume : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        char tmpl[] = "/tmp/tamafuri-sdl-volume-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "Configuration_data");
        std::ofstream(dir_ / "tone.wav", std::ios::binary) << square_wave();
        fs::current_path(dir_);
    }
    void TearDown() override {
        platform_shutdown();
        fs::current_path(old_);
        fs::remove_all(dir_);
        ASSERT_EQ(platform_init(), 0);  // as the fixture left it
    }
    // A volume file of `chars` characters; -1: no file.
    void volume_file(const char* name, int chars) {
        const fs::path p = dir_ / "Configuration_data" / name;
        fs::remove(p);
        if (chars >= 0) std::ofstream(p) << std::string(static_cast<size_t>(chars), 'x');
    }
    // The kit afresh, reading the volume files; its device opens with the
    // first sound, and the recording with it.
    void restart() {
        platform_shutdown();
        unlink(recording_path().c_str());
        ASSERT_EQ(platform_init(), 0);
    }
    // Plays the tone as music (in a loop) or as an effect (once) for a while
    // and listens to what the device played meanwhile.
    Heard play(int handle, int mode) {
        const uint64_t from = recorded_bytes();
        EXPECT_EQ(play_sound(handle, mode, 1), 0);
        wait_ms(300);
        EXPECT_EQ(stop_sound(handle), 0);
        return listen(from);
    }
    fs::path old_, dir_;
};

TEST_F(SdlVolume, MusicAndEffectsSoundAtTheirOwnVolumes) {
    struct Case {
        int music_chars, effects_chars;  // -1: no file
        int music_peak, effects_peak;
    };
    const Case table[] = {
        {-1, -1, tone_amplitude, tone_amplitude},
        {100, 100, tone_amplitude, tone_amplitude},
        {50, -1, tone_amplitude / 2, tone_amplitude},
        {-1, 50, tone_amplitude, tone_amplitude / 2},
        {0, 100, 0, tone_amplitude},
        {100, 0, tone_amplitude, 0},
        {0, 0, 0, 0},
        {150, 33, tone_amplitude, tone_amplitude * 33 / 100},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(testing::Message() << "music file " << c.music_chars << ", effects file " << c.effects_chars);
        volume_file("music_volume", c.music_chars);
        volume_file("effects_volume", c.effects_chars);
        restart();
        const int music = load_sound("tone.wav", 3, -1);
        const int effect = load_sound("tone.wav", 3, -1);
        ASSERT_GE(music, 0);
        ASSERT_GE(effect, 0);
        const Heard m = play(music, PlayLoop);
        const Heard e = play(effect, PlayOnce);
        EXPECT_EQ(m.peak, c.music_peak);
        EXPECT_EQ(e.peak, c.effects_peak);
        // The square wave keeps its shape: half its samples at the peak.
        if (c.music_peak > 0) {
            EXPECT_GT(m.at_peak, 44100 * 2 / 10);
        }
        if (c.effects_peak > 0) {
            EXPECT_GT(e.at_peak, 44100 * 2 / 10);
        }
    }
}

// At 50 % the whole wave is half of what it is at 100 %, sample for sample.
TEST_F(SdlVolume, HalfVolumeHalvesEverySample) {
    std::vector<int16_t> full, half;
    for (int chars : {100, 50}) {
        volume_file("effects_volume", chars);
        restart();
        const int effect = load_sound("tone.wav", 3, -1);
        ASSERT_GE(effect, 0);
        const uint64_t from = recorded_bytes();
        ASSERT_EQ(play_sound(effect, PlayOnce, 1), 0);
        wait_ms(700);  // the whole half second and some silence
        std::vector<int16_t> s = recorded_from(from);
        // From the first sample that sounds.
        size_t first = 0;
        while (first < s.size() && s[first] == 0) first++;
        ASSERT_LT(first, s.size());
        s.erase(s.begin(), s.begin() + static_cast<ptrdiff_t>(first));
        (chars == 100 ? full : half) = s;
    }
    const size_t n = std::min(full.size(), half.size());
    ASSERT_GE(n, 44100u);  // the whole tone, both channels
    for (size_t i = 0; i < n; i++) ASSERT_EQ(half[i], full[i] / 2) << "sample " << i;
}

}  // namespace
