// The save-data files under Save_data: the scrambled practice logs and the
// per-level marker files of the challenge series. Every call opens its file,
// does its work and closes it again. Every call that writes tells the kit
// once it is done (keep_saved_files), so that a kit whose folder is kept
// elsewhere than on the disk stores the change before the game goes on.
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
// terminator on disk), or nullptr outside 1..8. Its length is strlen, at
// most longest_clear_token.
const char* clear_token(int32_t level);
constexpr size_t longest_clear_token = 138;

// Reads the file as text exactly as file_size_code counts it (carriage
// returns skipped, a byte 26 ends it) into buffer, followed by a zero byte.
// At most buffer_size - 1 characters are copied, so a file that grew since
// it was measured cannot overrun the buffer, and at most text_read_slack
// bytes more than that are read: carriage returns count as bytes read, so a
// file of nothing but them costs no more than a short one. 0 when read; 1 when the file
// cannot be opened (or is not a plain file): a bell goes to standard output
// and the buffer is left untouched. chars_read, when given, receives the
// number of characters copied (0 on failure).
int read_text_file(const char* path, char* buffer, size_t buffer_size,
                   size_t* chars_read = nullptr);
// Replaces the file with the bytes of text. A symbolic link is followed: the
// file it leads to takes the text and the link stays. The new content goes
// to a temporary file beside it first (path + "." and six letters, a name of
// this writer's own, so that two games never share one) and is renamed over
// the file, so the file holds either its old or its new content. When no
// temporary file can be made or renamed there (a read-only folder, say) but
// the file itself can be written, it is rewritten in place. A file the
// player owns and has made read-only is left as it is; another user's file
// that the player may not write is replaced by one of the player's own when
// the folder allows it. A file that cannot be written at all is left as it
// was, and standard error says once which file and why. Always 0.
int write_text_file(const char* path, const char* text);
// Appends the bytes of text in one write under the file's lock, creating
// the file when missing. Always 0.
int append_text_file(const char* path, const char* text);
constexpr size_t text_read_slack = 4096;
// The decimal text of the whole number value ("-" first when negative) into
// a buffer of 512 bytes. Always 0.
int format_decimal(double value, char* buffer);
uint8_t scramble_char(uint8_t c);
// Reads the numbers of a log text (scrambled, as read from disk) into slots,
// which hold at least strlen(text) + 1 entries, all 0. Returns the number of
// records: the newlines read.
int parse_log(const char* text, int32_t* slots);
// Appends the moves and the best chain of a won game to the two logs of the
// difficulty; any other outcome writes nothing. Each log stands alone: it
// gets its record whenever it can be written, whatever happens to the
// other, and no record that ends in a newline is ever removed. Each record
// (number and newline) goes to disk in one write under the log's lock, and
// a record that does not land whole is cut off again. Before writing, a
// half record (digits without their newline, left by a crash or an older
// version) at the end of the log is cut off, so that the new record's
// digits cannot join it; a log that ends well costs one byte's read. A log
// of another user that the player may not write is replaced, under its
// lock, by a copy of the player's own holding the same bytes and the new
// record. Standard error says once per file when a record cannot be saved.
void append_practice_log(int32_t difficulty, int32_t moves, int32_t best_chain, uint8_t outcome);

// The record screen's figures of one practice log, gathered while the log is
// read piece by piece: the same numbers that parse_log and the list
// statistics give over the whole text, without holding the text.
struct LogStats {
    int32_t count;  // records: the newlines read
    int32_t least;  // smallest record (signed), -1 when there is none
    int32_t most;   // largest record (signed), -1 when there is none
    double sum;     // the records added up in file order, in double precision
};

// A log being read: feed it the file's bytes as they come, in pieces of
// any size. It reads them as text (carriage returns skipped, a byte 26 ends
// the file) and as parse_log does (a stored zero byte ends the log).
struct LogScan {
    LogStats stats;
    uint32_t current;  // the number being read, wrapping like parse_log's slots
    int64_t chars;     // characters taken so far
    bool ended;
};
void log_scan_start(LogScan& scan);
void log_scan_feed(LogScan& scan, const char* bytes, size_t size);

// Reads the practice log at path in pieces of log_read_chunk bytes into
// stats, up to its first log_read_bound bytes (carriage returns included):
// some five million games; records beyond that are not counted, and a
// log of nothing but carriage returns costs no more than that. 0 when
// read; 1 when it cannot be opened (or is not a plain file), as
// read_text_file: a bell goes to standard output and stats hold no records.
// Memory use does not depend on the size of the log.
constexpr size_t log_read_chunk = 64 * 1024;
constexpr uint64_t log_read_bound = 16u * 1024 * 1024;
int read_log_stats(const char* path, LogStats* stats);
// Writes the level's token into its marker file (levels 1 to 8). When the
// token cannot be written (a full disk, a file-size limit), the level is
// still marked played where no marker exists.
void mark_level_cleared(uint8_t level);
// Creates the level's marker empty (played), only where no file of that
// name exists: it never replaces a marker, nor a token that another game
// is writing at the same moment.
void mark_level_played(uint8_t level);
// The same for a marker file of any path (a level pack's): the token
// written, or the marker created empty where no file of that name exists.
// Nothing happens for a null path or token.
void mark_marker_cleared(const char* path, const char* token);
void mark_marker_played(const char* path);

// Where a save can be slowed down, so that tests can show what two games
// saving at once do: once a log is locked, between the two logs of a won
// game, before a temporary file is renamed into place, and before an empty
// marker is created. Null in the game.
enum class SavePoint : int8_t { LogLocked, BetweenLogs, BeforeRename, BeforeCreate };
extern void (*save_pause)(SavePoint);
// Forgets which files standard error has already named, so that the next
// failure of each is reported again.
void forget_reported_saves();
