// Sound for the SDL kit, on SDL_mixer. Every sound is decoded whole when it
// is loaded; each handle owns its own run of mixer channels, one per buffer,
// and plays them in turn, so one effect can be heard several times at once.
//
// The format is judged by the file's first bytes (RIFF WAVE, Ogg, MP3 with
// or without an ID3 tag) before the mixer sees it, so that a file of some
// other kind, or text, is refused rather than guessed at.
//
// Without a sound device the game runs on silently: files that look like
// sound still get handles, and playing them does nothing.

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/sound_format.h"

void kit_sound_open();
void kit_sound_close();

namespace {

constexpr int max_sounds = 64;
constexpr int max_buffers = 8;

struct Sound {
    bool used;
    Mix_Chunk* chunk;  // nullptr without a sound device
    int first_channel;
    int buffers;
    int next;  // the buffer the next play takes
};

struct Mixer {
    bool open = false;
    bool audio_subsystem = false;
    int freq = 0;  // the device's format, which every sound is converted to
    Uint16 format = 0;
    int device_channels = 0;
    int channels = 0;  // mixer channels handed out so far
    Sound sounds[max_sounds] = {};
};

Mixer mixer;

// One sample of frame f for output channel c, from mono or stereo input.
int16_t sample_of(const int16_t* in, int in_channels, int out_channels, size_t f, int c) {
    if (in_channels == 1) return in[f];
    if (out_channels == 1) return static_cast<int16_t>((in[2 * f] + in[2 * f + 1]) / 2);
    return in[2 * f + c];
}

// 16-bit mono or stereo at the device's rate or at half of it (the common
// case, and what the game's own files are) is converted here in one pass;
// SDL's general converter spends tens of milliseconds on a few seconds of
// music. Doubling the rate interpolates halfway between neighbours.
bool convert_simple(const SDL_AudioSpec& in_spec, const Uint8* data, Uint32 len, Uint8** out,
                    Uint32* out_len) {
    const int in_ch = in_spec.channels, out_ch = mixer.device_channels;
    if (in_spec.format != AUDIO_S16SYS || mixer.format != AUDIO_S16SYS) return false;
    if (in_ch < 1 || in_ch > 2 || out_ch < 1 || out_ch > 2) return false;
    if (in_spec.freq != mixer.freq && in_spec.freq * 2 != mixer.freq) return false;
    const int up = mixer.freq / in_spec.freq;
    const size_t frames = len / (2u * static_cast<unsigned>(in_ch));
    const size_t bytes = frames * static_cast<size_t>(up * out_ch) * 2;
    if (bytes > 0xffffffffu) return false;
    auto* to = static_cast<int16_t*>(SDL_malloc(bytes ? bytes : 1));
    if (!to) return false;
    const auto* in = reinterpret_cast<const int16_t*>(data);
    for (size_t f = 0; f < frames; f++) {
        for (int c = 0; c < out_ch; c++) {
            int v0 = sample_of(in, in_ch, out_ch, f, c);
            to[f * up * out_ch + c] = static_cast<int16_t>(v0);
            if (up == 2) {
                int v1 = f + 1 < frames ? sample_of(in, in_ch, out_ch, f + 1, c) : v0;
                to[(f * 2 + 1) * out_ch + c] = static_cast<int16_t>((v0 + v1) / 2);
            }
        }
    }
    *out = reinterpret_cast<Uint8*>(to);
    *out_len = static_cast<Uint32>(bytes);
    return true;
}

// Any other wave data, through SDL's converter. The result is trimmed to its
// size: the converter's work area is several times larger.
bool convert_general(const SDL_AudioSpec& in_spec, const Uint8* data, Uint32 len, Uint8** out,
                     Uint32* out_len) {
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, in_spec.format, in_spec.channels, in_spec.freq, mixer.format,
                          static_cast<Uint8>(mixer.device_channels), mixer.freq) < 0)
        return false;
    cvt.len = static_cast<int>(len);
    cvt.buf = static_cast<Uint8*>(SDL_malloc(static_cast<size_t>(len) * cvt.len_mult + 1));
    if (!cvt.buf) return false;
    std::memcpy(cvt.buf, data, len);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
        SDL_free(cvt.buf);
        return false;
    }
    const Uint32 n = cvt.needed ? static_cast<Uint32>(cvt.len_cvt) : len;
    void* trimmed = SDL_realloc(cvt.buf, n ? n : 1);
    *out = static_cast<Uint8*>(trimmed ? trimmed : cvt.buf);
    *out_len = n;
    return true;
}

