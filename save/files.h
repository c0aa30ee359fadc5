// The file layer under the save data: how bytes reach the disk and come
// back, whatever they mean. A file is replaced by writing a temporary file
// beside it and renaming that over it; a file of lines only grows, one whole
// line at a time, under the file's lock; reads stop at their bounds; a file
// left by another user is replaced by one of the player's own; and a line
// that must reach several files goes through a journal, so that it reaches
// every one of them exactly once even when the game ends half way. The
// record formats (practice logs, level markers, the records archive) live
// above, in save_data and records_archive.
//
// Every call opens its files, does its work and closes them again.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Reading -----------------------------------------------------------------------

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
constexpr size_t text_read_slack = 4096;
// Opens a save file for reading: non-blocking, so that a pipe in its place
// cannot hang the game, and only a plain file; anything else counts as a
// file that cannot be opened, which rings the bell. The descriptor, or -1.
int open_for_reading(const char* path);

// ---- Replacing a whole file ---------------------------------------------------------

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
// The same, without the report: false, with errno telling why, when nothing
// could be written (the file is then as it was).
bool write_whole_file(const char* path, const char* text);
// Creates an empty file only where no file of that name exists (links
// followed): it never replaces a file, above all not one that another game
// is writing at the same moment. Standard error says why when it cannot.
void create_if_missing(const char* path);
// One line on standard error, once per file in a run: the file was not
// saved, and why (an errno value).
void report_unsaved(const char* path, int error);

// ---- Files of lines that only grow ----------------------------------------------------

// Appends the bytes of text in one write under the file's lock, creating
// the file when missing. Always 0.
int append_text_file(const char* path, const char* text);

// A kind of file made of lines, each ended by line_end: the files the
// journal of one folder may name (paths, all in folder), how long an
// unfinished last line can be when a crash left it (it is cut off; a longer
// one is moved to path + ".tail" and kept there), and the most of such a
// file that the game reads, which is also the most it copies of another
// user's file.
struct LineFiles {
    const char* folder;
    const char* const* paths;
    int path_count;
    char line_end;
    size_t half_line_bound;
    uint64_t copy_bound;
};

// One line to go at the end of one file.
struct LineAppend {
    const char* path;
    const char* bytes;  // the whole line, line_end last
    size_t size;
};
constexpr int most_line_appends = 4;
constexpr size_t longest_journal_line = 512;

// Appends each line to its file, exactly once, in the order given. The
// lines go to a journal first (folder/tamafuri-journal.XXXXXX), then each
// file is locked in turn, waiting for a file another program holds while
// the window goes on answering, and only with every file in hand are the
// lines appended; the journal is then removed. A game that ends before that
// (killed, the window closed while it waited) leaves the journal, and the
// next game finishes it: finish_line_appends. A file that cannot be written
// at all (read-only, a folder in its place, a full disk) is named on
// standard error and the others still take their lines. An unfinished last
// line is never joined to the new one. Journals left by earlier games are
// finished first, where their files are free.
void append_lines_once(const LineFiles& kind, const LineAppend* appends, int count);
// Finishes the journals that games which ended in the middle of a save left
// in kind.folder: each line not yet in its file is appended, none twice.
// Waits for nothing: a file that another program holds keeps its line in
// the journal for the next time.
void finish_line_appends(const LineFiles& kind);
constexpr const char* journal_prefix = "tamafuri-journal.";

// Removes the journals in folder that no running game holds, unfinished:
// for when the files they name are replaced wholesale.
void forget_line_appends(const char* folder);

// ---- Replacing files together ----------------------------------------------------------

// One file of a set replaced together: its name in the folder, and its new
// bytes, or present false for a file that is to be gone.
struct WholeFile {
    const char* name;
    const uint8_t* bytes;
    size_t size;
    bool present;
};
constexpr int most_files_together = 32;
// Makes folder hold exactly the files given, all of them or none: every new
// file is written whole beside its place first (under a temporary name of
// its own), then the old files are set aside (name + ".old") and the new
// ones renamed in, and the set-aside ones removed. When anything fails,
// everything done is undone and the folder is as it was. A folder or device
// in place of a file fails. 0 when done; otherwise an errno value, with
// *failed the index of the file that could not be written. Nothing is
// flushed: the caller makes the folder durable.
int replace_files_together(const char* folder, const WholeFile* files, int count, int* failed);

// ---- Start-up --------------------------------------------------------------------------

// Removes the temporary files of this layer's naming (name + "." and six
// letters or digits, for each of the names given) left in folder by a game
// that ended before it renamed them: only those that no running game is
// writing. A set-aside copy of a records load (name + ".old") goes back in
// place when the file itself is missing.
void remove_leftover_temporaries(const char* folder, const char* const* names, int count);

// ---- For tests ---------------------------------------------------------------------------

// Where a save can be slowed down or stopped, so that tests can show what
// two games saving at once, or a game killed at any step, do: once a file
// is locked, between the files of a journal's lines, before a temporary
// file is renamed into place, before an empty file is created, once the
// journal is written, once every file of a journal is in hand, and once
// every line is written (before the journal goes). Null in the game.
enum class SavePoint : int8_t {
    LogLocked,
    BetweenLogs,
    BeforeRename,
    BeforeCreate,
    JournalWritten,
    AllLocked,
    AllWritten
};
extern void (*save_pause)(SavePoint);
// Forgets which files standard error has already named, so that the next
// failure of each is reported again.
void forget_reported_saves();
