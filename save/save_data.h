// The save-data files under Save_data: the scrambled practice logs and the
// per-level marker files of the challenge series. Every call opens its file,
// does its work and closes it again.
#pragma once

#include <cstddef>
#include <cstdint>

enum Difficulty : int32_t { Easy = 0, Normal = 1, Hard = 2 };

constexpr int difficulty_count = 3;
constexpr int level_count = 8;

// Every byte of a practice log is stored XORed with this. All the characters
// a log can hold ("0" to "9", "-" and the newline) are below 0x80, so with the
// top bit set none of them can turn into 0, 10, 13 or 26 on disk.
constexpr uint8_t log_scramble_byte = 0xB6;

// The hands log (moves) or the chain log (best chain) of a difficulty, or
// nullptr for a difficulty other than 0, 1 and 2.
const char* practice_log_path(int32_t difficulty, bool chain);
// "Save_data/Level1_Save" ... "Save_data/Level8_Save", or nullptr outside 1..8.
const char* level_marker_path(int32_t level);
// The text a marker file holds once its level has been cleared (no
// terminator on disk), or nullptr outside 1..8. Its length is strlen.
const char* clear_token(int32_t level);

// Reads the file as text exactly as file_size_code counts it (carriage
// returns skipped, a byte 26 ends it) into buffer, followed by a zero byte.
// At most buffer_size - 1 characters are copied, so a file that grew since
// it was measured cannot overrun the buffer. 0 when read; 1 when the file
// cannot be opened (or is not a plain file): a bell goes to standard output
// and the buffer is left untouched. chars_read, when given, receives the
// number of characters copied (0 on failure).
int read_text_file(const char* path, char* buffer, size_t buffer_size,
                   size_t* chars_read = nullptr);
// Replaces the file with the bytes of text. The new content goes to
// path + ".tmp" first and is renamed over the file, so the file always holds
// either its old or its new content. A file that cannot be written is
// skipped silently. Always 0.
int write_text_file(const char* path, const char* text);
// Appends the bytes of text, creating the file when missing. Always 0.
int append_text_file(const char* path, const char* text);
// The decimal text of the whole number value ("-" first when negative) into
// a buffer of 512 bytes. Always 0.
int format_decimal(double value, char* buffer);
uint8_t scramble_char(uint8_t c);
// Reads the numbers of a log text (scrambled, as read from disk) into slots,
// which hold at least strlen(text) + 1 entries, all 0. Returns the number of
// records: the newlines read.
int parse_log(const char* text, int32_t* slots);
// Appends the moves and the best chain of a won game to the two logs of the
// difficulty; any other outcome writes nothing.
void append_practice_log(int32_t difficulty, int32_t moves, int32_t best_chain, uint8_t outcome);
// Writes the level's token into its marker file (levels 1 to 8).
void mark_level_cleared(uint8_t level);
