// Recognises a sound file's format from its first bytes (the game's sound
// files have no extensions), finds a WAVE file's format and samples by
// walking its chunks, and decides whether a sound is kept decoded in memory
// or decoded as it plays.
#pragma once

#include <cstdint>

enum class SoundFormat { Unknown, Wave, OggVorbis, Mp3 };

// The memory rule for sounds. A sound that decodes to at most
// max_resident_pcm_bytes of 16-bit samples (1 MiB: about six seconds of
// 44.1 kHz stereo, 24 s of 22 kHz mono) is decoded once, when it is first
// played, and kept; the short effects and loops the game comes with are such
// sounds. A longer one, typically music, is decoded from its file as it
// plays, a few thousand frames ahead, so any track that can be decoded plays
// whatever its length, and the memory it takes does not grow with it.
constexpr uint64_t max_resident_pcm_bytes = uint64_t{1} << 20;

// How many of a file's first bytes the format test looks at.
constexpr unsigned long sound_head_bytes = 16;

// Unknown for a missing, unreadable or empty file, a directory, or content
// that is none of the three formats.
SoundFormat sound_file_format(const char* path);
// The same test on bytes already read (at most the first 16 are looked at).
SoundFormat sound_data_format(const unsigned char* data, unsigned long size);

// Where a WAVE file keeps its format and its samples.
struct WaveLayout {
    uint32_t tag;  // the format tag; for WAVE_FORMAT_EXTENSIBLE the sub-format's
    uint32_t channels;
    uint32_t rate;
    uint32_t block_align;  // bytes of one block (one frame for PCM)
    uint32_t bits;
    uint64_t fmt_at;  // the "fmt " chunk's contents: offset and length
    uint32_t fmt_bytes;
    uint64_t data_at;  // the samples: offset and length, never past the file's end
    uint64_t data_bytes;
    bool has_fact;  // a "fact" chunk before the samples: frames in the file
    uint32_t fact_frames;
};

// The most chunks a WAVE walk looks at: audio editors write a handful
// (LIST, bext, JUNK, fact, cue, ...) before and after the samples.
constexpr int max_wave_chunks = 4096;

// Reads n bytes at offset `at` of the file; false when it cannot.
using WaveReadAt = bool (*)(void* source, uint64_t at, unsigned char* to, unsigned n);

// Walks the chunks after "RIFF", the length and "WAVE", wherever "fmt " and
// "data" lie among them, reading eight bytes a chunk (and the format's
// first 40), at most max_wave_chunks chunks. A chunk that claims to run past
// the end of the file ends the walk; the data chunk is taken as far as the
// file goes, whatever its length says (recorders that never finish writing
// their header leave 0xFFFFFFFF or too much there). True when both the
// format and the data chunk were found and the format is a usable one
// (1 to 255 channels, a rate of 1 to 384000 Hz, blocks of at least a byte).
bool wave_layout(WaveReadAt read, void* source, uint64_t file_size, WaveLayout* out);
// The same on a file.
bool wave_file_layout(const char* path, WaveLayout* out);

// The bytes of 16-bit samples, at most two channels kept, a WAVE file with
// that layout decodes to: exact for PCM, floating point, A-law and mu-law; for
// other codecs the frames of its "fact" chunk, or four times the data when
// it has none (no codec the kit decodes packs a sample in fewer than four
// bits).
uint64_t wave_decoded_bytes(const WaveLayout& layout);

// Whether a sound of that many decoded bytes is kept decoded in memory
// (see max_resident_pcm_bytes).
inline bool sound_kept_decoded(uint64_t decoded_bytes) { return decoded_bytes <= max_resident_pcm_bytes; }
