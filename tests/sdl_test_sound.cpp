// Loading sounds through the real SDL kit (SDL's dummy sound driver, so the
// files are really decoded): damaged MP3 and Ogg files are refused or cut
// without a word on standard error, and no file in the game folder can make
// a sound take more memory than the documented limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/platform.h"
#include "platform/sound_format.h"
#include "tests/sdl_kit_fixture.h"

namespace fs = std::filesystem;

namespace {

class SdlSound : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tamafuri-sdl-sound-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A file of `size` bytes that opens with `head` and holds nothing but
    // zeros after it, without taking room on disk.
    std::string sparse(const std::string& name, const std::string& head, uint64_t size) {
        const std::string path = write(name, head);
        EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
        return path;
    }
    fs::path dir_;
};

void put16(std::string& s, uint32_t v) {
    for (int i = 0; i < 2; i++) s += static_cast<char>(v >> (8 * i));
}
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++) s += static_cast<char>(v >> (8 * i));
}

// A WAVE header: `bits`-bit PCM at 44.1 kHz, announcing `data_bytes` of
// samples.
std::string wave_header(int channels, int bits, uint32_t data_bytes) {
    std::string h = "RIFF";
    put32(h, 36 + data_bytes);
    h += "WAVEfmt ";
    put32(h, 16);
    put16(h, 1);
    put16(h, static_cast<uint32_t>(channels));
    put32(h, 44100);
    put32(h, 44100u * static_cast<uint32_t>(channels * bits / 8));
    put16(h, static_cast<uint32_t>(channels * bits / 8));
    put16(h, static_cast<uint32_t>(bits));
    h += "data";
    put32(h, data_bytes);
    return h;
}

// `count` MPEG-1 layer III frames of silence, 48 kHz stereo at 32 kbit/s:
// 96 bytes each that decode to 1152 stereo frames (4608 bytes) of samples.
std::string silent_mp3(int count) {
    std::string frame("\xFF\xFB\x14\x00", 4);
    frame.resize(96, '\0');
    std::string s;
    for (int i = 0; i < count; i++) s += frame;
    return s;
}

std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    for (size_t i = 0; i < n; i++) s += static_cast<char>(rng());
    return s;
}

// An Ogg page header: capture pattern, version 0, the given header type,
// granule 0, serial 1, page `sequence`, a checksum that does not match, and
// one segment of `length` bytes.
std::string ogg_page(uint8_t type, uint32_t sequence, const std::string& body) {
    std::string p = "OggS";
    p += '\0';
    p += static_cast<char>(type);
    p.append(8, '\0');
    put32(p, 1);
    put32(p, sequence);
    put32(p, 0x12345678);
    p += '\1';
    p += static_cast<char>(body.size());
    return p + body;
}

// A Vorbis identification packet: 2 channels, 44.1 kHz, framing bit set.
std::string vorbis_id_packet() {
    std::string p = "\x01vorbis";
    put32(p, 0);
    p += '\2';
    put32(p, 44100);
    put32(p, 0);
    put32(p, 128000);
    put32(p, 0);
    p += '\xB8';
    p += '\1';
    return p;
}

