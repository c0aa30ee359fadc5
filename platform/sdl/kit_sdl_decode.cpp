// Sound decoders for the SDL kit (kit_sdl_decode.h).

#include "platform/sdl/kit_sdl_decode.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/sound_format.h"

namespace {

// One run of WAVE samples handed to SDL at a time: a whole number of blocks,
// about this many bytes.
constexpr uint32_t wave_piece_bytes = 32768;
// The most of a format chunk copied into that small WAVE: enough for every
// codec SDL knows (MS ADPCM's coefficient table is the longest).
constexpr uint32_t max_fmt_copy = 1024;
// Frames decoded by libvorbisfile or libmpg123 before they are mixed down.
constexpr size_t scratch_samples = 8192;

// What libvorbisfile may read for one call: a page is at most 64 KiB, so
// this is plenty for a sound file and cuts short a search for the next page
// through a long stretch of damage (or a huge file of zeros), which would
// otherwise read the rest of the file there and then.
constexpr uint64_t vorbis_read_budget = uint64_t{1} << 20;
// Opening and rewinding look for the last page and bisect: a few pages.
constexpr uint64_t vorbis_seek_budget = uint64_t{4} << 20;

struct VorbisInfoHead {
    int version;
    int channels;
    long rate;
};

// libvorbisfile's ov_callbacks.
struct OvCallbacks {
    size_t (*read)(void* to, size_t size, size_t count, void* source);
    int (*seek)(void* source, int64_t offset, int whence);
    int (*close)(void* source);
    long (*tell)(void* source);
};

// libvorbisfile, looked up when the first Ogg file is met.
struct Vorbis {
    bool tried = false;
    void* lib = nullptr;
    int (*open_callbacks)(void*, void*, const char*, long, OvCallbacks) = nullptr;
    VorbisInfoHead* (*info)(void*, int) = nullptr;
    long (*read)(void*, char*, int, int, int, int, int*) = nullptr;
    int64_t (*pcm_total)(void*, int) = nullptr;
    int (*pcm_seek)(void*, int64_t) = nullptr;
    int (*clear)(void*) = nullptr;
};

Vorbis vorbis;

// libmpg123, looked up when the first MP3 file is met. Its off_t is the
// platform's long.
struct Mpg123 {
    bool tried = false;
    void* lib = nullptr;
    int (*init)() = nullptr;
    void* (*create)(const char*, int*) = nullptr;
    int (*param)(void*, int, long, double) = nullptr;
    int (*format_none)(void*) = nullptr;
    int (*format)(void*, long, int, int) = nullptr;
    void (*rates)(const long**, size_t*) = nullptr;
    int (*open_fd)(void*, int) = nullptr;
    int (*getformat)(void*, long*, int*, int*) = nullptr;
    int (*read)(void*, void*, size_t, size_t*) = nullptr;
    long (*length)(void*) = nullptr;
    long (*seek)(void*, long, int) = nullptr;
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
            !(find(vorbis.lib, "ov_open_callbacks", &vorbis.open_callbacks) &&
              find(vorbis.lib, "ov_info", &vorbis.info) && find(vorbis.lib, "ov_read", &vorbis.read) &&
              find(vorbis.lib, "ov_pcm_total", &vorbis.pcm_total) &&
              find(vorbis.lib, "ov_pcm_seek", &vorbis.pcm_seek) && find(vorbis.lib, "ov_clear", &vorbis.clear))) {
            SDL_UnloadObject(vorbis.lib);
            vorbis.lib = nullptr;
        }
    }
    return vorbis.lib != nullptr;
}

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
              find_param(mpg.lib) && find(mpg.lib, "mpg123_format_none", &mpg.format_none) &&
              find(mpg.lib, "mpg123_format", &mpg.format) && find(mpg.lib, "mpg123_rates", &mpg.rates) &&
              find(mpg.lib, "mpg123_open_fd", &mpg.open_fd) &&
              find(mpg.lib, "mpg123_getformat", &mpg.getformat) && find(mpg.lib, "mpg123_read", &mpg.read) &&
              find(mpg.lib, "mpg123_length", &mpg.length) && find(mpg.lib, "mpg123_seek", &mpg.seek) &&
              find(mpg.lib, "mpg123_close", &mpg.close) && find(mpg.lib, "mpg123_delete", &mpg.destroy) &&
              mpg.init() == mpg_ok)) {
            SDL_UnloadObject(mpg.lib);
            mpg.lib = nullptr;
        }
    }
    return mpg.lib != nullptr;
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

