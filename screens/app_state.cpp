#include "screens/app_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

AppState app_state;

int32_t file_size_code(const char* path, int32_t max_chars) {
    if (max_chars < 0) max_chars = 0;
    if (max_chars > INT32_MAX - 1) max_chars = INT32_MAX - 1;
    // Only a regular file counts: a directory cannot be read as one, and a
    // FIFO or device in its place must not block or run on for ever.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    int32_t count = 0;
    unsigned char buf[4096];
    bool ended = count >= max_chars;
    // Carriage returns are no characters, but reading them takes time: no
    // more than settings_read_slack bytes beyond the characters wanted are
    // read, whatever the file holds.
    int64_t bytes_left = static_cast<int64_t>(max_chars) + settings_read_slack;
    while (!ended && bytes_left > 0) {
        const size_t want = bytes_left < static_cast<int64_t>(sizeof buf) ? static_cast<size_t>(bytes_left) : sizeof buf;
        ssize_t n = read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes_left -= n;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == 13) continue;  // carriage returns are not characters in text mode
            if (buf[i] == 26) {          // Ctrl-Z ends a text file
                ended = true;
                break;
            }
            if (++count >= max_chars) {  // nothing further can change the answer
                ended = true;
                break;
            }
        }
    }
    close(fd);
    return count + 1;
}

bool load_screen_setting() { return file_size_code("Configuration_data/screen", screen_setting_chars) >= 2; }

void load_speed_setting() {
    switch (file_size_code("Configuration_data/speed", speed_setting_chars)) {
    case 0:
    case 1: app_state.step_delay_ms = 999; break;
    case 2: app_state.step_delay_ms = 666; break;
    case 3: app_state.step_delay_ms = 333; break;
    case 4: app_state.step_delay_ms = 0; break;
    default: app_state.step_delay_ms = 333; break;
    }
}

// A file of 32 or more characters reads as 33: like every number above 32
// it selects no pad bit, so the rest of the file need not be read.
int32_t load_button_setting(const char* path) {
    int32_t c = file_size_code(path, button_setting_chars);
    return c < 5 ? 64 : c;
}

bool load_flag_setting(const char* path) { return file_size_code(path, flag_setting_chars) >= 2; }
