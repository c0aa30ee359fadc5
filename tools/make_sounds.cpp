// make_sounds <game folder>
//
// Writes the game's three sound effects and three music loops as small mono
// 16-bit 22050 Hz RIFF WAVE files, under the names the game loads them by
// (no extensions):
//   Sound_Effect/cursor   a short tick
//   Sound_Effect/delete   a rising confirm pop
//   Sound_Effect/cancel   a falling cancel blip
//   Music/MENU_MUSIC                 a calm loop
//   Music/TRIAL_MUSIC                a lively loop
//   Music/Challenge_Series_MUSIC     a tense loop
// A file that already exists is left alone: a player may have put their own
// sounds there. Exit status 0, or 1 after a line on standard error.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int rate = 22050;
constexpr double pi = 3.14159265358979323846;

enum class Wave { Square, Triangle, Sine, Noise };

struct Voice {
    Wave wave;
    double duty;     // squares only
    double amp;      // peak level, 1 = full scale
    double attack;   // seconds
    double decay;    // seconds for the level to fall by e towards `sustain`
    double sustain;  // level kept after the decay, 0..1
    double release;  // seconds of fade at the end of the note
};

using Samples = std::vector<float>;

uint32_t noise_state = 0x1234567u;

double noise() {
    noise_state = noise_state * 1664525u + 1013904223u;
    return static_cast<double>(noise_state >> 8) / 8388608.0 - 1.0;
}

double wave_at(Wave w, double phase, double duty) {
    switch (w) {
    case Wave::Square:
        return phase < duty ? 1.0 : -1.0;
    case Wave::Triangle:
        return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
    case Wave::Sine:
        return std::sin(2.0 * pi * phase);
    case Wave::Noise:
        return noise();
    }
    return 0.0;
}

// Adds one note at `start` lasting `length` samples, its pitch gliding from
// f0 to f1. The level is back at zero by the last sample, so a loop made of
// whole notes joins without a click.
void add_note(Samples& out, size_t start, size_t length, double f0, double f1, const Voice& v) {
    double phase = 0.0;
    const double attack = v.attack * rate, release = v.release * rate, decay = v.decay * rate;
    for (size_t i = 0; i < length && start + i < out.size(); i++) {
        double t = static_cast<double>(i);
        double level = v.sustain + (1.0 - v.sustain) * std::exp(-t / decay);
        if (t < attack) level *= t / attack;
        double left = static_cast<double>(length - 1 - i);
        if (left < release) level *= left / release;
        double f = f0 + (f1 - f0) * t / static_cast<double>(length);
        out[start + i] += static_cast<float>(v.amp * level * wave_at(v.wave, phase, v.duty));
        phase += f / rate;
        phase -= std::floor(phase);
    }
}

double midi_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// "C5", "F#3", "Bb4" to a MIDI note number; -1 when it is none.
int parse_note(const std::string& s) {
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (s.empty() || s[0] < 'A' || s[0] > 'G') return -1;
    int n = base[s[0] - 'A'];
    size_t i = 1;
    if (i < s.size() && s[i] == '#') n++, i++;
    else if (i < s.size() && s[i] == 'b') n--, i++;
    if (i + 1 != s.size() || s[i] < '0' || s[i] > '9') return -1;
    return n + 12 * (s[i] - '0' + 1);
}

// One part of a loop, one token per step: a note name starts a note, "-"
// holds the note before, "." is silence, "x" a tick of noise.
void add_part(Samples& out, const char* score, size_t step, const Voice& v) {
    std::vector<std::string> tokens;
    std::string cur;
    for (const char* p = score;; p++) {
        if (*p == ' ' || *p == '|' || *p == 0) {
            if (!cur.empty()) tokens.push_back(cur);
            cur.clear();
            if (*p == 0) break;
        } else {
            cur += *p;
        }
    }
    for (size_t i = 0; i < tokens.size(); i++) {
        if (tokens[i] == "." || tokens[i] == "-") continue;
        size_t len = 1;
        while (i + len < tokens.size() && tokens[i + len] == "-") len++;
        if (tokens[i] == "x") {
            add_note(out, i * step, step, 0, 0, v);
            continue;
        }
        int note = parse_note(tokens[i]);
        if (note < 0) continue;
        add_note(out, i * step, len * step, midi_hz(note), midi_hz(note), v);
    }
}

std::vector<uint8_t> wave_file(const Samples& s) {
    std::vector<uint8_t> b;
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&b](uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&b](const char* t) {
        for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(t[i]));
    };
    const uint32_t data = static_cast<uint32_t>(s.size() * 2);
    b.reserve(44 + data);
    tag("RIFF");
    u32(36 + data);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(data);
    for (float f : s) {
        long v = std::lround(f * 32767.0f);
        if (v > 32767) v = 32767;
        if (v < -32767) v = -32767;
        u16(static_cast<uint32_t>(static_cast<int16_t>(v)) & 0xffff);
    }
    return b;
}

Samples seconds(double s) { return Samples(static_cast<size_t>(s * rate), 0.0f); }

Samples cursor_tick() {
    Samples s = seconds(0.045);
    add_note(s, 0, s.size(), 1568, 1480, {Wave::Square, 0.25, 0.30, 0.001, 0.012, 0.0, 0.004});
    return s;
}

