// The save-data files under Save_data: the scrambled practice logs and the
// per-level marker files of the challenge series, their formats and their
// names. How their bytes reach the disk is the file layer's (files.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "save/files.h"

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

// The decimal text of the whole number value ("-" first when negative) into
// a buffer of 512 bytes. Always 0.
int format_decimal(double value, char* buffer);
uint8_t scramble_char(uint8_t c);
// Reads the numbers of a log text (scrambled, as read from disk) into slots,
// which hold at least strlen(text) + 1 entries, all 0. Returns the number of
// records: the newlines read.
int parse_log(const char* text, int32_t* slots);
// Appends the moves and the best chain of a won game (outcome 0, Won) to
// the two logs of the difficulty; any other outcome writes nothing. The
// two records are one unit: both go to a journal first, and a game that
// ends before both are in (killed, or the window closed while another
// program held a log) has the missing half completed by the next save,
// start or record screen; no record is ever written twice. A log that
// cannot be written at all (read-only, a folder in its place, a full disk)
// is named on standard error, and the other still gets its record. Each
// record (number and newline) goes to disk in one write under the log's
// lock; a record that does not land whole is cut off again. Before writing,
// an unfinished last line is dealt with so that the new record's digits
// cannot join it: a half record (at most 16 bytes, left by a crash or an
// older version) is cut off, a longer one moved whole to the log's name +
// ".tail" and kept there. A log of another user that the player may not
// write is replaced, under its lock, by a copy of the player's own holding
// the same bytes and the new record, when it is no larger than
// log_read_bound; a larger one is left as it is and its record waits in
// the journal. Standard error says once per file when a record cannot be
// saved.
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

// Completes the practice records that games which ended in the middle of
// their save left in the journal; waits for no log another program holds.
void finish_practice_records();
// At start-up: removes the temporary files left in Save_data (and in each
// level pack's folder) by games that ended before renaming them, and
// completes the practice records they left unfinished.
void tidy_save_folder();
constexpr int records_folder_names = 2 * difficulty_count + level_count;
