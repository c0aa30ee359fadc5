// Finding a WAVE file's format and samples by walking its chunks, and the
// rule that decides which sounds are kept decoded and which are decoded as
// they play.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/sound_format.h"

namespace fs = std::filesystem;

namespace {

// Appends the low two bytes of v, lowest first, as WAVE files store their numbers; higher bits are
// dropped. 0xFFFE becomes the bytes FE FF whatever the machine's own byte order.
void put16(std::string& s, uint32_t v) {
    for (int i = 0; i < 2; i++) s += static_cast<char>(v >> (8 * i));
}
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++) s += static_cast<char>(v >> (8 * i));
}

// One chunk: its id, its contents, and the length its header claims
// (the contents' length unless given).
std::string chunk(const char* id, const std::string& body, int64_t claimed = -1) {
    // The id is taken as exactly four bytes, so a shorter name needs its own padding, like the
    // space in "fmt ".
    std::string c(id, 4);
    // The claim is 64 bits wide so that a negative value can mean "not given" while 0xFFFFFFF0
    // still passes as a real length.
    put32(c, static_cast<uint32_t>(claimed < 0 ? static_cast<int64_t>(body.size()) : claimed));
    c += body;
    // Chunks start at even offsets. The padding byte is written but not counted in the length:
    // "abc" claims 3 and takes 4 + 4 + 3 + 1 = 12 bytes, so a walk that trusted the length alone
    // would land one byte early.
    if (body.size() & 1) c += '\0';
    return c;
}

// A format chunk's contents: tag, channels, rate, bits; extensible formats
// carry `sub_tag`.
std::string fmt(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, uint32_t sub_tag = 0) {
    // Bits are rounded up to whole bytes for each channel: 24-bit stereo gives 2 * 3 = 6, 4-bit
    // stereo gives 2 * 1 = 2. Zero bits give 0, which the refusal test uses for its blocks of no
    // bytes.
    const uint32_t align = channels * ((bits + 7) / 8);
    std::string f;
    put16(f, tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * align);
    put16(f, align);
    put16(f, bits);
    if (tag == 0xFFFE) {
        // The 22 counts the bytes that follow it: 2 + 4 + 2 + 14. The whole extensible body is
        // then 40 bytes instead of 16, which moves the samples from offset 44 to 68.
        put16(f, 22);
        put16(f, bits);
        put32(f, 3);
        put16(f, sub_tag);
        f.append(14, '\0');
    }
    return f;
}

std::string pcm16_stereo() { return chunk("fmt ", fmt(1, 2, 44100, 16)); }

std::string riff(const std::string& chunks) {
    std::string w = "RIFF";
    // The RIFF length covers the "WAVE" word and the chunks passed in. A data_head appended to the
    // result afterwards is not counted, so those cases also check that the walk goes by the file's
    // size and not by this field.
    put32(w, static_cast<uint32_t>(chunks.size() + 4));
    return w + "WAVE" + chunks;
}

// A data chunk's header alone, claiming `length` bytes that follow it to
// the end of the file.
std::string data_head(uint32_t length) {
    std::string d = "data";
    put32(d, length);
    return d;
}

// A file in memory, longer than its bytes where the rest reads as zeros
// (as a sparse file does). Counts the reads.
struct Source {
    std::string bytes;
    // The size the reader reports, which may be far above bytes.size(); this lets a 2 GiB file be
    // tested with a few thousand bytes of memory.
    uint64_t size;
    int reads = 0;
};

bool read_source(void* p, uint64_t at, unsigned char* to, unsigned n) {
    auto* s = static_cast<Source*>(p);
    // Counted before the range check, so a refused read costs as much as a successful one in the
    // bound on reads.
    s->reads++;
    // The order matters: once at is known not to exceed size, the unsigned subtraction cannot
    // wrap. A read that would cross the end fails as a whole and leaves the buffer untouched.
    if (at > s->size || n > s->size - at) return false;
    for (unsigned i = 0; i < n; i++) to[i] = at + i < s->bytes.size() ? static_cast<unsigned char>(s->bytes[at + i]) : 0;
    return true;
}

const uint64_t mib = uint64_t{1} << 20;

