// Sound through the real SDL kit, recorded by SDL's disk driver: what the
// mixer plays is read back from the file the driver writes. WAVE files are
// found by their chunks wherever audio editors put them; long sounds of
// every format play as they decode, in bounded memory and with bounded
// reads whatever the file claims; loops go round sample for sample; the
// device is closed while nothing sounds and opens again for the next sound;
// damaged MP3 and Ogg files say nothing on standard error.
#define SDL_KIT_AUDIO_DRIVER "disk"

#include <fcntl.h>
#include <malloc.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of what its allocator has handed out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sound_format.h"
#include "tests/sdl_kit_fixture.h"

namespace fs = std::filesystem;

namespace {

// Where the disk driver records: the file starts afresh each time the
// device opens. Named before the kit starts, removed when the program ends.
const std::string& recording_path() {
    static const std::string path = "/tmp/tamafuri-sdl-sound-" + std::to_string(getpid()) + ".raw";
    return path;
}

// The disk driver announces itself on standard error each time it opens;
// its notes alone are left out, everything else SDL logs goes through.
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

// The mixing round the kit asks the device for, in frames.
constexpr int64_t device_frames = 4096;

uint64_t recorded_bytes() {
    struct stat st;
    return stat(recording_path().c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Whether SDL's thread of an open sound device runs in this process.
bool audio_thread_running() {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("SDLAudioP", 0) == 0) return true;
    }
    return false;
}

// Waits, pumping the window's messages as the game does, until the device
// has closed; false when it is still open after `ms`.
bool wait_until_closed(int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (!audio_thread_running()) return true;
        wait_ms(50);
    }
    return !audio_thread_running();
}

// How much the peak resident memory may grow while long sounds play: what
// a few decoders take, far below any of the sounds decoded whole (20 MiB
// and more). AddressSanitizer keeps freed memory aside for a while, and the
// decoders free a run of samples each time they decode the next.
#if defined(__SANITIZE_ADDRESS__)
constexpr long growth_kib = 16 * 1024;
#else
constexpr long growth_kib = 4 * 1024;
#endif

// A status line of this process in KiB (VmHWM, VmRSS, VmPeak).
long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
    return -1;
}

