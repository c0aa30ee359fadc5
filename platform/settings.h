// Reading the game's small files as text, and the settings files of
// Configuration_data that every kit honours.
//
// A settings file carries its value in its length, never in its content:
// the characters it holds when read in text mode, where every carriage
// return (byte 13) is skipped and a byte 26 ends the file. Only a regular
// file counts; a folder, a FIFO or a device in its place is no file. A
// reader never reads further than its answer needs: it stops after the
// characters that still tell values apart, and after settings_read_slack
// bytes more than those whatever they hold, so a file of nothing but
// carriage returns costs no more than a short one.
//
// Adding a setting: give it a row here (its file and where it stops
// mattering) and a field in KitSettings when a kit uses it; the game's own
// settings (screen, speed, buttons, shapes, english) are read by the start-up
// with file_size_code.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t settings_read_slack = 4096;

// Opens a file for reading as text: -1 when it cannot be opened or is no
// regular file. Never blocks.
int text_file_open(const char* path);

// Reads the open file fd from where it stands, as text: at most max_chars
// characters and no more than max_chars + settings_read_slack bytes. Copies
// the characters into out when it is given (room for max_chars). Returns the
// number of characters counted.
size_t text_file_read(int fd, size_t max_chars, char* out);

// The characters of the file at path, counted up to max_chars; -1 when it
// cannot be opened or is no regular file.
int32_t settings_chars(const char* path, int32_t max_chars);

// 0 when the file cannot be opened for reading; otherwise 1 + the number of
// characters it holds read as text. Counting stops at max_chars characters,
// so the result is min(the full count, max_chars + 1): a caller that only
// tells a few lengths apart reads no further than it needs. The default
// counts the whole file.
int32_t file_size_code(const char* path, int32_t max_chars = INT32_MAX - 1);

// ---- What the kits honour ----------------------------------------------------------

// The jobs a chosen key can do besides the game's own key, in the order the
// launcher's --keys names them: up, down, left, right, confirm (Enter),
// cancel (Esc). A job's file holds as many characters as the chosen key's
// number (the game's key numbering, platform.h).
constexpr int chosen_key_jobs = 6;
extern const char* const chosen_key_files[chosen_key_jobs];
// The game's own key of each job.
extern const int chosen_key_game_codes[chosen_key_jobs];

struct KitSettings {
    // Configuration_data/scale holds a character: the picture fills the
    // screen or the page at any factor, not only whole ones.
    bool fill;
    // Configuration_data/music_volume and effects_volume: per cent, the
    // characters each holds up to 100; 100 without a file, so that a game
    // folder without them sounds as it always did.
    int music_volume;
    int effects_volume;
    // The key numbers the key files name, by job; 0 for none. The input
    // layer (input.h) decides which of them may take their job.
    int chosen_keys[chosen_key_jobs];
};

// Reads every setting a kit honours, from the working directory. Each kit's
// platform_init calls it once.
KitSettings read_kit_settings();
