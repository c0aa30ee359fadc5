/*
 * Keeps each screen text in both languages in one constant table and hands out the one for the
 * language set in app_state. The look-up uses the id as the index, with no search, so the order of
 * the table matters. Compile-time checks guard that order, the table's length and the agreement of
 * each pair of printf formats, so a bad entry stops the build rather than showing up on a screen.
 */
#include "screens/texts.h"

#include <iterator>

#include "screens/app_state.h"

namespace {

// One row of the table. The look-up never reads id; it is there for in_order to compare with the
// row's place.
struct ScreenText {
    TextId id;
    const char* japanese;  // Shift-JIS, as made
    const char* english;
};

// Full-width spaces (\x81\x40) lay out the Japanese columns; the English
// columns are half-width, each figure ending where its heading ends.
constexpr ScreenText screen_texts[] = {
    {TextNumberOfDango, "\x82\xbe\x82\xf1\x82\xb2\x82\xcc\x8c\xc2\x90\x94", "Number of dango"},  // だんごの個数
    {TextFew, "\x8f\xad\x82\xc8\x82\xa2", "Few"},                                                // 少ない
    {TextNormal, "\x95\x81\x92\xca", "Normal"},                                                  // 普通
    {TextMany, "\x91\xbd\x82\xa2", "Many"},                                                      // 多い
    {TextDifficulty, "\x93\xef\x88\xd5\x93\x78", "Difficulty"},                                  // 難易度

    // 残存だんご数:%d, 現在の手数:%d, 最大の連鎖数:%d, 現在の連鎖数:%d, 使用可能なだんご
    {TextDangoLeft, "\x8e\x63\x91\xb6\x82\xbe\x82\xf1\x82\xb2\x90\x94:%d", "Dango left:%d"},
    {TextMoves, "\x8c\xbb\x8d\xdd\x82\xcc\x8e\xe8\x90\x94:%d", "Moves:%d"},
    {TextBestChain, "\x8d\xc5\x91\xe5\x82\xcc\x98\x41\x8d\xbd\x90\x94:%d", "Best chain:%d"},
    {TextCurrentChain, "\x8c\xbb\x8d\xdd\x82\xcc\x98\x41\x8d\xbd\x90\x94:%d", "Current chain:%d"},
    {TextTrayHeading, "\x8e\x67\x97\x70\x89\xc2\x94\x5c\x82\xc8\x82\xbe\x82\xf1\x82\xb2", "Available pieces"},

    // だんごの個数　最小手数　平均手数　最大連鎖数　平均連鎖数　成功回数
    {TextRecordColumns,
     "\x82\xbe\x82\xf1\x82\xb2\x82\xcc\x8c\xc2\x90\x94\x81\x40\x8d\xc5\x8f\xac\x8e\xe8\x90\x94"
     "\x81\x40\x95\xbd\x8b\xcf\x8e\xe8\x90\x94\x81\x40\x8d\xc5\x91\xe5\x98\x41\x8d\xbd\x90\x94"
     "\x81\x40\x95\xbd\x8b\xcf\x98\x41\x8d\xbd\x90\x94\x81\x40\x90\xac\x8c\xf7\x89\xf1\x90\x94",
     "Dango   Fewest moves  Mean moves  Best chain  Mean chain  Wins"},
    // 　　　少ない　　　　―　　　　―
    {TextHandsEasyEmpty,
     "\x81\x40\x81\x40\x81\x40\x8f\xad\x82\xc8\x82\xa2\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c"
     "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c",
     "Few                -           -"},
    // 　　　　普通　　　　―　　　　―
    {TextHandsNormalEmpty,
     "\x81\x40\x81\x40\x81\x40\x81\x40\x95\x81\x92\xca\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c"
     "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c",
     "Normal             -           -"},
    // 　　　　多い　　　　―　　　　―
    {TextHandsHardEmpty,
     "\x81\x40\x81\x40\x81\x40\x81\x40\x91\xbd\x82\xa2\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c"
     "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c",
     "Many               -           -"},
    // The same rows with their fewest and mean moves.
    {TextHandsEasy, "\x81\x40\x81\x40\x81\x40\x8f\xad\x82\xc8\x82\xa2\x81\x40\x81\x40\x81\x40%4d\x81\x40%8.2f",
     "Few     %12d  %10.2f"},
    {TextHandsNormal, "\x81\x40\x81\x40\x81\x40\x81\x40\x95\x81\x92\xca\x81\x40\x81\x40\x81\x40%4d\x81\x40%8.2f",
     "Normal  %12d  %10.2f"},
    {TextHandsHard, "\x81\x40\x81\x40\x81\x40\x81\x40\x91\xbd\x82\xa2\x81\x40\x81\x40\x81\x40%4d\x81\x40%8.2f",
     "Many    %12d  %10.2f"},
    // 　　　　―　　　　　―　　　　 0
    {TextChainEmpty,
     "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x5c"
     "\x81\x40\x81\x40\x81\x40\x81\x40 0",
     "       -           -     0"},
    // 　　　%4d　　　%6.2f　　%5d
    {TextChain, "\x81\x40\x81\x40\x81\x40%4d\x81\x40\x81\x40\x81\x40%6.2f\x81\x40\x81\x40%5d", "%8d  %10.2f  %4d"},
    // ―, ×, ○
    {TextNeverPlayed, "\x81\x5c", "-"},
    {TextPlayed, "\x81\x7e", "played"},
    {TextCleared, "\x81\x9b", "cleared"},
    // ―, ×, ○; ほか%dパック
    {TextListNeverPlayed, "\x81\x5c", "-"},
    {TextListPlayed, "\x81\x7e", "p"},
    {TextListCleared, "\x81\x9b", "C"},
    {TextListMore, "\x82\xd9\x82\xa9%d\x83\x70\x83\x62\x83\x4e", "and %d more"},
    // 連鎖目標:%d, 達成, 未達成, 連鎖目標に届きませんでした
    {TextChainGoal, "\x98\x41\x8d\xbd\x96\xda\x95\x57:%d", "Chain goal:%d"},
    {TextGoalReached, "\x92\x42\x90\xac", "Reached"},
    {TextGoalNotYet, "\x96\xa2\x92\x42\x90\xac", "Not yet"},
    {TextGoalMissed,
     "\x98\x41\x8d\xbd\x96\xda\x95\x57\x82\xc9\x93\xcd\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd",
     "The chain goal was not reached."},
};

// The array takes its size from its rows, so a forgotten or extra one shows here. The loops below
// that run to text_count rely on it.
static_assert(std::size(screen_texts) == text_count, "one entry for each TextId");

// Catches what the count alone lets through: two rows swapped, or one id listed twice while
// another is left out.
constexpr bool in_order() {
    for (int i = 0; i < text_count; ++i)
        if (screen_texts[i].id != i) return false;
    return true;
}
static_assert(in_order(), "the table lists the texts in the order of TextId");

// The conversions of a printf format, flags, widths and precisions left
// out: "%4d\x81\x40%8.2f" and "%12d  %10.2f" both give "df".
constexpr bool is_conversion(char c) {
    for (const char* p = "diouxXeEfFgGaAcsp"; *p != 0; ++p)
        if (*p == c) return true;
    return false;
}

// Characters that change how a value is printed but not which argument is taken. '*' is left out
// on purpose, since it takes an int of its own, and so are length modifiers such as 'l', which
// change the argument's type.
constexpr bool is_layout(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == ' ' || c == '#' || c == '.'; }

// Compares the conversions (and length modifiers) of two formats.
constexpr bool same_conversions(const char* a, const char* b) {
    // Takes the pointer by reference, so each call goes on where the last one stopped. At the end
    // of the text it stays on the terminator.
    auto next = [](const char*& p) -> char {
        // The next character of a conversion, 0 at the end of the format.
        for (;;) {
            while (*p != 0 && *p != '%') ++p;
            if (*p == 0) return 0;
            ++p;
            // "%%" prints a percent sign and takes no argument, so it is passed over: "%%%d" gives
            // just 'd'.
            if (*p == '%') {
                ++p;
                continue;
            }
            while (is_layout(*p)) ++p;
            // Leaves the pointer just behind the returned character, where the caller reads on if
            // that was a modifier or '*'.
            return *p++;
        }
    };
    for (;;) {
        // One conversion at a time, its length modifiers and '*' included.
        char ca = next(a), cb = next(b);
        // For "%ld" the first character is 'l', so one more is read from each format to reach 'd'.
        // A format that ends here gives 0, which stops the loop before anything behind the
        // terminator is read.
        while (ca != 0 && cb != 0 && ca == cb && !is_conversion(ca)) {
            ca = *a++;
            cb = *b++;
        }
        // Also covers formats of unequal length: for "%d" and "%d%d" the second round compares 0
        // with 'd'.
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// A caller passes the same arguments whichever language is set, so a pair that differed would make
// printf read a value as the wrong type.
constexpr bool formats_agree() {
    for (const ScreenText& t : screen_texts)
        if (!same_conversions(t.japanese, t.english)) return false;
    return true;
}
static_assert(formats_agree(), "both languages of a text take the same values");
// Tries the check itself on a wrong type, a missing value, and a pair that differs only in width
// and plain text.
static_assert(!same_conversions("%4d", "%4f") && !same_conversions("%d", "%d%d") && same_conversions("%%%d", "x%5d"),
              "the check tells formats apart");

}  // namespace

// The result points to a string literal, so it stays valid and must not be freed. The language is
// read at each call, so a text fetched before a change of language stays in the old one.
const char* screen_text(TextId id) {
    // TextId is an int16_t underneath and can hold values outside the list; these, and text_count
    // itself, give an empty text instead of a read outside the table.
    if (id < 0 || id >= text_count) return "";
    const ScreenText& t = screen_texts[id];
    return app_state.english != 0 ? t.english : t.japanese;
}