struct Decoder {
    SoundFormat format;
    SoundProbe probe;
    int fd;  // the file, opened once
    std::FILE* file;  // over fd, for WAVE and Ogg
    uint64_t file_size;
    // WAVE: the small WAVE handed to SDL (header, then one run of blocks)
    // and the frames SDL made of the last run.
    WaveLayout layout;
    uint64_t data_read;  // bytes of the data chunk read so far
    uint8_t* raw;
    uint32_t raw_header;
    uint32_t piece_bytes;
    int16_t* piece;
    uint32_t piece_frames, piece_pos;
    // Ogg Vorbis: the decoder's OggVorbis_File (under 1 KiB on 64-bit
    // systems), what it may still read, and the link being played.
    void* vorbis_file;
    uint64_t budget;
    int in_channels;
    long in_rate;
    int section;
    // MP3
    void* mpg_handle;
    int16_t scratch[scratch_samples];
};

namespace {

bool read_at(void* source, uint64_t at, unsigned char* to, unsigned n) {
    auto* d = static_cast<Decoder*>(source);
    if (at > d->file_size || n > d->file_size - at || at > static_cast<uint64_t>(INT64_MAX)) return false;
    return pread(d->fd, to, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

// ---- WAVE ------------------------------------------------------------------------------

// The next run of blocks through SDL into d->piece; false at the end of the
// samples or where SDL cannot decode them.
bool wave_next_piece(Decoder* d) {
    SDL_free(d->piece);
    d->piece = nullptr;
    d->piece_frames = d->piece_pos = 0;
    const WaveLayout& w = d->layout;
    if (d->data_read >= w.data_bytes) return false;
    const uint64_t left = w.data_bytes - d->data_read;
    const uint32_t n = left < d->piece_bytes ? static_cast<uint32_t>(left) : d->piece_bytes;
    if (!read_at(d, w.data_at + d->data_read, d->raw + d->raw_header, n)) return false;
    d->data_read += n;
    put32(d->raw + 4, d->raw_header - 8 + n);
    put32(d->raw + d->raw_header - 4, n);
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(d->raw, static_cast<int>(d->raw_header + n)), 1, &spec, &data, &len))
        return false;
    const int channels = d->probe.channels;
    if (spec.freq != static_cast<int>(w.rate) || (spec.channels == 1) != (channels == 1)) {
        SDL_FreeWAV(data);
        return false;
    }
    if (spec.format == AUDIO_S16SYS && spec.channels == channels) {
        d->piece = reinterpret_cast<int16_t*>(data);  // used as it is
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
        d->piece = reinterpret_cast<int16_t*>(cvt.buf);
        len = static_cast<Uint32>(cvt.len_cvt);
    }
    d->piece_frames = len / (2u * static_cast<unsigned>(channels));
    return true;
}

bool wave_open(Decoder* d) {
    WaveLayout& w = d->layout;
    if (!wave_layout(read_at, d, d->file_size, &w)) return false;
    const uint32_t fmt_copy = w.fmt_bytes < max_fmt_copy ? w.fmt_bytes : max_fmt_copy;
    d->raw_header = 12 + 8 + fmt_copy + (fmt_copy & 1) + 8;
    const uint32_t blocks = w.block_align < wave_piece_bytes ? wave_piece_bytes / w.block_align : 1;
    d->piece_bytes = blocks * w.block_align;
    d->raw = static_cast<uint8_t*>(SDL_calloc(1, d->raw_header + d->piece_bytes));
    if (!d->raw) return false;
    std::memcpy(d->raw, "RIFF\0\0\0\0WAVEfmt ", 16);
    put32(d->raw + 16, fmt_copy);
    if (!read_at(d, w.fmt_at, d->raw + 20, fmt_copy)) return false;
    std::memcpy(d->raw + d->raw_header - 8, "data", 4);
    d->probe.channels = w.channels == 1 ? 1 : 2;
    d->probe.rate = static_cast<int>(w.rate);
    d->probe.decoded_bytes = wave_decoded_bytes(w);
    // A file without samples plays as silence; otherwise its first run
    // must decode.
    if (w.data_bytes == 0) return true;
    return wave_next_piece(d) && d->piece_frames > 0;
}

uint32_t wave_read(Decoder* d, int16_t* out, uint32_t frames) {
    // A run that decodes to nothing (a last, incomplete block) ends it.
    if (d->piece_pos >= d->piece_frames && !wave_next_piece(d)) return 0;
    const uint32_t ch = static_cast<uint32_t>(d->probe.channels);
    uint32_t n = d->piece_frames - d->piece_pos;
    if (n > frames) n = frames;
    std::memcpy(out, d->piece + static_cast<size_t>(d->piece_pos) * ch, static_cast<size_t>(n) * ch * 2);
    d->piece_pos += n;
    return n;
}

bool wave_rewind(Decoder* d) {
    d->data_read = 0;
    return d->layout.data_bytes == 0 || wave_next_piece(d);
}

// ---- Ogg Vorbis --------------------------------------------------------------------------

size_t ogg_read(void* to, size_t size, size_t count, void* source) {
    auto* d = static_cast<Decoder*>(source);
    if (size == 0 || count == 0) return 0;
    size_t want = count <= SIZE_MAX / size ? size * count : SIZE_MAX;
    if (want > d->budget) want = static_cast<size_t>(d->budget) / size * size;
    const size_t got = std::fread(to, 1, want, d->file);
    d->budget -= got;
    return got / size;
}

int ogg_seek(void* source, int64_t offset, int whence) {
    return fseeko(static_cast<Decoder*>(source)->file, static_cast<off_t>(offset), whence);
}

long ogg_tell(void* source) { return static_cast<long>(ftello(static_cast<Decoder*>(source)->file)); }

bool vorbis_open(Decoder* d) {
    if (!vorbis_ready()) return false;
    // The decoder's own OggVorbis_File, in a block larger than it is.
    d->vorbis_file = SDL_calloc(1, 8192);
    if (!d->vorbis_file) return false;
    d->budget = vorbis_seek_budget;
    // The file stays the kit's: the decoder is given no way to close it.
    const OvCallbacks callbacks{ogg_read, ogg_seek, nullptr, ogg_tell};
    if (vorbis.open_callbacks(d, d->vorbis_file, nullptr, 0, callbacks) != 0) {
        SDL_free(d->vorbis_file);  // a failed open has released what it took
        d->vorbis_file = nullptr;
        return false;
    }
    const VorbisInfoHead* head = vorbis.info(d->vorbis_file, -1);
    if (!head || head->channels <= 0 || head->rate <= 0 || head->rate > 384000) return false;
    d->in_channels = head->channels;
    d->in_rate = head->rate;
    d->probe.channels = head->channels == 1 ? 1 : 2;
    d->probe.rate = static_cast<int>(head->rate);
    const int64_t total = vorbis.pcm_total(d->vorbis_file, -1);
    d->probe.decoded_bytes = total >= 0 ? static_cast<uint64_t>(total) * 2 * static_cast<uint64_t>(d->probe.channels)
                                        : UINT64_MAX;
    return true;
}

uint32_t vorbis_read(Decoder* d, int16_t* out, uint32_t frames) {
    const int in = d->in_channels;
    uint32_t most = static_cast<uint32_t>(scratch_samples / static_cast<size_t>(in));
    if (most > frames) most = frames;
    if (most == 0) return 0;
    // OV_HOLE: a gap in the data, decoding goes on after it.
    for (int holes = 0; holes < 64; holes++) {
        int section = 0;
        d->budget = vorbis_read_budget;
        const long got = vorbis.read(d->vorbis_file, reinterpret_cast<char*>(d->scratch),
                                     static_cast<int>(most * static_cast<uint32_t>(in) * 2),
                                     SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section);
        if (got == -3) continue;
        if (got <= 0) return 0;
        if (section != d->section) {
            // A chained stream whose next part has another shape ends here.
            const VorbisInfoHead* head = vorbis.info(d->vorbis_file, section);
            if (!head || head->channels != in || head->rate != d->in_rate) return 0;
            d->section = section;
        }
        // More than two channels: the front left and right are kept. Vorbis
        // puts the centre between them from three channels up, except for
        // quadraphonic sound (front left, front right, rear left, rear right).
        const uint32_t n = static_cast<uint32_t>(got / (2 * in));
        const int right = in >= 3 && in != 4 ? 2 : 1;
        for (uint32_t f = 0; f < n; f++) {
            const int16_t* frame = d->scratch + static_cast<size_t>(f) * static_cast<size_t>(in);
            if (in == 1) {
                out[f] = frame[0];
            } else {
                out[2 * f] = frame[0];
                out[2 * f + 1] = frame[right];
            }
        }
        return n;
    }
    return 0;
}

bool vorbis_rewind(Decoder* d) {
    d->budget = vorbis_seek_budget;
    return vorbis.pcm_seek(d->vorbis_file, 0) == 0;
}

// ---- MP3 ---------------------------------------------------------------------------------

bool mp3_open(Decoder* d) {
    if (!mpg_ready()) return false;
    int err = 0;
    d->mpg_handle = mpg.create(nullptr, &err);
    void* h = d->mpg_handle;
    if (!h || mpg.param(h, mpg_add_flags, mpg_quiet, 0.0) != mpg_ok) return false;
    // 16-bit output at whatever rate the file has.
    mpg.format_none(h);
    const long* list = nullptr;
    size_t count = 0;
    mpg.rates(&list, &count);
    for (size_t i = 0; i < count; i++) mpg.format(h, list[i], mpg_mono_stereo, mpg_signed_16);
    if (mpg.open_fd(h, d->fd) != mpg_ok) return false;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg.getformat(h, &rate, &channels, &encoding) != mpg_ok || rate <= 0 || channels < 1 || channels > 2)
        return false;
    d->in_channels = channels;
    d->in_rate = rate;
    d->probe.channels = channels;
    d->probe.rate = static_cast<int>(rate);
    // Exact with a Xing or Info header, otherwise judged from the size of
    // the file and its first frame.
    const long samples = mpg.length(h);
    d->probe.decoded_bytes = samples >= 0 ? static_cast<uint64_t>(samples) * 2 * static_cast<uint64_t>(channels)
                                          : UINT64_MAX;
    return true;
}

