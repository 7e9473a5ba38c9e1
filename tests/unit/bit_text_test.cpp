/*
 * Checks the bit-text helpers: zero padding that widens but never cuts, byte-to-bit-string round
 * trips for all 256 values, Power2 on zero, negative and positive exponents, and BitsToInt on odd
 * input. The last test takes apart a packed FAT date through these routines.
 */
#include <gtest/gtest.h>

#include "engine/volume/bit_text.h"

namespace tallowin {
namespace {

TEST(BitText, IntToZeroStrPadsButNeverCuts)
{
    struct Case { std::int32_t value, width; const char* text; };
    for (const auto& c : {Case {7, 2, "07"}, Case {123, 2, "123"}, Case {0, 2, "00"}, Case {5, 0, "5"}, Case {2026, 4, "2026"}})
        EXPECT_EQ(IntToZeroStr(c.value, c.width), c.text) << c.value << " width " << c.width;
}

TEST(BitText, ByteToBitsAndBack)
{
    EXPECT_EQ(ByteToBits(5), "00000101");
    EXPECT_EQ(ByteToBits(0), "00000000");
    EXPECT_EQ(ByteToBits(255), "11111111");
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(BitsToInt(ByteToBits(static_cast<std::uint8_t>(v))), v);
}

TEST(BitText, Power2AndBitsToInt)
{
    EXPECT_EQ(Power2(0), 1);
    // A negative exponent gives 1, the same as zero.
    EXPECT_EQ(Power2(-3), 1);
    EXPECT_EQ(Power2(10), 1024);
    EXPECT_EQ(BitsToInt(""), 0);
    EXPECT_EQ(BitsToInt("0101"), 5);
    EXPECT_EQ(BitsToInt("1000"), 8);
    EXPECT_EQ(BitsToInt("1x1"), 5);  // characters other than "1" add nothing
}

TEST(BitText, PackedFatDateTakesApartThroughTheBitRoutines)
{
    // 2026-12-13 packed: (46 << 9) | (12 << 5) | 13
    const std::uint16_t packed = (46 << 9) | (12 << 5) | 13;
    // The high byte comes first, so character 0 is bit 15. Characters 0-6 hold the years since
    // 1980 (46), 7-10 the month (12) and 11-15 the day (13).
    const auto bits = ByteToBits(static_cast<std::uint8_t>(packed >> 8)) + ByteToBits(static_cast<std::uint8_t>(packed & 0xFF));
    EXPECT_EQ(BitsToInt(bits.substr(0, 7)) + 1980, 2026);
    EXPECT_EQ(IntToZeroStr(BitsToInt(bits.substr(7, 4)), 2), "12");
    EXPECT_EQ(IntToZeroStr(BitsToInt(bits.substr(11, 5)), 2), "13");
}

}  // namespace
}  // namespace tallowin
