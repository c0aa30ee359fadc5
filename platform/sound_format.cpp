#include "platform/sound_format.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace {

uint32_t le16(const unsigned char* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

// An open regular file and its size.
struct File {
    std::FILE* f = nullptr;
    uint64_t size = 0;
};

// Only a plain file is opened: a FIFO or device in its place must not block.
bool open_file(const char* path, File* file) {
    if (path == nullptr) return false;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    file->f = std::fopen(path, "rb");
    file->size = static_cast<uint64_t>(st.st_size);
    return file->f != nullptr;
}

bool file_read_at(void* source, uint64_t at, unsigned char* to, unsigned n) {
    auto* file = static_cast<File*>(source);
    if (at > file->size || n > file->size - at) return false;
    if (at > static_cast<uint64_t>(INT64_MAX) || fseeko(file->f, static_cast<off_t>(at), SEEK_SET) != 0) return false;
    return std::fread(to, 1, n, file->f) == n;
}

// The format chunk's fields, from its first `n` bytes (at least 16).
void read_format(const unsigned char* fmt, uint32_t n, WaveLayout* out) {
    out->tag = le16(fmt);
    out->channels = le16(fmt + 2);
    out->rate = le32(fmt + 4);
    out->block_align = le16(fmt + 12);
    out->bits = le16(fmt + 14);
    // WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format's GUID.
    if (out->tag == 0xFFFE) out->tag = n >= 26 ? le16(fmt + 24) : 0;
}

}  // namespace

SoundFormat sound_data_format(const unsigned char* d, unsigned long n) {
    if (n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WAVE", 4) == 0)
        return SoundFormat::Wave;
    if (n >= 4 && std::memcmp(d, "OggS", 4) == 0) return SoundFormat::OggVorbis;
    if (n >= 3 && std::memcmp(d, "ID3", 3) == 0) return SoundFormat::Mp3;
    // An MPEG audio frame header: 11 sync bits, a layer other than the
    // reserved 0, a bitrate index other than 15 and a valid sample rate.
    if (n >= 4 && d[0] == 0xFF && (d[1] & 0xE0) == 0xE0 && (d[1] & 0x06) != 0 &&
        (d[2] & 0xF0) != 0xF0 && (d[2] & 0x0C) != 0x0C)
        return SoundFormat::Mp3;
    return SoundFormat::Unknown;
}

SoundFormat sound_file_format(const char* path) {
    File file;
    if (!open_file(path, &file)) return SoundFormat::Unknown;
    unsigned char head[sound_head_bytes];
    const size_t n = std::fread(head, 1, sizeof head, file.f);
    std::fclose(file.f);
    return sound_data_format(head, n);
}

bool wave_layout(WaveReadAt read, void* source, uint64_t file_size, WaveLayout* out) {
    *out = WaveLayout{};
    bool have_fmt = false, have_data = false;
    uint64_t at = 12;  // after "RIFF", its length (often wrong, so unused) and "WAVE"
    for (int chunk = 0; chunk < max_wave_chunks && !(have_fmt && have_data); chunk++) {
        unsigned char head[8];
        if (at > file_size || file_size - at < 8 || !read(source, at, head, 8)) break;
        const uint64_t body = at + 8;
        const uint64_t left = file_size - body;
        const uint32_t length = le32(head + 4);
        if (std::memcmp(head, "data", 4) == 0) {
            if (!have_data) {
                have_data = true;
                out->data_at = body;
                out->data_bytes = length < left ? length : left;
            }
        } else if (length > left) {
            break;  // a chunk that claims more than the file holds
        } else if (std::memcmp(head, "fmt ", 4) == 0 && !have_fmt && length >= 16) {
            unsigned char fmt[40];
            const unsigned n = length < sizeof fmt ? length : sizeof fmt;
            if (!read(source, body, fmt, n)) break;
            read_format(fmt, n, out);
            out->fmt_at = body;
            out->fmt_bytes = length;
            have_fmt = true;
        } else if (std::memcmp(head, "fact", 4) == 0 && !out->has_fact && !have_data && length >= 4) {
            unsigned char frames[4];
            if (!read(source, body, frames, 4)) break;
            out->has_fact = true;
            out->fact_frames = le32(frames);
        }
        if (length > left) break;  // a data chunk running to the end: nothing after it
        at = body + length + (length & 1);  // chunks start on even offsets
    }
    return have_fmt && have_data && out->channels >= 1 && out->channels <= 255 && out->rate >= 1 &&
           out->rate <= 384000 && out->block_align >= 1;
}

bool wave_file_layout(const char* path, WaveLayout* out) {
    File file;
    if (!open_file(path, &file)) {
        *out = WaveLayout{};
        return false;
    }
    const bool found = wave_layout(file_read_at, &file, file.size, out);
    std::fclose(file.f);
    return found;
}

uint64_t wave_decoded_bytes(const WaveLayout& w) {
    const uint64_t frame_bytes = w.channels >= 2 ? 4 : 2;
    switch (w.tag) {
    case 1:  // PCM
    case 3:  // floating point
    case 6:  // A-law
    case 7:  // mu-law
        return w.block_align ? w.data_bytes / w.block_align * frame_bytes : 0;
    default:
        return w.has_fact ? w.fact_frames * frame_bytes : w.data_bytes * 4;
    }
}
