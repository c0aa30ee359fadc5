// The daily pack: a pack of eight generated levels for each day, the same
// for everyone on that day (UTC), made afresh from the date.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/generate.h"  // daily_seed, generate_pack

namespace solver {

// "YYYY-MM-DD" of a real date from 2000 to 9999, or false.
bool parse_date(const char* text, int* year, int* month, int* day);

// Today's date in UTC, "YYYY-MM-DD".
std::string today_utc();

// Makes the pack of the day given as "YYYY-MM-DD": normal difficulty, named
// "Daily YYYY-MM-DD". False for a text that is no date, or when no pack
// could be made.
bool daily_pack(const std::string& date, Pack* pack, std::vector<GeneratedLevel>* levels);

}  // namespace solver