uint32_t mp3_read(Decoder* d, int16_t* out, uint32_t frames) {
    const size_t frame_bytes = 2 * static_cast<size_t>(d->in_channels);
    for (int tries = 0; tries < 8; tries++) {
        size_t done = 0;
        const int r = mpg.read(d->mpg_handle, out, frames * frame_bytes, &done);
        if (r == mpg_new_format) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg.getformat(d->mpg_handle, &rate, &channels, &encoding);
            // A stream that changes its format part way is cut there.
            if (rate != d->in_rate || channels != d->in_channels) return 0;
        }
        if (done > 0) return static_cast<uint32_t>(done / frame_bytes);
        // Damage ends the sound; what came before it is kept.
        if (r != mpg_ok && r != mpg_new_format) return 0;
    }
    return 0;
}

bool mp3_rewind(Decoder* d) { return mpg.seek(d->mpg_handle, 0, SEEK_SET) >= 0; }

}  // namespace

// ---- The decoder ---------------------------------------------------------------------------

Decoder* decoder_open(const char* path) {
    if (!path) return nullptr;
    // Only a plain file is read: a FIFO or device in its place must not
    // block, which the open itself would do.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    unsigned char head[sound_head_bytes];
    const ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? pread(fd, head, sizeof head, 0) : -1;
    const SoundFormat format = n > 0 ? sound_data_format(head, static_cast<unsigned long>(n)) : SoundFormat::Unknown;
    auto* d = format != SoundFormat::Unknown ? static_cast<Decoder*>(SDL_calloc(1, sizeof(Decoder))) : nullptr;
    if (!d) {
        close(fd);
        return nullptr;
    }
    d->format = format;
    d->fd = fd;
    d->file_size = static_cast<uint64_t>(st.st_size);
    if (format != SoundFormat::Mp3) d->file = fdopen(fd, "rb");
    bool ok = false;
    if (format == SoundFormat::Wave) ok = wave_open(d);
    else if (format == SoundFormat::OggVorbis) ok = d->file && vorbis_open(d);
    else ok = mp3_open(d);
    if (!ok) {
        decoder_close(d);
        return nullptr;
    }
    return d;
}

