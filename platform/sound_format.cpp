#include "platform/sound_format.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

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
    if (path == nullptr) return SoundFormat::Unknown;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return SoundFormat::Unknown;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return SoundFormat::Unknown;
    unsigned char head[16];
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return sound_data_format(head, n);
}
