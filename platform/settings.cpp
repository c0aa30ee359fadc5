#include "platform/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/platform.h"

int text_file_open(const char* path) {
    // Only a regular file counts: a folder cannot be read as one, and a FIFO
    // or device in its place must not block or run on for ever.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

size_t text_file_read(int fd, size_t max_chars, char* out) {
    size_t count = 0;
    unsigned char buf[4096];
    bool ended = count >= max_chars;
    // Carriage returns are no characters, but reading them takes time.
    uint64_t bytes_left = static_cast<uint64_t>(max_chars) + settings_read_slack;
    while (!ended && bytes_left > 0) {
        const size_t want = bytes_left < sizeof buf ? static_cast<size_t>(bytes_left) : sizeof buf;
        const ssize_t n = read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end, or a read error: what was read counts
        bytes_left -= static_cast<uint64_t>(n);
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == 13) continue;  // carriage returns are not characters in text mode
            if (buf[i] == 26) {          // Ctrl-Z ends a text file
                ended = true;
                break;
            }
            if (out != nullptr) out[count] = static_cast<char>(buf[i]);
            if (++count >= max_chars) {  // nothing further can change the answer
                ended = true;
                break;
            }
        }
    }
    return count;
}

int32_t settings_chars(const char* path, int32_t max_chars) {
    const int fd = text_file_open(path);
    if (fd < 0) return -1;
    const size_t count = text_file_read(fd, max_chars < 0 ? 0 : static_cast<size_t>(max_chars), nullptr);
    close(fd);
    return static_cast<int32_t>(count);
}

int32_t file_size_code(const char* path, int32_t max_chars) {
    if (max_chars > INT32_MAX - 1) max_chars = INT32_MAX - 1;
    return settings_chars(path, max_chars) + 1;
}

// ---- What the kits honour ----------------------------------------------------------

const char* const chosen_key_files[chosen_key_jobs] = {
    "Configuration_data/key_up",      "Configuration_data/key_down",    "Configuration_data/key_left",
    "Configuration_data/key_right",   "Configuration_data/key_confirm", "Configuration_data/key_cancel",
};
const int chosen_key_game_codes[chosen_key_jobs] = {key_up, key_down, key_left, key_right, key_enter, key_esc};

namespace {

// Where each kit setting stops mattering: more characters give the same.
constexpr int32_t fill_setting_chars = 1;
constexpr int32_t volume_setting_chars = 100;
constexpr int32_t key_setting_chars = 256;  // no key has a number above 255

int volume_setting(const char* path) {
    const int32_t chars = settings_chars(path, volume_setting_chars);
    return chars < 0 ? 100 : chars;
}

}  // namespace

// Once at start: kept small rather than fast.
[[gnu::cold]] KitSettings read_kit_settings() {
    KitSettings s{};
    s.fill = settings_chars("Configuration_data/scale", fill_setting_chars) >= 1;
    s.music_volume = volume_setting("Configuration_data/music_volume");
    s.effects_volume = volume_setting("Configuration_data/effects_volume");
    for (int j = 0; j < chosen_key_jobs; j++) {
        const int32_t code = settings_chars(chosen_key_files[j], key_setting_chars);
        s.chosen_keys[j] = code > 0 && code <= 255 ? code : 0;
    }
    return s;
}
