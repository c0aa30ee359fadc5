// Sound for the SDL kit: a small mixer on one SDL audio device.
//
// Sounds are kept at their own rate as 16-bit mono or stereo; the mixer
// steps through them at the device's rate (interpolating between
// neighbours when the two differ), so nothing is resampled ahead. Each
// handle owns `buffers` voices and plays them in turn, so one effect can be
// heard several times at once.
//
// Loading a sound only looks at its file (kit_sdl_decode.h): its format, its
// shape and how long it is; a file that cannot be decoded gets no handle.
// Its samples are decoded when it is first played, by one of two rules
// (sound_format.h):
//   - a sound of at most max_resident_pcm_bytes (1 MiB) of samples, as
//     effects and short loops are, is decoded whole on its first play and
//     kept;
//   - a longer one, typically music, is decoded from its file as it plays:
//     each voice playing it holds its own decoder and stream_frames frames
//     decoded ahead, refilled by the mixer. So any track plays, however
//     long, and the memory the sounds take is bounded whatever lies in the
//     game folder: 1 MiB a sound kept decoded, and for each voice playing a
//     long sound its decoder with what it decoded last (0.1 to 0.2 MiB)
//     and 16 KiB of frames.
//
// The device is open only while something sounds, or has sounded in the
// last idle_close_ms: SDL's audio thread wakes for every buffer even while
// the device is paused, and a sound server keeps its output running for an
// open stream, so an idle game closes the device altogether. The mixer
// notices the silence and tells the main thread with an SDL event, on which
// kit_sound_event pauses the device and leaves closing it (which takes SDL
// two buffers' time) to a short-lived thread; the next play_sound opens it
// again. Looping music keeps it open. Its 4096-frame buffers (93 ms at
// 44.1 kHz) let a sound server such as PulseAudio run its output at a
// relaxed latency (26 ms); a sound starts with the next buffer the mixer
// fills.
//
// Without a sound device the game runs on silently: files that can be
// decoded still get handles, and playing them does nothing.

#include <SDL.h>

#include <cstdint>
#include <cstring>

#include "platform/sdl/kit_sdl_decode.h"
#include "platform/platform.h"
#include "platform/sound_format.h"

// Opens the sound at the player's volumes in per cent (KitSettings).
void kit_sound_open(int music_volume, int effects_volume);
void kit_sound_close();
void kit_sound_event(uint32_t type);