// The bytes this process has read so far.
long long bytes_read() {
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value = -1;
    while (in >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// The stereo frames recorded from byte `from` on.
std::vector<int16_t> recorded_from(uint64_t from) {
    std::ifstream in(recording_path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (from > bytes.size()) from = 0;  // the device has opened again since
    from &= ~uint64_t{3};
    std::vector<int16_t> samples((bytes.size() - from) / 4 * 2);
    std::memcpy(samples.data(), bytes.data() + from, samples.size() * sizeof(int16_t));
    return samples;
}

struct Heard {
    int64_t frames = 0;  // recorded
    int64_t sounding = 0;  // of them not silent
    int64_t first = -1;  // the first that sounds
};

Heard listen(uint64_t from) {
    const std::vector<int16_t> s = recorded_from(from);
    Heard h;
    h.frames = static_cast<int64_t>(s.size() / 2);
    for (int64_t f = 0; f < h.frames; f++)
        if (s[2 * f] != 0 || s[2 * f + 1] != 0) {
            if (h.first < 0) h.first = f;
            h.sounding++;
        }
    return h;
}

// Plays a sound, lets the device run for `ms` and listens to what it
// recorded meanwhile.
Heard play_and_listen(int handle, int mode, int ms) {
    const uint64_t from = audio_thread_running() ? recorded_bytes() : 0;
    EXPECT_EQ(play_sound(handle, mode, 1), 0);
    wait_ms(ms);
    return listen(from);
}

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

std::string chunk(const char* id, const std::string& body, int64_t claimed = -1) {
    std::string c(id, 4);
    put32(c, static_cast<uint32_t>(claimed < 0 ? static_cast<int64_t>(body.size()) : claimed));
    c += body;
    if (body.size() & 1) c += '\0';
    return c;
}

// A sound format: tag 1 PCM (8, 16 or 24 bits) or 0x11 IMA ADPCM (4 bits).
struct Format {
    uint32_t tag, channels, rate, bits;
};

constexpr uint32_t ima_block = 1024;  // bytes a channel

uint32_t block_align(const Format& f) { return f.tag == 0x11 ? ima_block * f.channels : f.channels * f.bits / 8; }

std::string fmt_body(const Format& f) {
    std::string b;
    put16(b, f.tag);
    put16(b, f.channels);
    put32(b, f.rate);
    put32(b, f.tag == 0x11 ? f.rate * f.channels / 2 : f.rate * block_align(f));
    put16(b, block_align(f));
    put16(b, f.bits);
    if (f.tag == 0x11) {
        put16(b, 2);
        put16(b, (ima_block - 4) * 2 + 1);  // frames a block
    }
    return b;
}

// About `seconds` of a 440 Hz tone in that format (for IMA ADPCM, blocks of
// noise: any nibbles decode to sound).
std::string tone(const Format& f, double seconds) {
    std::string s;
    const uint32_t frames = static_cast<uint32_t>(seconds * f.rate);
    if (f.tag == 0x11) {
        std::mt19937 rng(7);
        for (uint32_t done = 0; done < frames; done += (ima_block - 4) * 2 + 1)
            for (uint32_t c = 0; c < f.channels; c++) {
                s += std::string("\0\0\x28\0", 4);  // first sample 0, step index 40
                for (uint32_t i = 4; i < ima_block; i++) s += static_cast<char>(rng());
            }
        return s;
    }
    for (uint32_t i = 0; i < frames; i++) {
        const double v = std::sin(2 * M_PI * 440.0 * i / f.rate) * 0.4;
        for (uint32_t c = 0; c < f.channels; c++) {
            if (f.bits == 8) s += static_cast<char>(128 + static_cast<int>(v * 127));
            if (f.bits == 16) put16(s, static_cast<uint32_t>(static_cast<int>(v * 32767)));
            if (f.bits == 24) {
                const uint32_t x = static_cast<uint32_t>(static_cast<int>(v * 8388607));
                s += static_cast<char>(x);
                put16(s, x >> 8);
            }
        }
    }
    return s;
}

// A WAVE file with the chunks `before` in front of its format, then a data
// chunk of `data_bytes` that opens with `sound` and holds zeros after it
// (a hole in the file). With `format_last` the format chunk follows the
// samples instead.
void write_wave(const std::string& path, const std::string& before, const Format& f, const std::string& sound,
                uint64_t data_bytes, bool format_last = false) {
    std::string head = "RIFF";
    put32(head, 0);  // audio editors do not always fill it in either
    head += "WAVE" + before;
    if (!format_last) head += chunk("fmt ", fmt_body(f));
    head += "data";
    put32(head, static_cast<uint32_t>(data_bytes));
    {
        std::ofstream(path, std::ios::binary) << head << sound;
    }
    const uint64_t end = head.size() + data_bytes + (data_bytes & 1);
    if (format_last) {
        const std::string tail = chunk("fmt ", fmt_body(f));
        const int fd = open(path.c_str(), O_WRONLY);
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(end)), static_cast<ssize_t>(tail.size()));
        close(fd);
    } else {
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(end)), 0);
    }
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
        ASSERT_NE(sound_file_format(path.c_str()), SoundFormat::Unknown) << "not taken for sound at all";
        // Decoding goes on while the sound plays.
        StderrCapture capture(dir_ / "stderr");
        const int handle = load_sound(path.c_str(), 3, -1);
        if (handle >= 0) {
            EXPECT_EQ(play_sound(handle, PlayOnce, 1), 0);
            wait_ms(150);
            EXPECT_EQ(stop_sound(handle), 0);
        }
        EXPECT_EQ(capture.finish(), "");
    }
}

// The bytes the program holds from the allocator right now, in KiB: what
// loading a sound sets aside for it, whatever the address space of the
// process (which a thread's new malloc arena grows by 64 MiB at once) does.
long allocated_kib() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
#endif
}

TEST_F(SdlSound, WaveHeadersClaimingMoreThanTheFileHoldsCostNothingExtra) {
    // Whatever a header claims, what is set aside for the samples follows
    // what the file holds (4000 bytes), never the claim.
    const uint32_t claims[] = {4000, 4001, 0x00100000u, 0x7FFFFF00u, 0xFFFFFF00u};
    for (uint32_t claim : claims) {
        SCOPED_TRACE(claim);
        const std::string path = write("claims", wave_header(2, 16, claim) + std::string(4000, '\1'));
        const long before = allocated_kib();
        ASSERT_GT(before, 0);
        const int handle = load_sound(path.c_str(), 3, -1);
        EXPECT_GE(handle, 0);
        // The sound stays loaded, so what it was given is still held here.
        EXPECT_LT(allocated_kib() - before, 512);
        EXPECT_EQ(play_sound(handle, PlayOnce, 1), 0);
    }
}


