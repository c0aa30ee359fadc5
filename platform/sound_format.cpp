#include "platform/sound_format.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace {

uint32_t le16(const unsigned char* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

// A regular file's first bytes and size; false when it cannot be read.
bool read_head(const char* path, unsigned char* head, unsigned long* n, uint64_t* size) {
    if (path == nullptr) return false;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    *n = std::fread(head, 1, sound_head_bytes, f);
    std::fclose(f);
    *size = static_cast<uint64_t>(st.st_size);
    return true;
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
    unsigned char head[sound_head_bytes];
    unsigned long n = 0;
    uint64_t size = 0;
    if (!read_head(path, head, &n, &size)) return SoundFormat::Unknown;
    return sound_data_format(head, n);
}

uint64_t wave_decoded_bound(const unsigned char* head, unsigned long n, uint64_t file_size) {
    uint64_t factor = 4;
    // The chunks after "RIFF", its length and "WAVE", up to "fmt ".
    unsigned long at = 12;
    while (at + 8 <= n) {
        const uint32_t length = le32(head + at + 4);
        if (std::memcmp(head + at, "fmt ", 4) == 0) {
            if (at + 8 + 16 > n || length < 16) break;
            const unsigned char* fmt = head + at + 8;
            uint32_t tag = le16(fmt);
            const uint32_t bits = le16(fmt + 14);
            // WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format.
            if (tag == 0xFFFE) tag = at + 8 + 26 <= n && length >= 26 ? le16(fmt + 24) : 0;
            if (tag == 1 || tag == 3) factor = bits >= 16 ? 1 : 2;  // PCM, floating point
            else if (tag == 6 || tag == 7) factor = 2;  // A-law, mu-law: 8 bits each
            break;
        }
        at += 8 + static_cast<unsigned long>(length) + (length & 1);
    }
    return file_size > UINT64_MAX / factor ? UINT64_MAX : file_size * factor;
}

bool sound_size_allowed(SoundFormat format, const unsigned char* head, unsigned long n, uint64_t file_size) {
    if (format == SoundFormat::Unknown || file_size > max_sound_file_bytes) return false;
    if (format == SoundFormat::Wave) return wave_decoded_bound(head, n, file_size) <= max_sound_pcm_bytes;
    return true;
}

SoundFormat loadable_sound_format(const char* path) {
    unsigned char head[sound_head_bytes];
    unsigned long n = 0;
    uint64_t size = 0;
    if (!read_head(path, head, &n, &size)) return SoundFormat::Unknown;
    const SoundFormat format = sound_data_format(head, n);
    return sound_size_allowed(format, head, n, size) ? format : SoundFormat::Unknown;
}