// What the code under test writes on standard error meanwhile.
class StderrCapture {
public:
    explicit StderrCapture(const fs::path& file) : file_(file) {
        std::fflush(stderr);
        saved_ = dup(2);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    std::string finish() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::ifstream in(file_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    fs::path file_;
    int saved_;
};

TEST_F(SdlSound, DamagedMp3AndOggFilesSayNothingOnStandardError) {
    const std::string mp3 = silent_mp3(40);
    std::string broken_frames;  // frame headers in place, the rest noise
    for (int i = 0; i < 60; i++)
        broken_frames += std::string("\xFF\xFB\x90\x64", 4) + random_bytes(413, static_cast<unsigned>(i));
    std::string id3 = "ID3\x03";
    id3 += std::string("\0\0\0\0\0\x10", 6);  // a 16-byte tag
    id3 += std::string(16, '\0');
    const std::string ogg_id = ogg_page(2, 0, vorbis_id_packet());
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"MP3 cut in the middle of a frame", mp3.substr(0, mp3.size() / 2 + 37)},
        {"MP3 frame header, then noise", std::string("\xFF\xFB\x90\x64", 4) + random_bytes(20000, 1)},
        {"MP3 frames with noise for contents", broken_frames},
        {"MP3 frames, then noise", mp3 + random_bytes(20000, 2)},
        {"MP3 frames with noise between them", mp3.substr(0, 960) + random_bytes(700, 3) + mp3.substr(960)},
        {"ID3 tag, then noise", id3 + random_bytes(20000, 4)},
        {"ID3 tag claiming more than the file", std::string("ID3\x03\0\0\x7F\x7F\x7F\x7F", 10) + mp3},
        {"Ogg capture pattern, then noise", "OggS" + random_bytes(20000, 5)},
        {"Ogg identification page, then noise", ogg_id + random_bytes(20000, 6)},
        {"Ogg identification page cut short", ogg_id.substr(0, ogg_id.size() - 9)},
        {"Ogg pages of noise", ogg_id + ogg_page(0, 1, random_bytes(255, 7)) + ogg_page(0, 2, random_bytes(255, 8))},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("sound" + std::to_string(n++), c.bytes);
        ASSERT_NE(loadable_sound_format(path.c_str()), SoundFormat::Unknown) << "not taken for sound at all";
        StderrCapture capture(dir_ / "stderr");
        const int handle = load_sound(path.c_str(), 3, -1);
        EXPECT_EQ(capture.finish(), "");
        if (handle >= 0) {
            EXPECT_EQ(play_sound(handle, PlayOnce, 1), 0);
            EXPECT_EQ(stop_sound(handle), 0);
        }
    }
}

TEST_F(SdlSound, FilesAndSoundsAboveTheLimitAreRefusedAndSmallerOnesLoad) {
    // An MP3 file is small, its samples are not: 4608 bytes for every 96.
    const int frames_at_limit = static_cast<int>(max_sound_pcm_bytes / 4608);
    const struct {
        const char* name;
        std::string path;
        bool loads;
    } cases[] = {
        {"a short 16-bit WAVE", write("short", wave_header(2, 16, 4000) + std::string(4000, '\0')), true},
        {"a 2 GiB WAVE", sparse("huge", wave_header(2, 16, 0x7FFFFF00u), uint64_t{2} << 30), false},
        {"a 16-bit WAVE one byte over the file limit",
         sparse("over", wave_header(2, 16, 0x7FFFFF00u), max_sound_file_bytes + 1), false},
        {"an 8-bit WAVE that decodes to twice the sample limit",
         sparse("eight", wave_header(2, 8, 0x7FFFFF00u), max_sound_pcm_bytes / 2 + 1024), false},
        {"a 2 GiB MP3", sparse("huge.mp3", silent_mp3(10), uint64_t{2} << 30), false},
        {"an MP3 of silence below the sample limit", write("below.mp3", silent_mp3(frames_at_limit - 100)), true},
        {"an MP3 of silence beyond the sample limit", write("beyond.mp3", silent_mp3(frames_at_limit + 100)), false},
        {"a 2 GiB Ogg file", sparse("huge.ogg", ogg_page(2, 0, vorbis_id_packet()), uint64_t{2} << 30), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int handle = load_sound(c.path.c_str(), 3, -1);
        if (c.loads) {
            ASSERT_GE(handle, 0);
            EXPECT_EQ(play_sound(handle, PlayLoop, 1), 0);
            EXPECT_EQ(stop_sound(handle), 0);
        } else {
            EXPECT_EQ(handle, -1);
            EXPECT_EQ(play_sound(handle, PlayOnce, 1), -1);
        }
    }
}

// The peak of the program's address space, in KiB.
long peak_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmPeak:", 0) == 0) return std::atol(line.c_str() + 7);
    return -1;
}

TEST_F(SdlSound, WaveHeadersClaimingMoreThanTheFileHoldsCostNothingExtra) {
    // Whatever a header claims, what is set aside for the samples follows
    // what the file holds: not even the address space of the claim is taken.
    const uint32_t claims[] = {4000, 4001, 0x00100000u, 0x7FFFFF00u, 0xFFFFFF00u};
    for (uint32_t claim : claims) {
        SCOPED_TRACE(claim);
        const std::string path = write("claims", wave_header(2, 16, claim) + std::string(4000, '\1'));
        const long before = peak_kib();
        ASSERT_GT(before, 0);
        const int handle = load_sound(path.c_str(), 3, -1);
        EXPECT_GE(handle, 0);
        EXPECT_LT(peak_kib() - before, 64 * 1024);
        EXPECT_EQ(play_sound(handle, PlayOnce, 1), 0);
    }
}

}  // namespace