const uint64_t mib = uint64_t{1} << 20;

TEST_F(SdlSound, WavesWithEditorChunksBeforeTheirFormatPlay) {
    const std::string list = chunk("LIST", "INFOISFT" + std::string(14, 's') + "ICMT" + std::string(3000, 'c'));
    const std::string bext = chunk("bext", std::string(603, 'b'));  // odd: one byte of padding
    const std::string junk = chunk("JUNK", std::string(28, '\0'));
    std::string count;
    put32(count, 20 * 44100);
    const std::string fact = chunk("fact", count);
    const Format stereo16{1, 2, 44100, 16}, stereo16_48k{1, 2, 48000, 16}, mono8{1, 1, 22050, 8},
        stereo24{1, 2, 44100, 24}, ima{0x11, 2, 44100, 4};
    const struct {
        const char* name;
        std::string before;
        Format format;
        uint64_t data_bytes;
        bool format_last;
    } cases[] = {
        {"LIST before the format, 16-bit stereo, 20 MiB", list, stereo16, 20 * mib, false},
        {"bext before the format, 16-bit stereo at 48 kHz, 20 MiB", bext, stereo16_48k, 20 * mib, false},
        {"JUNK before the format, 8-bit mono, 20 MiB", junk, mono8, 20 * mib, false},
        {"fact before the format, IMA ADPCM, 20 MiB", fact, ima, 20 * mib, false},
        {"LIST, bext, JUNK and fact before the format, 24-bit stereo, 100 MiB", list + bext + junk + fact, stereo24,
         100 * mib, false},
        {"the samples before the format, 16-bit stereo, 30 MiB", list, stereo16, 30 * mib, true},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        paths.push_back((dir_ / ("editor" + std::to_string(paths.size()))).string());
        write_wave(paths.back(), c.before, c.format, tone(c.format, 1.0), c.data_bytes, c.format_last);
    }
    ASSERT_TRUE(wait_until_closed(3000));
    const long hwm = status_kib("VmHWM:");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& path = paths[static_cast<size_t>(n++)];
        const int handle = load_sound(path.c_str(), 3, -1);
        ASSERT_GE(handle, 0);
        const Heard heard = play_and_listen(handle, PlayOnce, 400);
        // A tenth of a second at least of the tone, from its start.
        EXPECT_GT(heard.sounding, 4410);
        EXPECT_EQ(stop_sound(handle), 0);
    }
    // Played as they decode: none of them is held in memory whole.
    EXPECT_LT(status_kib("VmHWM:") - hwm, growth_kib);
}

TEST_F(SdlSound, HugeWavesAndWavesWhoseChunksLieCostBoundedReadsAndMemory) {
    const Format stereo16{1, 2, 44100, 16};
    std::string fmt = chunk("fmt ", fmt_body(stereo16));
    auto riff = [](const std::string& chunks) { return "RIFF" + std::string(4, '\0') + "WAVE" + chunks; };
    auto data_head = [](uint32_t length) {
        std::string d = "data";
        put32(d, length);
        return d;
    };
    std::string many;
    for (int i = 0; i < 5000; i++) many += chunk("JUNK", "");
    const std::string sound = tone(stereo16, 1.0);
    const struct {
        const char* name;
        std::string head;
        uint64_t size;  // 0: the head alone
        bool loads, sounds;
    } cases[] = {
        {"a 2 GiB WAVE of zeros", riff(fmt) + data_head(0x7FFFFF00u), uint64_t{2} << 30, true, false},
        {"a data chunk claiming 4 GiB, a second of tone in the file", riff(fmt) + data_head(0xFFFFFFF0u) + sound, 0,
         true, true},
        {"a recorder's unfinished header, 30 MiB", riff(fmt) + data_head(0xFFFFFFFFu) + sound, 30 * mib, true, true},
        {"a LIST chunk claiming 4 GiB in a 20 MiB file", riff(chunk("LIST", "INFO", 0xFFFFFFF0u) + fmt) + data_head(0),
         20 * mib, false, false},
        {"a format chunk claiming 1 GiB", riff(chunk("fmt ", fmt_body(stereo16), 1 << 30)) + data_head(0), 20 * mib,
         false, false},
        {"5000 empty chunks before the format", riff(many + fmt) + data_head(4) + "abcd", 0, false, false},
    };
    ASSERT_TRUE(wait_until_closed(3000));
    const long hwm = status_kib("VmHWM:");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.size ? sparse("huge" + std::to_string(n++), c.head, c.size)
                                         : write("huge" + std::to_string(n++), c.head);
        const long long before = bytes_read();
        const int handle = load_sound(path.c_str(), 3, -1);
        EXPECT_EQ(handle >= 0, c.loads);
        if (handle >= 0) {
            const Heard heard = play_and_listen(handle, PlayLoop, 300);
            EXPECT_EQ(heard.sounding > 0, c.sounds);
            EXPECT_EQ(stop_sound(handle), 0);
        }
        // The chunk headers, and the samples played (0.3 s: 53 KB), in runs
        // of 32 KiB decoded ahead.
        EXPECT_LT(bytes_read() - before, 1 << 20);
    }
    EXPECT_LT(status_kib("VmHWM:") - hwm, growth_kib);
}