Samples confirm_pop() {
    Samples s = seconds(0.16);
    const Voice pop{Wave::Triangle, 0, 0.55, 0.002, 0.04, 0.1, 0.01};
    add_note(s, 0, rate * 50 / 1000, 784, 1047, pop);
    add_note(s, rate * 50 / 1000, s.size() - rate * 50 / 1000, 1568, 1568, pop);
    return s;
}

Samples cancel_blip() {
    Samples s = seconds(0.17);
    const Voice blip{Wave::Square, 0.5, 0.22, 0.002, 0.05, 0.2, 0.01};
    add_note(s, 0, rate * 60 / 1000, 659, 622, blip);
    add_note(s, rate * 60 / 1000, s.size() - rate * 60 / 1000, 440, 392, blip);
    return s;
}

// Calm: a slow pentatonic line over I - vi - IV - V, eighth notes.
Samples menu_loop() {
    const size_t step = rate * 3 / 10;
    Samples s(step * 16, 0.0f);
    add_part(s, "E5 - G5 - A5 - G5 E5 | D5 - C5 - D5 - - .", step,
             {Wave::Triangle, 0, 0.28, 0.01, 0.5, 0.5, 0.05});
    add_part(s, "C3 - - - A2 - - - | F2 - - - G2 - - -", step,
             {Wave::Sine, 0, 0.32, 0.02, 0.8, 0.6, 0.08});
    add_part(s, ". G4 . E4 . E4 . C4 | . A4 . F4 . B4 . D4", step,
             {Wave::Sine, 0, 0.10, 0.01, 0.15, 0.2, 0.03});
    return s;
}

// Lively: a skipping major tune in sixteenths, bouncing octave bass, hats.
Samples trial_loop() {
    const size_t step = rate / 10;
    Samples s(step * 48, 0.0f);
    add_part(s,
             "G5 . B5 . D6 - B5 . A5 . G5 . E5 - D5 . |"
             "E5 . G5 . A5 - G5 . E5 . D5 . B4 - . . |"
             "C5 . E5 . G5 . E5 . D5 - F#5 - G5 - - .",
             step, {Wave::Square, 0.25, 0.16, 0.003, 0.12, 0.4, 0.02});
    add_part(s,
             "G2 - G3 - G2 - G3 - E2 - E3 - E2 - E3 - |"
             "C3 - C4 - C3 - C4 - D3 - D4 - D3 - D4 - |"
             "C3 - C4 - D3 - D4 - G2 - G3 - G2 - D3 -",
             step, {Wave::Triangle, 0, 0.30, 0.003, 0.15, 0.5, 0.02});
    add_part(s,
             ". x . x . x . x . x . x . x . x |"
             ". x . x . x . x . x . x . x . x |"
             ". x . x . x . x . x . x . x x x",
             step, {Wave::Noise, 0, 0.07, 0.001, 0.015, 0.0, 0.005});
    return s;
}

// Tense: a pulsing minor bass under a line that keeps leaning on half steps.
Samples challenge_loop() {
    const size_t step = rate * 3 / 20;
    Samples s(step * 32, 0.0f);
    add_part(s,
             "A4 - - C5 - - B4 - A4 - G#4 - A4 - - . |"
             "F5 - - E5 - - D5 - C5 - B4 - G#4 - - .",
             step, {Wave::Square, 0.5, 0.13, 0.004, 0.2, 0.55, 0.02});
    add_part(s,
             "A2 A2 A3 A2 A2 A2 A3 A2 A2 A2 A3 A2 A2 A2 A3 A2 |"
             "F2 F2 F3 F2 F2 F2 F3 F2 E2 E2 E3 E2 G#2 G#2 G#3 G#2",
             step, {Wave::Triangle, 0, 0.34, 0.002, 0.06, 0.25, 0.02});
    add_part(s,
             "x . . . x . . . x . . . x . x . |"
             "x . . . x . . . x . . . x x x x",
             step, {Wave::Noise, 0, 0.08, 0.001, 0.03, 0.0, 0.01});
    return s;
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool make_folder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
    std::fprintf(stderr, "make_sounds: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the file complete under a temporary name, then links it into place,
// which never replaces a file that appeared meanwhile.
bool write_new(const std::string& path, const Samples& samples) {
    if (exists(path)) return true;
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        std::fprintf(stderr, "make_sounds: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, wave_file(samples));
    int err = errno;
    ok = (close(fd) == 0) && ok;
    if (ok && link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        err = errno;
        ok = false;
    }
    unlink(tmp.c_str());
    if (!ok) std::fprintf(stderr, "make_sounds: cannot write %s: %s\n", path.c_str(), std::strerror(err));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == 0) {
        std::fprintf(stderr, "usage: make_sounds <game folder>\n");
        return 1;
    }
    std::string root = argv[1];
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (!make_folder(root) || !make_folder(root + "/Sound_Effect") || !make_folder(root + "/Music"))
        return 1;

    struct Item {
        const char* name;
        Samples (*make)();
    };
    const Item items[] = {
        {"Sound_Effect/cursor", cursor_tick},
        {"Sound_Effect/delete", confirm_pop},
        {"Sound_Effect/cancel", cancel_blip},
        {"Music/MENU_MUSIC", menu_loop},
        {"Music/TRIAL_MUSIC", trial_loop},
        {"Music/Challenge_Series_MUSIC", challenge_loop},
    };
    for (const Item& it : items) {
        std::string path = root + "/" + it.name;
        if (exists(path)) continue;
        if (!write_new(path, it.make())) return 1;
    }
    return 0;
}
