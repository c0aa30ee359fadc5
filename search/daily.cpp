// The daily pack's dates.
#include "search/daily.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace solver {

// "YYYY-MM-DD" of a real date from 2000 to 9999, or false.
bool parse_date(const char* text, int* year, int* month, int* day) {
    if (text == nullptr || std::strlen(text) != 10 || text[4] != '-' || text[7] != '-') return false;
    int v[3] = {};
    const int at[3][2] = {{0, 4}, {5, 2}, {8, 2}};
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < at[k][1]; ++i) {
            const char c = text[at[k][0] + i];
            if (c < '0' || c > '9') return false;
            v[k] = v[k] * 10 + (c - '0');
        }
    }
    static const int days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (v[0] % 4 == 0 && v[0] % 100 != 0) || v[0] % 400 == 0;
    if (v[0] < 2000 || v[1] < 1 || v[1] > 12 || v[2] < 1) return false;
    if (v[2] > days[v[1] - 1] || (v[1] == 2 && v[2] == 29 && !leap)) return false;
    *year = v[0];
    *month = v[1];
    *day = v[2];
    return true;
}

// Today's date in UTC, "YYYY-MM-DD".
std::string today_utc() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

bool daily_pack(const std::string& date, Pack* pack, std::vector<GeneratedLevel>* levels) {
    int y = 0, m = 0, d = 0;
    if (!parse_date(date.c_str(), &y, &m, &d)) return false;
    const std::string name = "Daily " + date;
    // The dates before deeper levels came keep the packs their players
    // played, byte for byte.
    if (y < 2027) return generate_first_pack(daily_seed(y, m, d), PackDifficulty::Normal, name.c_str(), pack, levels);
    return generate_daily_pack(daily_seed(y, m, d), name.c_str(), pack, levels);
}

}  // namespace solver