// An encoder from the test packages makes the file.
std::string encode(const fs::path& dir, const std::string& name, const std::string& command) {
    const std::string path = (dir / name).string();
    const std::string line = "(" + command + " '" + path + "') 2>/dev/null";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return path;
}

TEST_F(SdlSound, LongOggAndMp3TracksPlayAsTheyDecode) {
    const std::string ogg = encode(dir_, "track.ogg", "sox -n -r 44100 -c 2 -t ogg - synth 20 sine 440 >");
    const std::string mp3 =
        encode(dir_, "track.mp3", "sox -n -r 44100 -c 2 -b 16 -t wav - synth 20 sine 440 | lame --quiet -b 64 -");
    // An MP3 file is small, its samples are not: 4608 bytes for every 96.
    const std::string silence = write("silence.mp3", silent_mp3(20000));
    const struct {
        const char* name;
        std::string path;
        bool loads, sounds;
    } cases[] = {
        {"20 s of Ogg Vorbis", ogg, true, true},
        {"20 s of MP3", mp3, true, true},
        {"an MP3 of silence, 88 MiB of samples", silence, true, false},
        {"a 2 GiB MP3", sparse("huge.mp3", silent_mp3(10), uint64_t{2} << 30), true, false},
        {"a 2 GiB Ogg file of an identification page and zeros",
         sparse("huge.ogg", ogg_page(2, 0, vorbis_id_packet()), uint64_t{2} << 30), false, false},
    };
    ASSERT_TRUE(wait_until_closed(3000));
    const long hwm = status_kib("VmHWM:");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long long before = bytes_read();
        const int handle = load_sound(c.path.c_str(), 3, -1);
        EXPECT_EQ(handle >= 0, c.loads);
        if (handle >= 0) {
            const Heard heard = play_and_listen(handle, PlayLoop, 400);
            EXPECT_EQ(heard.sounding > 4410, c.sounds);
            EXPECT_EQ(stop_sound(handle), 0);
        }
        // The decoders read ahead of what plays, but never through the file.
        EXPECT_LT(bytes_read() - before, 8 << 20);
    }
    EXPECT_LT(status_kib("VmHWM:") - hwm, growth_kib);
}

// The frames of a counting pattern: left counts up, right counts the
// rounds of the left, and no frame is silent.
std::string counting(uint32_t frames) {
    std::string s;
    for (uint32_t i = 0; i < frames; i++) {
        put16(s, (i & 0x3FFF) + 1);
        put16(s, (i >> 14) + 1);
    }
    return s;
}

