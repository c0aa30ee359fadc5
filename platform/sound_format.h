// Recognises a sound file's format from its first bytes (the game's sound
// files have no extensions) and judges whether it is small enough to load.
#pragma once

#include <cstdint>

enum class SoundFormat { Unknown, Wave, OggVorbis, Mp3 };

// The most the kit takes of one sound, so that whatever lies in the game
// folder the six sounds together stay within 6 x 64 MiB of memory and
// loading them never reads through a huge file: a file above
// max_sound_file_bytes is not loaded, nor one that decodes to more than
// max_sound_pcm_bytes of 16-bit samples (64 MiB: six minutes and a third of
// 44.1 kHz stereo). Such a sound stays silent, like a file that cannot be
// decoded.
constexpr uint64_t max_sound_file_bytes = uint64_t{64} << 20;
constexpr uint64_t max_sound_pcm_bytes = uint64_t{64} << 20;

// How many of a file's first bytes the checks below look at.
constexpr unsigned long sound_head_bytes = 512;

// Unknown for a missing, unreadable or empty file, a directory, or content
// that is none of the three formats.
SoundFormat sound_file_format(const char* path);
// The same test on bytes already read (at most the first 16 are looked at).
SoundFormat sound_data_format(const unsigned char* data, unsigned long size);

// The most bytes of 16-bit samples a WAVE file of `file_size` bytes can
// decode to, judged from the sample format in its header (the file's first
// `size` bytes): as many as the file for 16 bits and more, twice for 8-bit
// samples, mu-law and A-law, four times for ADPCM or a header not found.
uint64_t wave_decoded_bound(const unsigned char* head, unsigned long size, uint64_t file_size);
// True when a file of that format, first bytes and size is within the limits
// above. Ogg Vorbis and MP3 are judged by their size here; how much they
// decode to is only known while decoding, which stops at the limit.
bool sound_size_allowed(SoundFormat format, const unsigned char* head, unsigned long size,
                        uint64_t file_size);
// sound_file_format, and Unknown also for a file above the limits, which is
// then not read beyond its first bytes.
SoundFormat loadable_sound_format(const char* path);
