// The player's records as one file, to carry them between a desktop game
// folder and a browser: the files of Save_data in a tar archive (the POSIX
// ustar layout, which GNU tar writes and reads), limited to what the game
// itself keeps there.
//
// An archive holds, in any order, at most once each, the six practice logs
// and the eight level markers as plain files named "Save_data/<name>"
// ("./" before it is allowed), and optionally the folder entry "Save_data/".
// Nothing else is taken: no other name, no link, no device, no extended
// header. A log holds only what the game writes into one (scrambled digits,
// minus signs and newlines) and at most log_read_bound bytes; a marker at
// most records_marker_bound bytes. Every header's checksum must match, every
// file must lie whole within the archive, and after the end-of-archive block
// only zero bytes may follow. An archive above records_archive_bound bytes
// is not read at all.
//
// Made on the desktop with, for example:
//   cd ~/.local/share/tamafuri &&
//   tar -cf ~/tamafuri-records.tar $(ls -d Save_data/log_*_hands Save_data/log_*_chain Save_data/Level?_Save)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "save/save_data.h"

constexpr uint64_t records_archive_bound = 64u * 1024 * 1024;
constexpr size_t records_marker_bound = text_read_slack + longest_clear_token;
constexpr int records_file_count = 2 * difficulty_count + level_count;

// The fourteen names, logs first (easy hands, easy chain, normal ..., hard
// ...), then Level1_Save to Level8_Save; index 0 .. 13.
const char* records_file_name(int index);

struct RecordsFile {
    int index;  // as records_file_name
    std::vector<uint8_t> bytes;
};

// Reads an archive. True when it is one and holds at least one record
// file, with its files (in archive order) in files; false with one clause
// of why in message (lower case, no full stop: "it holds no files at all
// (an empty archive, or nothing but zero bytes)"), files empty.
bool records_read(const uint8_t* data, size_t size, std::vector<RecordsFile>& files, std::string& message);

// The archive of the files of folder/Save_data that exist (plain files, or
// links to them), in the order of records_file_name, each stamped with
// mtime. True when every one of them could be read.
bool records_write(const char* folder, int64_t mtime, std::vector<uint8_t>& archive, std::string& message);

// Makes folder/Save_data hold exactly the archive's files, all or nothing:
// every new file is written whole beside the old ones first, then the old
// ones are set aside and the new ones renamed in, and each of the fourteen
// that the archive lacks goes. A journal of a practice record left half
// saved goes with the records it belonged to. Call with what records_read
// accepted. True when everything was done; otherwise message names the
// file that could not be written and why ("Save_data/Level3_Save cannot be
// written: Is a directory"), and the folder is as it was. Nothing is
// flushed: the caller makes the folder durable in one step (the page syncs
// its store, where an fsync here would have to wait inside a call from the
// page).
bool records_replace(const char* folder, const std::vector<RecordsFile>& files, std::string& message);

// Reading and replacing in one: what the page calls.
//   Loaded (0): done; message is "1 file" or "N files".
//   Refused (1): not a records archive the game takes (an empty one
//     included); message says why, and nothing was changed.
//   NotWritten (2): taken, but a file could not be written; message names
//     it and why, and nothing was changed either.
enum class RecordsLoad : int { Loaded = 0, Refused = 1, NotWritten = 2 };
RecordsLoad records_load(const char* folder, const uint8_t* data, size_t size, std::string& message);
