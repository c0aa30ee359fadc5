// Any first bytes of a sound file, any file size: the format test and the
// size rule read only the bytes they are given, a WAVE's samples are never
// judged smaller than the file, and nothing above the limits is let through.
#include <cstdint>
#include <cstdlib>

#include "platform/sound_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The last eight bytes, when there are more than that, are the file size.
    uint64_t file_size = size;
    if (size > 8) {
        size -= 8;
        file_size = 0;
        for (int i = 0; i < 8; i++) file_size = file_size << 8 | data[size + i];
    }
    const unsigned long n = size < sound_head_bytes ? static_cast<unsigned long>(size) : sound_head_bytes;
    const SoundFormat format = sound_data_format(data, n);
    const uint64_t bound = wave_decoded_bound(data, n, file_size);
    if (bound < file_size) std::abort();
    if (sound_size_allowed(format, data, n, file_size)) {
        if (format == SoundFormat::Unknown || file_size > max_sound_file_bytes) std::abort();
        if (format == SoundFormat::Wave && bound > max_sound_pcm_bytes) std::abort();
    }
    return 0;
}
