// Sound for the SDL kit: a small mixer on one SDL audio device.
//
// Every sound is decoded whole when it is loaded and kept at its own rate as
// 16-bit mono or stereo; the mixer steps through it at the device's rate
// (interpolating between neighbours when the two differ), so loading needs no
// resampling pass and a 22 kHz mono tune takes a quarter of the memory it
// would at the device's rate. Each handle owns `buffers` voices and plays
// them in turn, so one effect can be heard several times at once.
//
// RIFF WAVE is decoded by SDL itself. Ogg Vorbis and MP3 are decoded by the
// system's libvorbisfile and libmpg123, opened only when such a file is
// loaded. The format is judged by the file's first bytes before anything is
// decoded, so a file of some other kind, or text, is refused.
//
// Without a sound device the game runs on silently: files that look like
// sound still get handles, and playing them does nothing.
//
// Memory stays bounded whatever lies in the game folder: a file above
// max_sound_file_bytes (64 MiB) is refused before anything is decoded, and a
// sound that decodes to more than max_sound_pcm_bytes (64 MiB of samples) is
// refused as soon as its decoding gets there (sound_format.h). A refused
// file gets no handle, as one that cannot be decoded.

#include <SDL.h>

#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "platform/sound_format.h"

void kit_sound_open();
void kit_sound_close();

