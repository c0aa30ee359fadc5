// The SDL kit where the sound driver has no device to give: sound files
// still get their handles, playing and stopping them answer 0, and the game
// runs on in silence, without a word on standard error and without an audio
// thread.
#define SDL_KIT_AUDIO_DRIVER "alsa"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "tests/sdl_kit_fixture.h"

namespace fs = std::filesystem;

namespace {

// ALSA's device of that name does not exist, on any machine.
const struct NoDevice {
    NoDevice() { setenv("AUDIODEV", "tamafuri-no-such-device", 1); }
} no_device;

bool audio_thread_running() {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("SDLAudio", 0) == 0) return true;
    }
    return false;
}

void put16(std::string& s, uint32_t v) {
    for (int i = 0; i < 2; i++) s += static_cast<char>(v >> (8 * i));
}
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++) s += static_cast<char>(v >> (8 * i));
}

// Half a second of 16-bit mono at 22 kHz, a short tone.
std::string short_wave() {
    std::string w = "RIFF";
    put32(w, 36 + 22050);
    w += "WAVEfmt ";
    put32(w, 16);
    put16(w, 1);
    put16(w, 1);
    put32(w, 22050);
    put32(w, 44100);
    put16(w, 2);
    put16(w, 16);
    w += "data";
    put32(w, 22050);
    for (int i = 0; i < 11025; i++) put16(w, (i / 25) % 2 ? 8000 : static_cast<uint32_t>(-8000));
    return w;
}

TEST(SdlSoundWithoutDevice, SoundsGetHandlesAndPlayInSilence) {
    char tmpl[] = "/tmp/tamafuri-no-device-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const std::string path = (dir / "tune").string();
    std::ofstream(path, std::ios::binary) << short_wave();

    std::fflush(stderr);
    const int saved = dup(2);
    const std::string err_path = (dir / "stderr").string();
    const int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);

    const int effect = load_sound(path.c_str(), 3, -1);
    const int music = load_sound(path.c_str(), 3, -1);
    EXPECT_GE(effect, 0);
    EXPECT_GE(music, 0);
    EXPECT_EQ(load_sound((dir / "missing").c_str(), 3, -1), -1);
    EXPECT_EQ(play_sound(music, PlayLoop, 1), 0);
    for (int i = 0; i < 20; i++) EXPECT_EQ(play_sound(effect, PlayOnce, 1), 0);
    wait_ms(200);
    EXPECT_FALSE(audio_thread_running());
    EXPECT_EQ(stop_sound(music), 0);
    EXPECT_EQ(stop_sound(effect), 0);
    EXPECT_EQ(play_sound(-1, PlayOnce, 1), -1);
    EXPECT_EQ(stop_sound(99), -1);

    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(err_path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
    fs::remove_all(dir);
}

}  // namespace
