// Sound decoders for the SDL kit: a sound file read a piece at a time as
// 16-bit samples at the file's own rate, mono or stereo.
//
// RIFF WAVE is decoded by SDL itself, a run of whole blocks at a time: the
// kit finds the format and the samples by walking the file's chunks
// (sound_format.h) and hands SDL a small WAVE made of the format chunk and
// one run of samples, so every codec SDL knows (PCM of any width, floating
// point, A-law, mu-law, MS and IMA ADPCM) streams, and SDL never sees a
// chunk length the file cannot back. Ogg Vorbis and MP3 are decoded by the
// system's libvorbisfile and libmpg123, opened when the first such file is
// met.
#pragma once

#include <cstdint>

struct Decoder;

// What a first look at a sound file found.
struct SoundProbe {
    int channels;  // 1 or 2: more channels are mixed down to two
    int rate;
    uint64_t decoded_bytes;  // its 16-bit samples, UINT64_MAX when not known
};

// Opens a sound file for decoding, judged by its content. nullptr when it is
// missing, none of the three formats, or cannot be decoded.
Decoder* decoder_open(const char* path);
SoundProbe decoder_probe(const Decoder* d);
// Decodes up to `frames` frames into `out` (interleaved, the probe's
// channels). Fewer only at the end of the sound, or where damage ends it
// early; 0 from then on.
uint32_t decoder_read(Decoder* d, int16_t* out, uint32_t frames);
// Back to the first frame; false when the file cannot be read again.
bool decoder_rewind(Decoder* d);
void decoder_close(Decoder* d);
// Unloads the decoder libraries (after every decoder is closed).
void decoders_unload();
