#pragma once
// The number-to-text routines the FAT engine takes packed dates and times apart with.
#include <cstdint>
#include <string>
#include <string_view>

namespace tallowin {

// Decimal text of `value`, padded with leading zeros to `width`; never cut.
[[nodiscard]] std::string IntToZeroStr(std::int32_t value, std::int32_t width);
// Eight characters "0"/"1", most significant bit first.
[[nodiscard]] std::string ByteToBits(std::uint8_t value);
// 2 to the power n in 32-bit arithmetic; 1 for n <= 0.
[[nodiscard]] std::int32_t Power2(std::int32_t n);
// Each "1" at position i (1-based from the left) adds Power2(length - i).
[[nodiscard]] std::int32_t BitsToInt(std::string_view bits);

}  // namespace tallowin
