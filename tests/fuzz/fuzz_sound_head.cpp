// Any first bytes of a sound file, any file size: the format test reads only
// the bytes it is given, and the WAVE chunk walk reads only inside the file,
// looks at no more than max_wave_chunks chunks, and finds a format and
// samples that lie inside the file, whose decoded size follows from them.
#include <cstdint>
#include <cstdlib>

#include "platform/sound_format.h"

namespace {

// The file: the fuzzer's bytes, then zeros up to its size (as a sparse file
// reads).
struct File {
    const uint8_t* bytes;
    uint64_t count;
    uint64_t size;
    int reads;
};

bool read_at(void* source, uint64_t at, unsigned char* to, unsigned n) {
    auto* f = static_cast<File*>(source);
    // The walk checks a chunk against the file's size before reading it.
    if (at > f->size || n > f->size - at) std::abort();
    f->reads++;
    for (unsigned i = 0; i < n; i++) to[i] = at + i < f->count ? f->bytes[at + i] : 0;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The last eight bytes, when there are more than that, are the file size
    // (never less than the bytes before them).
    uint64_t file_size = size;
    if (size > 8) {
        size -= 8;
        file_size = 0;
        for (int i = 0; i < 8; i++) file_size = file_size << 8 | data[size + i];
        if (file_size < size) file_size = size;
    }
    const unsigned long n = size < sound_head_bytes ? static_cast<unsigned long>(size) : sound_head_bytes;
    sound_data_format(data, n);

    File file{data, size, file_size, 0};
    WaveLayout w;
    const bool found = wave_layout(read_at, &file, file_size, &w);
    // Eight bytes a chunk, the format's first bytes and a fact chunk's count.
    if (file.reads > max_wave_chunks + 2) std::abort();
    if (!found) return 0;
    if (w.data_at > file_size || w.data_bytes > file_size - w.data_at) std::abort();
    if (w.fmt_at > file_size || w.fmt_bytes > file_size - w.fmt_at || w.fmt_bytes < 16) std::abort();
    if (w.channels < 1 || w.channels > 255 || w.rate < 1 || w.rate > 384000 || w.block_align < 1) std::abort();
    const uint64_t decoded = wave_decoded_bytes(w);
    // PCM, floating point and the 8-bit laws: whole blocks of at least a
    // byte, each becoming one frame of two or four bytes. Other codecs: the
    // fact chunk's frames, or four times the data.
    const bool plain = w.tag == 1 || w.tag == 3 || w.tag == 6 || w.tag == 7;
    const uint64_t frame_bytes = w.channels == 1 ? 2 : 4;
    if (plain && decoded != w.data_bytes / w.block_align * frame_bytes) std::abort();
    if (!plain && decoded != (w.has_fact ? w.fact_frames * frame_bytes : 4 * w.data_bytes)) std::abort();
    return 0;
}
