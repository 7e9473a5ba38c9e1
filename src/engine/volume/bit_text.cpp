/*
 * Turns numbers into zero-padded decimal text, and bytes into strings of bits and back, so that
 * packed FAT dates and times can be cut apart as text.
 */
#include "engine/volume/bit_text.h"

namespace tallowin {

std::string IntToZeroStr(std::int32_t value, std::int32_t width)
{
    auto text = std::to_string(value);
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

std::string ByteToBits(std::uint8_t value)
{
    std::string bits(8, '0');
    for (int i = 0; i < 8; ++i)
        if (value & (0x80u >> i))
            bits[static_cast<std::size_t>(i)] = '1';
    return bits;
}

std::int32_t Power2(std::int32_t n)
{
    std::uint32_t result = 1;
    // With n of 32 or more, all 32 shifts wrap the result to 0.
    for (std::int32_t i = 0; i < n && i < 32; ++i)
        result <<= 1;  // doubling wraps as 32-bit arithmetic does
    return static_cast<std::int32_t>(result);
}

std::int32_t BitsToInt(std::string_view bits)
{
    std::uint32_t sum = 0;
    const auto length = static_cast<std::int32_t>(bits.size());
    // Example: "00000101" has length 8, and its 1s at positions 6 and 8 add Power2(2) + Power2(0)
    // = 5.
    for (std::int32_t i = 1; i <= length; ++i)
        if (bits[static_cast<std::size_t>(i - 1)] == '1')
            sum += static_cast<std::uint32_t>(Power2(length - i));
    return static_cast<std::int32_t>(sum);
}

}  // namespace tallowin
