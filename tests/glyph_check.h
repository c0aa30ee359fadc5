// Every text a screen draws must find its glyphs in the table made at build
// time: the fixtures that drive screens reset the count of misses before each
// test and check it after.
#pragma once

#include <gtest/gtest.h>

#include "platform/text.h"

inline void expect_no_glyph_misses() {
    const GlyphMiss first = text_first_glyph_miss();
    EXPECT_EQ(text_glyph_misses(), 0) << "a text was drawn without its glyphs; the first: Shift-JIS 0x" << std::hex
                                      << first.code << std::dec << " at size " << first.size;
}