namespace {

constexpr int max_sounds = 64;
constexpr int max_buffers = 8;

struct Voice {
    bool playing;
    bool loop;
    uint64_t pos;  // in source frames, 32.32 fixed point
};

struct Sound {
    bool used;
    int16_t* samples;  // interleaved; nullptr when silent
    uint32_t frames;
    int channels;  // 1 or 2
    uint64_t step;  // source frames per device frame, 32.32 fixed point
    int buffers;
    int next;  // the voice the next play takes
    Voice voices[max_buffers];
};

struct Mixer {
    bool audio_subsystem = false;
    SDL_AudioDeviceID device = 0;
    int rate = 0;
    Sound sounds[max_sounds] = {};
};

Mixer mixer;

// ---- Mixing (on the audio thread) ------------------------------------------------

int16_t clamp16(int32_t v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Adds `frames` device frames of one voice to acc (stereo pairs).
void mix_voice(const Sound& s, Voice& v, int32_t* acc, int frames) {
    const uint32_t n = s.frames;
    const int ch = s.channels;
    for (int i = 0; i < frames; i++) {
        uint32_t at = static_cast<uint32_t>(v.pos >> 32);
        if (at >= n) {
            if (!v.loop || n == 0) {
                v.playing = false;
                return;
            }
            v.pos %= static_cast<uint64_t>(n) << 32;
            at = static_cast<uint32_t>(v.pos >> 32);
        }
        // The frame after the last one is the first again for a loop.
        const uint32_t after = at + 1 < n ? at + 1 : (v.loop ? 0 : at);
        // 15 bits of the fraction: the product below stays within 32 bits.
        const int32_t frac = static_cast<int32_t>((v.pos >> 17) & 0x7fff);
        const int16_t* a = s.samples + static_cast<size_t>(at) * ch;
        const int16_t* b = s.samples + static_cast<size_t>(after) * ch;
        const int32_t l = a[0] + (((b[0] - a[0]) * frac) >> 15);
        const int32_t r = ch == 1 ? l : a[1] + (((b[1] - a[1]) * frac) >> 15);
        acc[2 * i] += l;
        acc[2 * i + 1] += r;
        v.pos += s.step;
    }
}

void SDLCALL mix(void*, Uint8* stream, int len) {
    constexpr int block = 1024;
    int32_t acc[2 * block];
    auto* out = reinterpret_cast<int16_t*>(stream);
    int frames = len / 4;
    while (frames > 0) {
        const int n = frames < block ? frames : block;
        std::memset(acc, 0, sizeof(int32_t) * 2 * static_cast<size_t>(n));
        for (Sound& s : mixer.sounds) {
            if (!s.used || !s.samples) continue;
            for (int b = 0; b < s.buffers; b++)
                if (s.voices[b].playing) mix_voice(s, s.voices[b], acc, n);
        }
        for (int i = 0; i < 2 * n; i++) out[i] = clamp16(acc[i]);
        out += 2 * n;
        frames -= n;
    }
}

// ---- Decoding ------------------------------------------------------------------------

// Decoded sound: 16-bit samples at `rate`, 1 or 2 channels, SDL_malloc'd.
struct Pcm {
    int16_t* samples = nullptr;
    uint32_t frames = 0;
    int channels = 0;
    int rate = 0;
};

// A growing sample buffer for the streaming decoders, never beyond the
// limit: a sound that would need more fails.
struct PcmBuilder {
    int16_t* data = nullptr;
    size_t used = 0, capacity = 0;  // in samples
    bool failed = false;
};

constexpr size_t max_samples = max_sound_pcm_bytes / sizeof(int16_t);

void append(PcmBuilder& p, const int16_t* from, size_t count, int in_channels) {
    const int out_channels = in_channels == 1 ? 1 : 2;
    const size_t frames = count / static_cast<size_t>(in_channels);
    if (p.failed) return;
    if (p.used + frames * out_channels > max_samples) {
        p.failed = true;
        return;
    }
    if (p.used + frames * out_channels > p.capacity) {
        size_t cap = p.capacity ? p.capacity * 2 : 65536;
        while (cap < p.used + frames * out_channels) cap *= 2;
        if (cap > max_samples) cap = max_samples;
        auto* grown = static_cast<int16_t*>(SDL_realloc(p.data, cap * sizeof(int16_t)));
        if (!grown) {
            p.failed = true;
            return;
        }
        p.data = grown;
        p.capacity = cap;
    }
    // More than two channels: the front left and right are kept. Vorbis puts
    // the centre between them from three channels up, except for quadraphonic
    // sound (front left, front right, rear left, rear right).
    const size_t right = in_channels >= 3 && in_channels != 4 ? 2 : 1;
    for (size_t f = 0; f < frames; f++) {
        const int16_t* frame = from + f * static_cast<size_t>(in_channels);
        p.data[p.used++] = frame[0];
        if (out_channels == 2) p.data[p.used++] = frame[right];
    }
}

bool finish(PcmBuilder& p, int channels, int rate, Pcm* out) {
    if (p.failed || p.used == 0 || rate <= 0 || channels <= 0) {
        SDL_free(p.data);
        return false;
    }
    auto* trimmed = static_cast<int16_t*>(SDL_realloc(p.data, p.used * sizeof(int16_t)));
    out->samples = trimmed ? trimmed : p.data;
    out->channels = channels == 1 ? 1 : 2;
    out->frames = static_cast<uint32_t>(p.used / static_cast<size_t>(out->channels));
    out->rate = rate;
    return true;
}

// SDL takes the length of a WAVE's data chunk from its header and sets that
// much memory aside before reading, however little the file holds: a header
// claiming 4 GiB costs 4 GiB of address space, or fails where there is not
// as much. So SDL reads the file through this view of it, in which the
// length says no more than the bytes the file has after it.
struct WaveView {
    SDL_RWops* file;
    Sint64 length_at;  // where the data chunk's length lies, or -1
    uint8_t length[4];  // what SDL reads there instead
};

uint32_t le32(const uint8_t* p) {
    return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

Sint64 SDLCALL view_size(SDL_RWops* rw) {
    return SDL_RWsize(static_cast<WaveView*>(rw->hidden.unknown.data1)->file);
}

Sint64 SDLCALL view_seek(SDL_RWops* rw, Sint64 offset, int whence) {
    return SDL_RWseek(static_cast<WaveView*>(rw->hidden.unknown.data1)->file, offset, whence);
}

size_t SDLCALL view_read(SDL_RWops* rw, void* to, size_t size, size_t count) {
    const WaveView& v = *static_cast<WaveView*>(rw->hidden.unknown.data1);
    const Sint64 at = SDL_RWtell(v.file);
    if (size == 0 || at < 0) return 0;
    const size_t got = SDL_RWread(v.file, to, size, count);
    auto* bytes = static_cast<uint8_t*>(to);
    for (int i = 0; i < 4 && v.length_at >= 0; i++) {
        const Sint64 k = v.length_at + i - at;
        if (k >= 0 && static_cast<uint64_t>(k) < got * size) bytes[k] = v.length[i];
    }
    return got;
}

size_t SDLCALL view_write(SDL_RWops*, const void*, size_t, size_t) { return 0; }

int SDLCALL view_close(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

// Finds the data chunk (walking at most 64 chunks) and what its length
// should say. The file stays at offset 0.
void find_data_length(WaveView* v) {
    v->length_at = -1;
    const Sint64 size = SDL_RWsize(v->file);
    Sint64 at = 12;
    for (int chunk = 0; chunk < 64 && size >= 0 && at + 8 <= size; chunk++) {
        uint8_t head[8];
        if (SDL_RWseek(v->file, at, RW_SEEK_SET) != at || SDL_RWread(v->file, head, 8, 1) != 1) break;
        const uint32_t length = le32(head + 4);
        if (std::memcmp(head, "data", 4) == 0) {
            const Sint64 there = size - (at + 8);
            if (length > there) {
                v->length_at = at + 4;
                for (int i = 0; i < 4; i++) v->length[i] = static_cast<uint8_t>(there >> (8 * i));
            }
            break;
        }
        at += 8 + static_cast<Sint64>(length) + (length & 1);
    }
    SDL_RWseek(v->file, 0, RW_SEEK_SET);
}

// RIFF WAVE through SDL: PCM of any width, floating point, ADPCM, mu-law.
// Closes rw.
bool decode_wave(SDL_RWops* rw, Pcm* out) {
    WaveView view{rw, -1, {}};
    find_data_length(&view);
    SDL_RWops* through = SDL_AllocRW();
    if (!through) {
        SDL_RWclose(rw);
        return false;
    }
    through->size = view_size;
    through->seek = view_seek;
    through->read = view_read;
    through->write = view_write;
    through->close = view_close;
    through->type = SDL_RWOPS_UNKNOWN;
    through->hidden.unknown.data1 = &view;
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 len = 0;
    const bool loaded = SDL_LoadWAV_RW(through, 1, &spec, &data, &len) != nullptr;
    SDL_RWclose(rw);
    if (!loaded) return false;
    const int channels = spec.channels == 1 ? 1 : 2;
    if (spec.format == AUDIO_S16SYS && spec.channels == channels) {
        out->samples = reinterpret_cast<int16_t*>(data);  // used as it is
    } else {
        // Only the sample format and the channels change here, not the rate.
        SDL_AudioCVT cvt;
        if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS,
                              static_cast<Uint8>(channels), spec.freq) < 0) {
            SDL_FreeWAV(data);
            return false;
        }
        cvt.len = static_cast<int>(len);
        cvt.buf = static_cast<Uint8*>(SDL_malloc(static_cast<size_t>(len) * cvt.len_mult + 4));
        if (!cvt.buf) {
            SDL_FreeWAV(data);
            return false;
        }
        std::memcpy(cvt.buf, data, len);
        SDL_FreeWAV(data);
        if (SDL_ConvertAudio(&cvt) != 0) {
            SDL_free(cvt.buf);
            return false;
        }
        len = static_cast<Uint32>(cvt.len_cvt);
        void* trimmed = SDL_realloc(cvt.buf, len ? len : 4);
        out->samples = static_cast<int16_t*>(trimmed ? trimmed : cvt.buf);
    }
    out->channels = channels;
    out->frames = len / (2u * static_cast<unsigned>(channels));
    out->rate = spec.freq;
    // The header was judged before decoding; this holds whatever it said.
    if (out->rate <= 0 || len > max_sound_pcm_bytes) {
        SDL_free(out->samples);
        out->samples = nullptr;
        return false;
    }
    return true;
}

// libvorbisfile, looked up when the first Ogg file is loaded. The decoder's
// state is kept in an opaque block larger than its OggVorbis_File.
struct VorbisInfoHead {
    int version;
    int channels;
    long rate;
};

struct Vorbis {
    bool tried = false;
    void* lib = nullptr;
    int (*fopen)(const char*, void*) = nullptr;
    VorbisInfoHead* (*info)(void*, int) = nullptr;
    long (*read)(void*, char*, int, int, int, int, int*) = nullptr;
    int (*clear)(void*) = nullptr;
};

Vorbis vorbis;

template <typename F>
bool find(void* lib, const char* name, F* fn) {
    *fn = reinterpret_cast<F>(SDL_LoadFunction(lib, name));
    return *fn != nullptr;
}

bool vorbis_ready() {
    if (!vorbis.tried) {
        vorbis.tried = true;
        vorbis.lib = SDL_LoadObject("libvorbisfile.so.3");
        if (vorbis.lib &&
            !(find(vorbis.lib, "ov_fopen", &vorbis.fopen) && find(vorbis.lib, "ov_info", &vorbis.info) &&
              find(vorbis.lib, "ov_read", &vorbis.read) && find(vorbis.lib, "ov_clear", &vorbis.clear))) {
            SDL_UnloadObject(vorbis.lib);
            vorbis.lib = nullptr;
        }
    }
    return vorbis.lib != nullptr;
}

bool decode_vorbis(const char* path, Pcm* out) {
    if (!vorbis_ready()) return false;
    // The decoder's OggVorbis_File (under 1 KiB on 64-bit systems).
    alignas(16) static unsigned char file[8192];
    if (vorbis.fopen(path, file) != 0) return false;
    const VorbisInfoHead* head = vorbis.info(file, -1);
    const int channels = head ? head->channels : 0;
    const long rate = head ? head->rate : 0;
    PcmBuilder p;
    if (channels > 0 && rate > 0 && rate <= 384000) {
        int16_t buf[4096];
        int holes = 0;
        for (;;) {
            int section = 0;
            long got = vorbis.read(file, reinterpret_cast<char*>(buf), sizeof buf, 0, 2, 1, &section);
            // OV_HOLE: a gap in the data, decoding goes on after it.
            if (got == -3 && ++holes < 1000) continue;
            if (got <= 0) {
                // Damage after some sound keeps what came before it.
                if (got < 0 && p.used == 0) p.failed = true;
                break;
            }
            append(p, buf, static_cast<size_t>(got) / 2, channels);
        }
    }
    vorbis.clear(file);
    return finish(p, channels, static_cast<int>(rate), out);
}

// libmpg123, looked up when the first MP3 file is loaded.
struct Mpg123 {
    bool tried = false;
    void* lib = nullptr;
    int (*init)() = nullptr;
    void* (*create)(const char*, int*) = nullptr;
    int (*param)(void*, int, long, double) = nullptr;
    int (*format_none)(void*) = nullptr;
    int (*format)(void*, long, int, int) = nullptr;
    void (*rates)(const long**, size_t*) = nullptr;
    int (*open)(void*, const char*) = nullptr;
    int (*getformat)(void*, long*, int*, int*) = nullptr;
    int (*read)(void*, void*, size_t, size_t*) = nullptr;
    int (*close)(void*) = nullptr;
    void (*destroy)(void*) = nullptr;
};

Mpg123 mpg;

constexpr int mpg_ok = 0, mpg_done = -12, mpg_new_format = -11;
constexpr int mpg_mono_stereo = 1 | 2, mpg_signed_16 = 0xd0;
// mpg123_param's MPG123_ADD_FLAGS and the flag MPG123_QUIET: a damaged file
// must not fill standard error with the decoder's own notes.
constexpr int mpg_add_flags = 2;
constexpr long mpg_quiet = 0x20;

// mpg123_param2 is the name of today's libraries; older ones have only
// mpg123_param, with the same arguments.
bool find_param(void* lib) {
    return find(lib, "mpg123_param2", &mpg.param) || find(lib, "mpg123_param", &mpg.param);
}

bool mpg_ready() {
    if (!mpg.tried) {
        mpg.tried = true;
        mpg.lib = SDL_LoadObject("libmpg123.so.0");
        if (mpg.lib &&
            !(find(mpg.lib, "mpg123_init", &mpg.init) && find(mpg.lib, "mpg123_new", &mpg.create) &&
              find_param(mpg.lib) &&
              find(mpg.lib, "mpg123_format_none", &mpg.format_none) &&
              find(mpg.lib, "mpg123_format", &mpg.format) && find(mpg.lib, "mpg123_rates", &mpg.rates) &&
              find(mpg.lib, "mpg123_open", &mpg.open) &&
              find(mpg.lib, "mpg123_getformat", &mpg.getformat) &&
              find(mpg.lib, "mpg123_read", &mpg.read) && find(mpg.lib, "mpg123_close", &mpg.close) &&
              find(mpg.lib, "mpg123_delete", &mpg.destroy) && mpg.init() == mpg_ok)) {
            SDL_UnloadObject(mpg.lib);
            mpg.lib = nullptr;
        }
    }
    return mpg.lib != nullptr;
}

bool decode_mp3(const char* path, Pcm* out) {
    if (!mpg_ready()) return false;
    int err = 0;
    void* h = mpg.create(nullptr, &err);
    if (!h) return false;
    if (mpg.param(h, mpg_add_flags, mpg_quiet, 0.0) != mpg_ok) {
        mpg.destroy(h);
        return false;
    }
    // 16-bit output at whatever rate the file has.
    mpg.format_none(h);
    const long* list = nullptr;
    size_t count = 0;
    mpg.rates(&list, &count);
    for (size_t i = 0; i < count; i++) mpg.format(h, list[i], mpg_mono_stereo, mpg_signed_16);
    PcmBuilder p;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg.open(h, path) == mpg_ok) {
        int16_t buf[4608];
        for (;;) {
            size_t done = 0;
            int r = mpg.read(h, buf, sizeof buf, &done);
            if (r == mpg_new_format) {
                long new_rate = 0;
                int new_channels = 0;
                mpg.getformat(h, &new_rate, &new_channels, &encoding);
                // A stream that changes its format part way is cut there.
                if (channels != 0 && (new_rate != rate || new_channels != channels)) break;
                rate = new_rate;
                channels = new_channels;
            }
            if (done > 0 && channels > 0) append(p, buf, done / 2, channels);
            if (r == mpg_done) break;
            if (r != mpg_ok && r != mpg_new_format) {
                // Damage after some sound keeps what came before it.
                if (p.used == 0) p.failed = true;
                break;
            }
        }
        mpg.close(h);
    }
    mpg.destroy(h);
    return finish(p, channels, static_cast<int>(rate), out);
}

Sound* sound_at(int handle) {
    if (handle < 0 || handle >= max_sounds || !mixer.sounds[handle].used) return nullptr;
    return &mixer.sounds[handle];
}

bool any_voice_playing() {
    for (const Sound& s : mixer.sounds)
        for (int b = 0; b < s.buffers; b++)
            if (s.voices[b].playing) return true;
    return false;
}

void alsa_says_nothing(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA prints a screenful of errors while SDL looks for
// a device; the game goes quiet instead. ALSA is already loaded as one of
// SDL's libraries, so this only reaches its error handler.
void quiet_alsa() {
    void* lib = SDL_LoadObject("libasound.so.2");
    if (!lib) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    auto set = reinterpret_cast<SetHandler>(SDL_LoadFunction(lib, "snd_lib_error_set_handler"));
    if (set) set(alsa_says_nothing);
}

}  // namespace

void kit_sound_open() {
    if (mixer.device) return;
    quiet_alsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    mixer.audio_subsystem = true;
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // 2048 frames: about 46 ms per mixing round, few enough wake-ups for an
    // idle game while effects still follow the keys closely.
    want.samples = 2048;
    want.callback = mix;
    mixer.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (mixer.device == 0) return;
    mixer.rate = have.freq;
    // The device starts paused and runs only while something sounds.
}

void kit_sound_close() {
    if (mixer.device) SDL_CloseAudioDevice(mixer.device);
    mixer.device = 0;
    for (Sound& s : mixer.sounds) {
        SDL_free(s.samples);
        s = Sound{};
    }
    if (mixer.audio_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixer.audio_subsystem = false;
    if (vorbis.lib) SDL_UnloadObject(vorbis.lib);
    if (mpg.lib) SDL_UnloadObject(mpg.lib);
    vorbis = Vorbis{};
    mpg = Mpg123{};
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

    // Only a plain file is opened: a FIFO or device in its place must not
    // block the start. Nor is a file above the size limit read through.
    if (loadable_sound_format(path) == SoundFormat::Unknown) return -1;
    SDL_RWops* rw = SDL_RWFromFile(path, "rb");
    if (!rw) return -1;
    unsigned char head[sound_head_bytes];
    size_t n = SDL_RWread(rw, head, 1, sizeof head);
    const Sint64 size = SDL_RWsize(rw);
    SoundFormat format = sound_data_format(head, n);
    if (size < 0 || !sound_size_allowed(format, head, n, static_cast<uint64_t>(size)) ||
        SDL_RWseek(rw, 0, RW_SEEK_SET) != 0) {
        SDL_RWclose(rw);
        return -1;
    }
    Pcm pcm;
    if (mixer.device) {
        bool ok;
        if (format == SoundFormat::Wave) {
            ok = decode_wave(rw, &pcm);  // closes rw
        } else {
            SDL_RWclose(rw);
            ok = format == SoundFormat::OggVorbis ? decode_vorbis(path, &pcm) : decode_mp3(path, &pcm);
        }
        if (!ok) return -1;
        // A sound without samples keeps its handle and plays as silence.
        if (pcm.frames == 0) {
            SDL_free(pcm.samples);
            pcm.samples = nullptr;
        }
    } else {
        SDL_RWclose(rw);
    }

    Sound s{};
    s.used = true;
    s.samples = pcm.samples;
    s.frames = pcm.frames;
    s.channels = pcm.channels;
    s.step = mixer.rate > 0 ? (static_cast<uint64_t>(pcm.rate) << 32) / static_cast<uint64_t>(mixer.rate) : 0;
    s.buffers = buffers;
    if (mixer.device) SDL_LockAudioDevice(mixer.device);
    mixer.sounds[handle] = s;
    if (mixer.device) SDL_UnlockAudioDevice(mixer.device);
    return handle;
}

int play_sound(int handle, int mode, int /*from_start*/) {
    Sound* s = sound_at(handle);
    if (!s) return -1;
    if (!s->samples || !mixer.device) return 0;
    SDL_LockAudioDevice(mixer.device);
    // The next buffer in turn starts from the beginning, even if it is still
    // sounding.
    Voice& v = s->voices[s->next];
    s->next = (s->next + 1) % s->buffers;
    v = Voice{true, mode == PlayLoop, 0};
    SDL_UnlockAudioDevice(mixer.device);
    SDL_PauseAudioDevice(mixer.device, 0);
    return 0;
}

int stop_sound(int handle) {
    Sound* s = sound_at(handle);
    if (!s) return -1;
    if (!s->samples || !mixer.device) return 0;
    SDL_LockAudioDevice(mixer.device);
    for (int b = 0; b < s->buffers; b++) s->voices[b].playing = false;
    const bool silent = !any_voice_playing();
    SDL_UnlockAudioDevice(mixer.device);
    if (silent) SDL_PauseAudioDevice(mixer.device, 1);
    return 0;
}