// A RIFF WAVE file decoded and converted to the device's format.
Mix_Chunk* load_wave(SDL_RWops* rw) {
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &data, &len)) return nullptr;
    Uint8* out = nullptr;
    Uint32 out_len = 0;
    bool ok = convert_simple(spec, data, len, &out, &out_len) ||
              convert_general(spec, data, len, &out, &out_len);
    SDL_FreeWAV(data);
    if (!ok) return nullptr;
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(out, out_len);
    if (!chunk) {
        SDL_free(out);
        return nullptr;
    }
    chunk->allocated = 1;  // Mix_FreeChunk frees the samples too
    return chunk;
}

// Ogg Vorbis and MP3, through the mixer's decoders.
Mix_Chunk* load_other(SDL_RWops* rw) {
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
    if (chunk && chunk->allocated && chunk->alen > 0) {
        void* trimmed = SDL_realloc(chunk->abuf, chunk->alen);
        if (trimmed) chunk->abuf = static_cast<Uint8*>(trimmed);
    }
    return chunk;
}

Sound* sound_at(int handle) {
    if (handle < 0 || handle >= max_sounds || !mixer.sounds[handle].used) return nullptr;
    return &mixer.sounds[handle];
}

}  // namespace

void kit_sound_open() {
    if (mixer.open) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    mixer.audio_subsystem = true;
    // 2048 frames: about 46 ms per mixing round, few enough wake-ups for an
    // idle game while effects still follow the keys closely.
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) return;
    mixer.open = true;
    Mix_QuerySpec(&mixer.freq, &mixer.format, &mixer.device_channels);
    Mix_AllocateChannels(0);
}

void kit_sound_close() {
    if (mixer.open) Mix_HaltChannel(-1);
    for (Sound& s : mixer.sounds) {
        if (s.chunk) Mix_FreeChunk(s.chunk);
        s = Sound{};
    }
    mixer.channels = 0;
    if (mixer.open) {
        Mix_CloseAudio();
        Mix_Quit();
        mixer.open = false;
    }
    if (mixer.audio_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixer.audio_subsystem = false;
}

// `shared_with` is accepted for its place in the call only: every handle
// keeps its own copy of its sound.
int load_sound(const char* path, int buffers, int /*shared_with*/) {
    if (!path) return -1;
    int handle = 0;
    while (handle < max_sounds && mixer.sounds[handle].used) handle++;
    if (handle == max_sounds) return -1;
    if (buffers < 1) buffers = 1;
    if (buffers > max_buffers) buffers = max_buffers;

    SDL_RWops* rw = SDL_RWFromFile(path, "rb");
    if (!rw) return -1;
    unsigned char head[16];
    size_t n = SDL_RWread(rw, head, 1, sizeof head);
    SoundFormat format = sound_data_format(head, n);
    if (format == SoundFormat::Unknown || SDL_RWseek(rw, 0, RW_SEEK_SET) != 0) {
        SDL_RWclose(rw);
        return -1;
    }
    Mix_Chunk* chunk = nullptr;
    if (mixer.open) {
        chunk = format == SoundFormat::Wave ? load_wave(rw) : load_other(rw);
        if (!chunk) return -1;
        if (Mix_AllocateChannels(mixer.channels + buffers) != mixer.channels + buffers) {
            Mix_FreeChunk(chunk);
            return -1;
        }
        // A sound without samples keeps its handle and plays as silence.
        if (chunk->alen == 0) {
            Mix_FreeChunk(chunk);
            chunk = nullptr;
        }
    } else {
        SDL_RWclose(rw);
    }
    mixer.sounds[handle] = Sound{true, chunk, mixer.channels, buffers, 0};
    mixer.channels += buffers;
    return handle;
}

int play_sound(int handle, int mode, int /*from_start*/) {
    Sound* s = sound_at(handle);
    if (!s) return -1;
    if (!s->chunk) return 0;
    int channel = s->first_channel + s->next;
    s->next = (s->next + 1) % s->buffers;
    // A buffer still sounding starts again from the beginning.
    Mix_HaltChannel(channel);
    Mix_PlayChannel(channel, s->chunk, mode == PlayLoop ? -1 : 0);
    return 0;
}

int stop_sound(int handle) {
    Sound* s = sound_at(handle);
    if (!s) return -1;
    if (!s->chunk) return 0;
    for (int i = 0; i < s->buffers; i++) Mix_HaltChannel(s->first_channel + i);
    return 0;
}