TEST(WaveChunks, FormatAndSamplesAreFoundWhereverTheyLie) {
    const std::string list = chunk("LIST", "INFOISFT" + std::string(3000, 's'));
    const std::string bext = chunk("bext", std::string(602, 'b'));
    const std::string junk = chunk("JUNK", std::string(28, '\0'));
    std::string fact_body;
    // 5,000,000 frames. The IMA ADPCM case takes its decoded size from this count and not from its
    // 100 bytes of data: 5,000,000 * 2 channels * 2 bytes = 20,000,000.
    put32(fact_body, 5000000);
    const std::string fact = chunk("fact", fact_body);
    const uint64_t twenty = 20 * mib;
    // Just the bytes up to the first sample. The 20 MiB behind them exist only in Source::size and
    // read as zeros.
    const std::string editor_head = riff(list + bext + junk + fact + pcm16_stereo()) + data_head(static_cast<uint32_t>(twenty));
    const struct {
        const char* name;
        std::string bytes;
        uint64_t size;  // 0: as many as the bytes
        // What the layout must report. For an extensible format the tag is the sub-tag (1, not
        // 0xFFFE), and channels is the file's own count, so six stay six although two are kept on
        // decoding.
        uint32_t tag, channels;
        // Offset of the first sample byte. The plain case is 12 for the RIFF header, 8 + 16 for
        // the format chunk and 8 for the data header, which makes 44; with the samples first it is
        // 12 + 8 = 20.
        uint64_t data_at, data_bytes;
        // Worked from whole frames: 600 bytes of 24-bit stereo are 600 / 6 = 100 frames, at 4
        // bytes each 400. Six channels give 1200 / 12 = 100 frames and again 400, and 300 bytes of
        // 8-bit mono double to 600.
        uint64_t decoded;  // bytes of 16-bit samples, at most two channels
    } cases[] = {
        {"format, then samples", riff(pcm16_stereo() + chunk("data", std::string(400, 'x'))), 0, 1, 2, 44, 400, 400},
        {"LIST, bext, JUNK and fact before the format, 20 MiB of samples",
         editor_head, editor_head.size() + twenty, 1, 2, editor_head.size(), twenty, twenty},
        {"samples before the format", riff(chunk("data", std::string(400, 'x')) + pcm16_stereo()), 0, 1, 2, 20, 400,
         400},
        {"a chunk of odd length before the format (one byte of padding)",
         riff(chunk("note", "abc") + pcm16_stereo() + chunk("data", std::string(8, 'x'))), 0, 1, 2, 12 + 12 + 24 + 8,
         8, 8},
        {"a data chunk claiming more than the file holds",
         riff(pcm16_stereo()) + data_head(0xFFFFFFF0u) + std::string(1000, 'x'), 0, 1, 2, 44, 1000, 1000},
        {"a recorder's unfinished header: 0xFFFFFFFF", riff(pcm16_stereo()) + data_head(0xFFFFFFFFu), 2 * mib, 1, 2,
         44, 2 * mib - 44, 2 * mib - 44},
        {"no samples", riff(pcm16_stereo() + chunk("data", "")), 0, 1, 2, 44, 0, 0},
        {"a 2 GiB file", riff(list + pcm16_stereo()) + data_head(0x7FFF0000u), uint64_t{2} << 30, 1, 2,
         12 + list.size() + 24 + 8, 0x7FFF0000u, 0x7FFF0000u},
        {"8-bit mono", riff(chunk("fmt ", fmt(1, 1, 22050, 8)) + chunk("data", std::string(300, 'x'))), 0, 1, 1, 44,
         300, 600},
        {"24-bit stereo, extensible",
         riff(chunk("fmt ", fmt(0xFFFE, 2, 48000, 24, 1)) + chunk("data", std::string(600, 'x'))), 0, 1, 2, 68, 600,
         400},
        {"six channels of 16 bits: two are kept",
         riff(chunk("fmt ", fmt(1, 6, 48000, 16)) + chunk("data", std::string(1200, 'x'))), 0, 1, 6, 44, 1200, 400},
        {"mu-law", riff(chunk("fmt ", fmt(7, 2, 8000, 8)) + chunk("data", std::string(100, 'x'))), 0, 7, 2, 44, 100,
         200},
        {"IMA ADPCM with its fact chunk",
         riff(chunk("fmt ", fmt(0x11, 2, 44100, 4)) + fact + chunk("data", std::string(100, 'x'))), 0, 0x11, 2,
         12 + 24 + 12 + 8, 100, 20000000},
        {"MS ADPCM without one: four times its data",
         riff(chunk("fmt ", fmt(2, 2, 44100, 4)) + chunk("data", std::string(100, 'x'))), 0, 2, 2, 44, 100, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Source s{c.bytes, c.size ? c.size : c.bytes.size()};
        WaveLayout w;
        // An assertion, not an expectation: without a layout the fields compared below would mean
        // nothing.
        ASSERT_TRUE(wave_layout(read_source, &s, s.size, &w));
        EXPECT_EQ(w.tag, c.tag);
        EXPECT_EQ(w.channels, c.channels);
        EXPECT_EQ(w.data_at, c.data_at);
        EXPECT_EQ(w.data_bytes, c.data_bytes);
        EXPECT_EQ(wave_decoded_bytes(w), c.decoded);
        // The samples must end inside the file even when the header claims more, so that later
        // reads stay in range. A claim of 0xFFFFFFF0 with 1000 bytes present is cut to 1000.
        EXPECT_LE(w.data_at + w.data_bytes, s.size);
    }
}

TEST(WaveChunks, FilesWithoutAUsableFormatOrSamplesAreRefusedInBoundedTime) {
    std::string many_junk;
    // Empty chunks are the cheapest way to use up the walk: each costs 8 bytes of file and one
    // place in the limit.
    for (int i = 0; i < max_wave_chunks; i++) many_junk += chunk("JUNK", "");
    std::string fewer_junk;
    // Two places are left, exactly enough for the format and data chunks, so together with
    // many_junk this pins the limit from both sides.
    for (int i = 0; i < max_wave_chunks - 2; i++) fewer_junk += chunk("JUNK", "");
    const std::string data = chunk("data", std::string(40, 'x'));
    std::string facts;
    for (int i = 0; i < max_wave_chunks - 100; i++) facts += chunk("fact", "\1\0\0\0");
    const struct {
        const char* name;
        std::string bytes;
        uint64_t size;
        bool found;
    } cases[] = {
        {"a LIST chunk claiming 4 GiB in a 20 MiB file", riff(chunk("LIST", "INFO", 0xFFFFFFF0u) + pcm16_stereo() + data),
         20 * mib, false},
        {"a format chunk claiming more than the file", riff(chunk("fmt ", fmt(1, 2, 44100, 16), 1 << 30) + data), 0,
         false},
        {"a format chunk of 14 bytes", riff(chunk("fmt ", fmt(1, 2, 44100, 16).substr(0, 14)) + data), 0, false},
        {"no format", riff(data), 0, false},
        {"no samples", riff(pcm16_stereo()), 0, false},
        {"the format after the samples ran to the end", riff(data_head(0xFFFFFFFFu) + pcm16_stereo()), 0, false},
        {"no channels", riff(chunk("fmt ", fmt(1, 0, 44100, 16)) + data), 0, false},
        {"a rate of 0", riff(chunk("fmt ", fmt(1, 2, 0, 16)) + data), 0, false},
        {"blocks of no bytes", riff(chunk("fmt ", fmt(1, 2, 44100, 0)) + data), 0, false},
        {"a file cut in a chunk header", riff(pcm16_stereo()).substr(0, 30), 0, false},
        {"only the RIFF header", riff(""), 0, false},
        {"as many empty chunks as a walk looks at, then the format", riff(many_junk + pcm16_stereo() + data), 0, false},
        {"two fewer", riff(fewer_junk + pcm16_stereo() + data), 0, true},
        {"thousands of fact chunks: only the first is read", riff(facts + pcm16_stereo() + data), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Source s{c.bytes, c.size ? c.size : c.bytes.size()};
        WaveLayout w;
        // Only the verdict is compared, since a refused file has no layout to check.
        EXPECT_EQ(wave_layout(read_source, &s, s.size, &w), c.found);
        // Eight bytes a chunk, and the format's first bytes once.
        EXPECT_LE(s.reads, max_wave_chunks + 2);
    }
}

TEST(SoundRule, ShortSoundsAreKeptDecodedAndLongOnesDecodedAsTheyPlay) {
    EXPECT_TRUE(sound_kept_decoded(0));
    // The limit itself still counts as short; one byte more does not.
    EXPECT_TRUE(sound_kept_decoded(max_resident_pcm_bytes));
    EXPECT_FALSE(sound_kept_decoded(max_resident_pcm_bytes + 1));
    EXPECT_FALSE(sound_kept_decoded(UINT64_MAX));  // a length not known
    // Five seconds of 44.1 kHz stereo are kept, a ten-minute track is not.
    EXPECT_TRUE(sound_kept_decoded(5 * 44100 * 4));
    // At 4 bytes a frame, five seconds are 882,000 bytes and ten minutes 105,840,000. Changing
    // max_resident_pcm_bytes is free between those two values; outside them one of these checks
    // fails.
    EXPECT_FALSE(sound_kept_decoded(600 * 44100 * 4));
}

TEST(SoundFormat, FirstBytesTellTheFormat) {
    const struct {
        // Heads with zero bytes inside are built with an explicit length, because a plain literal
        // would end at the first zero. Several are shorter than the 12 bytes a WAVE needs, down to
        // none, so the length passed along must be respected.
        std::string head;
        SoundFormat format;
    } cases[] = {
        {std::string("RIFF\4\0\0\0WAVE", 12), SoundFormat::Wave},
        {std::string("RIFF\4\0\0\0AVI ", 12), SoundFormat::Unknown},
        {std::string("OggS\0\2", 6), SoundFormat::OggVorbis},
        {"ID3\3", SoundFormat::Mp3},
        {std::string("\xFF\xFB\x90\x64", 4), SoundFormat::Mp3},
        {std::string("\xFF\xFB\xF0\x64", 4), SoundFormat::Unknown},  // bitrate index 15
        {std::string("\xFF\xF9\x90\x64", 4), SoundFormat::Unknown},  // layer 0
        {"text, not sound", SoundFormat::Unknown},
        {"", SoundFormat::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(sound_data_format(reinterpret_cast<const unsigned char*>(c.head.data()), c.head.size()), c.format);
    }
}

// Real files: sparse ones, so that even 2 GiB take no room on disk. The
// walk reads a file's chunk headers only; a file gets a handle from the
// headless kit when its first bytes say it is sound, whatever its length.
TEST(SoundFormat, RealFilesOfAnySize) {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char tmpl[] = "/tmp/tamafuri-sound-format-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    headless::reset();
    const std::string list = chunk("LIST", "INFO" + std::string(5000, 'i'));
    const struct {
        const char* name;
        std::string head;
        uint64_t size;  // 0: the head alone
        SoundFormat format;
        bool layout;  // a WAVE's format and samples are found
    } cases[] = {
        {"a short WAVE", riff(pcm16_stereo() + chunk("data", std::string(400, 'x'))), 0, SoundFormat::Wave, true},
        {"a 2 GiB WAVE with a LIST chunk before its format", riff(list + pcm16_stereo()) + data_head(0x7FFF0000u),
         uint64_t{2} << 30, SoundFormat::Wave, true},
        {"a 100 MiB WAVE whose LIST chunk claims 4 GiB", riff(chunk("LIST", "INFO", 0xFFFFFFF0u) + pcm16_stereo()),
         100 * mib, SoundFormat::Wave, false},
        {"a 2 GiB MP3", "ID3\3", uint64_t{2} << 30, SoundFormat::Mp3, false},
        {"a 2 GiB Ogg", std::string("OggS\0\2", 6), uint64_t{2} << 30, SoundFormat::OggVorbis, false},
        {"text", "just text", 0, SoundFormat::Unknown, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The names are bare numbers without an extension, so the format can come only from the
        // contents.
        const std::string path = (dir / std::to_string(i++)).string();
        // The temporary stream is closed at the end of this statement, which puts the head on disk
        // before truncate and the readers open the path.
        std::ofstream(path, std::ios::binary) << c.head;
        if (c.size) {
            // Here truncate lengthens the file; the added part is a hole that reads as zeros.
            ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        }
        EXPECT_EQ(sound_file_format(path.c_str()), c.format);
        WaveLayout w;
        EXPECT_EQ(wave_file_layout(path.c_str(), &w), c.layout);
        // A handle depends on the recognised format alone: the WAVE whose layout is not found
        // still gets one, and the text file does not.
        EXPECT_EQ(load_sound(path.c_str(), 3, -1) >= 0, c.format != SoundFormat::Unknown);
    }
    WaveLayout w;
    EXPECT_EQ(sound_file_format((dir / "missing").c_str()), SoundFormat::Unknown);
    EXPECT_FALSE(wave_file_layout((dir / "missing").c_str(), &w));
    // On Linux a folder can be opened for reading and fails only when read, so this takes a
    // different path from the missing file.
    EXPECT_EQ(sound_file_format(dir.c_str()), SoundFormat::Unknown);  // a folder
    EXPECT_FALSE(wave_file_layout(dir.c_str(), &w));
    fs::remove_all(dir);
}

}  // namespace