SoundProbe decoder_probe(const Decoder* d) { return d->probe; }

uint32_t decoder_read(Decoder* d, int16_t* out, uint32_t frames) {
    uint32_t done = 0;
    while (done < frames) {
        int16_t* to = out + static_cast<size_t>(done) * static_cast<size_t>(d->probe.channels);
        uint32_t got = 0;
        if (d->format == SoundFormat::Wave) got = wave_read(d, to, frames - done);
        else if (d->format == SoundFormat::OggVorbis) got = vorbis_read(d, to, frames - done);
        else got = mp3_read(d, to, frames - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

bool decoder_rewind(Decoder* d) {
    if (d->format == SoundFormat::Wave) return wave_rewind(d);
    if (d->format == SoundFormat::OggVorbis) return vorbis_rewind(d);
    return mp3_rewind(d);
}

void decoder_close(Decoder* d) {
    if (!d) return;
    SDL_free(d->piece);
    SDL_free(d->raw);
    if (d->vorbis_file) {
        vorbis.clear(d->vorbis_file);
        SDL_free(d->vorbis_file);
    }
    if (d->mpg_handle) {
        mpg.close(d->mpg_handle);
        mpg.destroy(d->mpg_handle);
    }
    if (d->file) std::fclose(d->file);
    else close(d->fd);
    SDL_free(d);
}

void decoders_unload() {
    if (vorbis.lib) SDL_UnloadObject(vorbis.lib);
    if (mpg.lib) SDL_UnloadObject(mpg.lib);
    vorbis = Vorbis{};
    mpg = Mpg123{};
}
