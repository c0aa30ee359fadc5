// The size rule for sound files: which files the kit may load, judged from
// their first bytes and their size before anything is decoded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/sound_format.h"

namespace fs = std::filesystem;

namespace {

void put16(std::string& s, uint32_t v) {
    for (int i = 0; i < 2; i++) s += static_cast<char>(v >> (8 * i));
}
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++) s += static_cast<char>(v >> (8 * i));
}

// A WAVE header with the given format tag and sample width, optionally with
// a LIST chunk of `list_bytes` before "fmt ", announcing a data chunk of
// 0x7FFFFF00 bytes.
std::string wave_head(uint32_t tag, uint32_t bits, uint32_t list_bytes = 0, uint32_t sub_tag = 0) {
    std::string h = "RIFF";
    put32(h, 0x7FFFFFF0);
    h += "WAVE";
    if (list_bytes) {
        h += "LIST";
        put32(h, list_bytes);
        h.append(list_bytes + (list_bytes & 1), 'x');
    }
    h += "fmt ";
    put32(h, tag == 0xFFFE ? 40 : 16);
    put16(h, tag);
    put16(h, 2);
    put32(h, 44100);
    put32(h, 44100 * 2 * bits / 8);
    put16(h, 2 * bits / 8);
    put16(h, bits);
    if (tag == 0xFFFE) {
        put16(h, 22);
        put16(h, bits);
        put32(h, 3);
        put16(h, sub_tag);
        h.append(14, '\0');
    }
    h += "data";
    put32(h, 0x7FFFFF00);
    return h;
}

const unsigned char* as_bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

TEST(SoundSize, WaveFilesAreJudgedByWhatTheyDecodeTo) {
    const uint64_t mib = 1 << 20;
    const struct {
        const char* name;
        std::string head;
        uint64_t factor;  // decoded bytes per file byte, at most
    } cases[] = {
        {"16-bit PCM", wave_head(1, 16), 1},
        {"24-bit PCM", wave_head(1, 24), 1},
        {"32-bit floating point", wave_head(3, 32), 1},
        {"8-bit PCM", wave_head(1, 8), 2},
        {"mu-law", wave_head(7, 8), 2},
        {"A-law", wave_head(6, 8), 2},
        {"MS ADPCM", wave_head(2, 4), 4},
        {"IMA ADPCM", wave_head(0x11, 4), 4},
        {"extensible, 16-bit PCM", wave_head(0xFFFE, 16, 0, 1), 1},
        {"extensible, 8-bit PCM", wave_head(0xFFFE, 8, 0, 1), 2},
        {"extensible, another codec", wave_head(0xFFFE, 16, 0, 0x55), 4},
        {"16-bit PCM after a LIST chunk", wave_head(1, 16, 101), 1},
        {"format chunk beyond the first bytes", wave_head(1, 16, sound_head_bytes), 4},
        {"format chunk cut off", wave_head(1, 16).substr(0, 30), 4},
        {"no format chunk", std::string("RIFF\0\0\0\0WAVEdata\0\0\0\0", 20), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string head = c.head.substr(0, sound_head_bytes);
        const unsigned long n = static_cast<unsigned long>(head.size());
        ASSERT_EQ(sound_data_format(as_bytes(head), n), SoundFormat::Wave);
        EXPECT_EQ(wave_decoded_bound(as_bytes(head), n, 3 * mib), 3 * mib * c.factor);
        // The largest file whose samples fit is loaded; one byte more is not.
        const uint64_t largest = max_sound_pcm_bytes / c.factor;
        ASSERT_LE(largest, max_sound_file_bytes);
        EXPECT_TRUE(sound_size_allowed(SoundFormat::Wave, as_bytes(head), n, largest));
        EXPECT_FALSE(sound_size_allowed(SoundFormat::Wave, as_bytes(head), n, largest + 1));
        EXPECT_FALSE(sound_size_allowed(SoundFormat::Wave, as_bytes(head), n, uint64_t{2} << 30));
    }
}

TEST(SoundSize, OggAndMp3FilesAreJudgedByTheirSize) {
    const std::string heads[] = {std::string("OggS\0\2", 6), "ID3\3", std::string("\xFF\xFB\x90\x64", 4)};
    for (const std::string& head : heads) {
        const SoundFormat f = sound_data_format(as_bytes(head), head.size());
        ASSERT_NE(f, SoundFormat::Unknown);
        EXPECT_TRUE(sound_size_allowed(f, as_bytes(head), head.size(), max_sound_file_bytes));
        EXPECT_FALSE(sound_size_allowed(f, as_bytes(head), head.size(), max_sound_file_bytes + 1));
    }
    EXPECT_FALSE(sound_size_allowed(SoundFormat::Unknown, as_bytes(heads[0]), 6, 100));
}

// Real files: sparse ones, so that even 2 GiB take no room on disk. Through
// the headless kit a refused file gets no handle, as in the game.
TEST(SoundSize, LoadSoundRefusesFilesAboveTheLimit) {
    char tmpl[] = "/tmp/tamafuri-sound-size-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    headless::reset();
    const struct {
        const char* name;
        std::string head;
        uint64_t size;
        bool loads;
    } cases[] = {
        {"16-bit WAVE at the limit", wave_head(1, 16), max_sound_file_bytes, true},
        {"16-bit WAVE a byte over", wave_head(1, 16), max_sound_file_bytes + 1, false},
        {"2 GiB 16-bit WAVE", wave_head(1, 16), uint64_t{2} << 30, false},
        {"8-bit WAVE of half the limit", wave_head(1, 8), max_sound_pcm_bytes / 2, true},
        {"8-bit WAVE of half the limit and a byte", wave_head(1, 8), max_sound_pcm_bytes / 2 + 1, false},
        {"MP3 at the limit", "ID3\3", max_sound_file_bytes, true},
        {"2 GiB MP3", "ID3\3", uint64_t{2} << 30, false},
        {"2 GiB Ogg", std::string("OggS\0\2", 6), uint64_t{2} << 30, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / std::to_string(i++)).string();
        std::ofstream(path, std::ios::binary) << c.head;
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        EXPECT_NE(sound_file_format(path.c_str()), SoundFormat::Unknown);
        EXPECT_EQ(loadable_sound_format(path.c_str()) != SoundFormat::Unknown, c.loads);
        EXPECT_EQ(load_sound(path.c_str(), 3, -1) >= 0, c.loads);
    }
    fs::remove_all(dir);
}

}  // namespace