namespace {

constexpr int max_sounds = 64;
constexpr int max_buffers = 8;
// Frames of one mixing round.
constexpr int device_frames = 4096;
// Frames a voice playing a long sound holds decoded ahead.
constexpr uint32_t stream_frames = 4096;
// How long the device stays open after the last sound has ended.
constexpr int idle_close_ms = 1000;
// How long after a device failed to open the next play tries again.
constexpr uint64_t reopen_delay_ms = 5000;

// A long sound being decoded as it plays, for one voice.
struct Stream {
    Decoder* decoder;
    int channels;
    int rate;
    uint32_t have;  // frames held
    bool ended;  // nothing more to come
    bool fresh;  // nothing decoded since the last rewind
    int16_t frames[stream_frames * 2];
};

struct Voice {
    bool playing;
    bool loop;
    // In source frames, 32.32 fixed point: from the sound's first frame, or
    // for a stream from the first frame it holds.
    uint64_t pos;
    Stream* stream;  // for a long sound; nullptr otherwise
};

struct Sound {
    bool used;
    char* path;
    bool streamed;  // decoded as it plays
    bool decoded;  // a kept sound's samples were decoded (or found missing)
    int16_t* samples;  // interleaved; nullptr when silent or not yet decoded
    uint32_t frames;
    int channels;  // 1 or 2
    int rate;
    int buffers;
    int next;  // the voice the next play takes
    Voice voices[max_buffers];
};

struct Mixer {
    bool audio_subsystem = false;
    SDL_AudioDeviceID device = 0;
    int rate = 0;
    uint32_t idle_event = 0;  // the event type the mixer sends when all is quiet; 0 for none
    // The audio thread's count of silent frames since the last sound, and
    // whether it has told the main thread (both under the device's lock).
    uint64_t silent_frames = 0;
    bool idle_told = false;
    uint64_t retry_at_ms = 0;
    SDL_Thread* closer = nullptr;  // closing the last device
    // The player's volumes in per cent (platform/settings.h). Music is what
    // plays in a loop, effects what plays once: the game plays its music,
    // and only its music, with PlayLoop.
    int music_volume = 100;
    int effects_volume = 100;
    Sound sounds[max_sounds] = {};
};

Mixer mixer;

// ---- Mixing (on the audio thread) ------------------------------------------------

int16_t clamp16(int32_t v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Source frames per device frame, 32.32 fixed point.
uint64_t step_for(int rate) {
    return mixer.rate > 0 ? (static_cast<uint64_t>(rate) << 32) / static_cast<uint64_t>(mixer.rate) : 0;
}

// Adds the interpolation between frames a and b to one device frame.
void add_frame(const int16_t* a, const int16_t* b, int ch, uint64_t pos, int32_t* acc) {
    // 15 bits of the fraction: the product below stays within 32 bits.
    const int32_t frac = static_cast<int32_t>((pos >> 17) & 0x7fff);
    const int32_t l = a[0] + (((b[0] - a[0]) * frac) >> 15);
    const int32_t r = ch == 1 ? l : a[1] + (((b[1] - a[1]) * frac) >> 15);
    acc[0] += l;
    acc[1] += r;
}

// Adds `frames` device frames of a voice of a kept sound to acc (stereo
// pairs).
void mix_kept(const Sound& s, Voice& v, int32_t* acc, int frames) {
    const uint32_t n = s.frames;
    const int ch = s.channels;
    const uint64_t step = step_for(s.rate);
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
        add_frame(s.samples + static_cast<size_t>(at) * ch, s.samples + static_cast<size_t>(after) * ch, ch, v.pos,
                  acc + 2 * i);
        v.pos += step;
    }
}

// Decodes frames after those the stream holds until it is full. At the
// end of the sound a loop goes on from its first frame; a sound that gives
// nothing after a rewind has ended.
void stream_fill(Stream& st, bool loop) {
    for (int rewinds = 0; st.have < stream_frames && !st.ended;) {
        const uint32_t got = decoder_read(st.decoder, st.frames + static_cast<size_t>(st.have) * st.channels,
                                          stream_frames - st.have);
        st.have += got;
        if (got > 0) {
            st.fresh = false;
            continue;
        }
        if (!loop || st.fresh) {
            st.ended = true;
        } else if (rewinds < 8) {
            rewinds++;
            st.ended = !decoder_rewind(st.decoder);
            st.fresh = true;
            continue;
        }
        break;  // a very short loop: the mixer comes back for more
    }
}

// Drops the frames before the voice's position and decodes more after them.
void stream_advance(Stream& st, Voice& v) {
    uint32_t at = static_cast<uint32_t>(v.pos >> 32);
    const uint32_t drop = at < st.have ? at : st.have;
    std::memmove(st.frames, st.frames + static_cast<size_t>(drop) * st.channels,
                 sizeof(int16_t) * static_cast<size_t>(st.have - drop) * st.channels);
    st.have -= drop;
    v.pos -= static_cast<uint64_t>(drop) << 32;
    stream_fill(st, v.loop);
}

// The same for a voice of a long sound, refilling its frames as it goes.
void mix_stream(Voice& v, int32_t* acc, int frames) {
    Stream& st = *v.stream;
    const int ch = st.channels;
    const uint64_t step = step_for(st.rate);
    for (int i = 0; i < frames; i++) {
        uint32_t at = static_cast<uint32_t>(v.pos >> 32);
        // Interpolating needs the frame after this one too.
        for (int tries = 0; at + 1 >= st.have && !st.ended && tries < 4; tries++) {
            stream_advance(st, v);
            at = static_cast<uint32_t>(v.pos >> 32);
        }
        if (at >= st.have) {
            v.playing = false;
            return;
        }
        const uint32_t after = at + 1 < st.have ? at + 1 : at;
        add_frame(st.frames + static_cast<size_t>(at) * ch, st.frames + static_cast<size_t>(after) * ch, ch,
                  v.pos, acc + 2 * i);
        v.pos += step;
    }
}

// A sum of samples at a volume in per cent.
int32_t at_volume(int32_t sum, int volume) {
    return volume >= 100 ? sum : static_cast<int32_t>(static_cast<int64_t>(sum) * volume / 100);
}

void SDLCALL mix(void*, Uint8* stream, int len) {
    constexpr int block = 1024;
    int32_t music[2 * block], effects[2 * block];
    auto* out = reinterpret_cast<int16_t*>(stream);
    const int total = len / 4;
    bool sounding = false;
    for (int frames = total; frames > 0;) {
        const int n = frames < block ? frames : block;
        std::memset(music, 0, sizeof(int32_t) * 2 * static_cast<size_t>(n));
        std::memset(effects, 0, sizeof(int32_t) * 2 * static_cast<size_t>(n));
        sounding = false;
        for (Sound& s : mixer.sounds) {
            if (!s.used) continue;
            for (int b = 0; b < s.buffers; b++) {
                Voice& v = s.voices[b];
                if (!v.playing) continue;
                int32_t* acc = v.loop ? music : effects;
                if (v.stream) mix_stream(v, acc, n);
                else if (s.samples) mix_kept(s, v, acc, n);
                else v.playing = false;
                sounding = sounding || v.playing;
            }
        }
        for (int i = 0; i < 2 * n; i++)
            out[i] = clamp16(at_volume(music[i], mixer.music_volume) + at_volume(effects[i], mixer.effects_volume));
        out += 2 * n;
        frames -= n;
    }
    // Once nothing has sounded for a while the main thread is told, and
    // closes the device.
    mixer.silent_frames = sounding ? 0 : mixer.silent_frames + static_cast<uint64_t>(total);
    if (!sounding && !mixer.idle_told && mixer.idle_event != 0 &&
        mixer.silent_frames * 1000 >= static_cast<uint64_t>(mixer.rate) * idle_close_ms) {
        SDL_Event e{};
        e.type = mixer.idle_event;
        mixer.idle_told = SDL_PushEvent(&e) == 1;
    }
}

// ---- The device and the voices (on the main thread) ----------------------------------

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

void stream_close(Stream*& st) {
    if (!st) return;
    decoder_close(st->decoder);
    SDL_free(st);
    st = nullptr;
}

// A stream of the sound at `path` with its first frames decoded; nullptr
// when the file can no longer be decoded.
Stream* stream_open(const char* path) {
    Decoder* d = decoder_open(path);
    if (!d) return nullptr;
    auto* st = static_cast<Stream*>(SDL_calloc(1, sizeof(Stream)));
    if (!st) {
        decoder_close(d);
        return nullptr;
    }
    const SoundProbe p = decoder_probe(d);
    st->decoder = d;
    st->channels = p.channels;
    st->rate = p.rate;
    st->fresh = true;
    return st;
}

// Starts the stream again from the sound's first frame, with its first
// frames decoded ahead of the mixer.
bool stream_restart(Stream*& st, const char* path, bool loop) {
    if (st && !decoder_rewind(st->decoder)) stream_close(st);
    if (!st) st = stream_open(path);
    if (!st) return false;
    st->have = 0;
    st->ended = false;
    st->fresh = true;
    stream_fill(*st, loop);
    return true;
}

// Sets a voice going (or stopped) under the device's lock: the mixer then
// sees the whole change at once.
void set_voice(Voice& v, bool playing, bool loop) {
    if (mixer.device) SDL_LockAudioDevice(mixer.device);
    v.playing = playing;
    v.loop = loop;
    v.pos = 0;
    if (mixer.device) SDL_UnlockAudioDevice(mixer.device);
}

// SDL closes a device by letting its thread play out two more buffers and
// waiting for it: about 190 ms here. The main thread leaves that to a
// thread of its own, which waits only for a sound started meanwhile.
int SDLCALL close_in_background(void* device) {
    SDL_CloseAudioDevice(static_cast<SDL_AudioDeviceID>(reinterpret_cast<uintptr_t>(device)));
    return 0;
}

void finish_closing() {
    if (mixer.closer) SDL_WaitThread(mixer.closer, nullptr);
    mixer.closer = nullptr;
}

bool open_device() {
    if (mixer.device) return true;
    if (!mixer.audio_subsystem || SDL_GetTicks64() < mixer.retry_at_ms) return false;
    // Some drivers have only the one device.
    finish_closing();
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = device_frames;
    want.callback = mix;
    mixer.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (mixer.device == 0) {
        mixer.retry_at_ms = SDL_GetTicks64() + reopen_delay_ms;
        return false;
    }
    mixer.rate = have.freq;
    mixer.silent_frames = 0;
    mixer.idle_told = false;
    // Paused until the first voice is set going.
    return true;
}

// Stops every voice and closes the device; `wait` for it, or let it close
// in the background.
void close_device(bool wait) {
    const SDL_AudioDeviceID device = mixer.device;
    mixer.device = 0;
    // Paused, the device no longer calls the mixer.
    if (device) SDL_PauseAudioDevice(device, 1);
    for (Sound& s : mixer.sounds)
        for (Voice& v : s.voices) {
            v.playing = false;
            stream_close(v.stream);
        }
    finish_closing();
    if (!device) return;
    if (!wait) {
        mixer.closer = SDL_CreateThread(close_in_background, "SDLAudioClose",
                                        reinterpret_cast<void*>(static_cast<uintptr_t>(device)));
        if (mixer.closer) return;
    }
    SDL_CloseAudioDevice(device);
}

// Decodes a short sound whole, the first time it is played. One that turns
// out longer than the rule allows is played as it decodes instead.
void decode_kept(Sound& s) {
    s.decoded = true;
    Decoder* d = decoder_open(s.path);
    if (!d) return;
    const SoundProbe p = decoder_probe(d);
    const size_t most = static_cast<size_t>(max_resident_pcm_bytes / sizeof(int16_t));
    size_t capacity = 65536, used = 0;
    auto* samples = static_cast<int16_t*>(SDL_malloc(capacity * sizeof(int16_t)));
    while (samples) {
        if (used == capacity) {
            int16_t more[2];
            if (capacity >= most && decoder_read(d, more, 1) == 0) break;
            if (capacity >= most) {
                // Longer than its file said.
                SDL_free(samples);
                samples = nullptr;
                s.streamed = true;
                break;
            }
            capacity = capacity * 2 < most ? capacity * 2 : most;
            auto* grown = static_cast<int16_t*>(SDL_realloc(samples, capacity * sizeof(int16_t)));
            if (!grown) {
                SDL_free(samples);
                samples = nullptr;
                break;
            }
            samples = grown;
        }
        const uint32_t room = static_cast<uint32_t>((capacity - used) / static_cast<size_t>(p.channels));
        const uint32_t got = decoder_read(d, samples + used, room);
        used += static_cast<size_t>(got) * static_cast<size_t>(p.channels);
        if (got < room) break;
    }
    decoder_close(d);
    if (!samples) return;
    // A sound without samples keeps its handle and plays as silence.
    if (used == 0) {
        SDL_free(samples);
        return;
    }
    auto* trimmed = static_cast<int16_t*>(SDL_realloc(samples, used * sizeof(int16_t)));
    if (mixer.device) SDL_LockAudioDevice(mixer.device);
    s.samples = trimmed ? trimmed : samples;
    s.frames = static_cast<uint32_t>(used / static_cast<size_t>(p.channels));
    s.channels = p.channels;
    s.rate = p.rate;
    if (mixer.device) SDL_UnlockAudioDevice(mixer.device);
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

void kit_sound_open(int music_volume, int effects_volume) {
    if (mixer.audio_subsystem) return;
    quiet_alsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    mixer.audio_subsystem = true;
    mixer.retry_at_ms = 0;
    mixer.music_volume = music_volume;
    mixer.effects_volume = effects_volume;
    const Uint32 type = SDL_RegisterEvents(1);
    mixer.idle_event = type == static_cast<Uint32>(-1) ? 0 : type;
    // The device opens with the first sound played.
}

void kit_sound_event(uint32_t type) {
    if (type == 0 || type != mixer.idle_event || !mixer.device) return;
    SDL_LockAudioDevice(mixer.device);
    const bool sounding = any_voice_playing();
    mixer.idle_told = false;
    SDL_UnlockAudioDevice(mixer.device);
    if (!sounding) close_device(false);
}

void kit_sound_close() {
    close_device(true);
    for (Sound& s : mixer.sounds) {
        SDL_free(s.samples);
        SDL_free(s.path);
        s = Sound{};
    }
    if (mixer.audio_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixer.audio_subsystem = false;
    mixer.idle_event = 0;
    decoders_unload();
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

    // Only the file's head is read here: whether it can be decoded, and how
    // long it is.
    Decoder* d = decoder_open(path);
    if (!d) return -1;
    const SoundProbe p = decoder_probe(d);
    decoder_close(d);
    char* copy = SDL_strdup(path);
    if (!copy) return -1;
    Sound s{};
    s.used = true;
    s.path = copy;
    s.streamed = !sound_kept_decoded(p.decoded_bytes);
    s.buffers = buffers;
    if (mixer.device) SDL_LockAudioDevice(mixer.device);
    mixer.sounds[handle] = s;
    if (mixer.device) SDL_UnlockAudioDevice(mixer.device);
    return handle;
}

int play_sound(int handle, int mode, int /*from_start*/) {
    Sound* s = sound_at(handle);
    if (!s) return -1;
    if (!mixer.audio_subsystem) return 0;
    if (!s->streamed && !s->decoded) decode_kept(*s);
    if (!s->streamed && !s->samples) return 0;
    // The next buffer in turn starts from the beginning, even if it is still
    // sounding: the mixer lets go of it first.
    Voice& v = s->voices[s->next];
    s->next = (s->next + 1) % s->buffers;
    const bool loop = mode == PlayLoop;
    set_voice(v, false, loop);
    if (s->streamed && !stream_restart(v.stream, s->path, loop)) return 0;
    if (!open_device()) {
        stream_close(v.stream);
        return 0;
    }
    set_voice(v, true, loop);
    SDL_PauseAudioDevice(mixer.device, 0);
    return 0;
}

int stop_sound(int handle) {
    Sound* s = sound_at(handle);
    if (!s) return -1;
    if (mixer.device) SDL_LockAudioDevice(mixer.device);
    for (int b = 0; b < s->buffers; b++) s->voices[b].playing = false;
    if (mixer.device) SDL_UnlockAudioDevice(mixer.device);
    for (int b = 0; b < s->buffers; b++) stream_close(s->voices[b].stream);
    return 0;
}