TEST_F(SdlSound, LoopsGoRoundSampleForSample) {
    // At the device's own rate the mixer copies each frame as it is, so the
    // recording shows every frame played, in order, round and round.
    const Format stereo16{1, 2, 44100, 16};
    const struct {
        const char* name;
        uint32_t frames;
    } cases[] = {
        {"a short loop, kept decoded", 1000},
        {"a long loop, decoded as it plays", 300000},  // 1.2 MB of samples
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir_ / "loop").string();
        write_wave(path, "", stereo16, counting(c.frames), uint64_t{c.frames} * 4);
        const int handle = load_sound(path.c_str(), 3, -1);
        ASSERT_GE(handle, 0);
        // The device opens afresh and plays at many times the real pace:
        // the recording holds the loop from its first frame on, after at
        // most one round of silence (SDL may run a round before the voice
        // starts, when the machine is busy).
        ASSERT_TRUE(wait_until_closed(3000));
        setenv("SDL_DISKAUDIODELAY", "5", 1);
        ASSERT_EQ(play_sound(handle, PlayLoop, 1), 0);
        const uint64_t wanted = (2 * uint64_t{c.frames} + 3 * device_frames) * 4;
        for (int i = 0; i < 400 && recorded_bytes() < wanted; i++) wait_ms(25);
        stop_sound(handle);
        unsetenv("SDL_DISKAUDIODELAY");
        const std::vector<int16_t> s = recorded_from(0);
        uint64_t start = 0;
        while (2 * start + 1 < s.size() && s[2 * start] == 0 && s[2 * start + 1] == 0) start++;
        EXPECT_LE(start, uint64_t{device_frames});
        ASSERT_GE(s.size() / 2, start + 2 * uint64_t{c.frames} + 1);
        uint64_t wrong = 0, first_wrong = 0;
        for (uint64_t k = 0; k < 2 * uint64_t{c.frames} + 1; k++) {
            const uint32_t i = static_cast<uint32_t>(k % c.frames);
            const uint64_t f = start + k;
            if (s[2 * f] != static_cast<int16_t>((i & 0x3FFF) + 1) || s[2 * f + 1] != static_cast<int16_t>((i >> 14) + 1))
                if (wrong++ == 0) first_wrong = k;
        }
        EXPECT_EQ(wrong, 0u) << "first at recorded frame " << first_wrong;
    }
    EXPECT_TRUE(wait_until_closed(3000));
}

TEST_F(SdlSound, TheDeviceClosesWhileAllIsQuietAndOpensForTheNextSound) {
    const Format mono16{1, 1, 22050, 16};
    const std::string tick = (dir_ / "tick").string(), tune = (dir_ / "tune").string();
    write_wave(tick, "", mono16, tone(mono16, 0.05), 2205);
    write_wave(tune, "", mono16, tone(mono16, 0.5), 22050);
    const int effect = load_sound(tick.c_str(), 3, -1), music = load_sound(tune.c_str(), 3, -1);
    ASSERT_GE(effect, 0);
    ASSERT_GE(music, 0);
    ASSERT_TRUE(wait_until_closed(3000));

    // A sound opens the device, and is heard within its first round (from
    // its first frame on, unless the machine is busy enough for SDL to run
    // a round before the voice starts).
    Heard heard = play_and_listen(effect, PlayOnce, 250);
    EXPECT_TRUE(audio_thread_running());
    EXPECT_GT(heard.sounding, 0);
    EXPECT_GE(heard.first, 0);
    EXPECT_LE(heard.first, device_frames + 64);
    // With the device still open, the next sound starts within one mixing
    // round.
    heard = play_and_listen(effect, PlayOnce, 300);
    EXPECT_GT(heard.sounding, 0);
    EXPECT_GE(heard.first, 0);
    EXPECT_LE(heard.first, device_frames + 64);
    // About a second after the last sound the device closes: SDL's audio
    // thread is gone and wakes no more.
    EXPECT_TRUE(wait_until_closed(3000));
    // The next sound opens it again.
    heard = play_and_listen(effect, PlayOnce, 250);
    EXPECT_GT(heard.sounding, 0);
    EXPECT_GE(heard.first, 0);
    EXPECT_LE(heard.first, device_frames + 64);

    // Looping music counts as sounding: the device stays open under it.
    EXPECT_EQ(play_sound(music, PlayLoop, 1), 0);
    EXPECT_FALSE(wait_until_closed(2000));
    EXPECT_EQ(stop_sound(music), 0);
    EXPECT_TRUE(wait_until_closed(3000));
    // Stopping a sound that is not playing changes nothing.
    EXPECT_EQ(stop_sound(music), 0);
    EXPECT_FALSE(audio_thread_running());
}

}  // namespace
