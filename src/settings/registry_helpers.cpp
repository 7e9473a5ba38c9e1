/*
 * Wraps single registry reads and writes in the value types the settings use. Each reader fetches
 * one value and falls back to a fixed default when it is missing or of another type. Each writer
 * builds the matching value and discards the write's result.
 */
#include "settings/registry_helpers.h"

#include <bit>
#include <cstring>

#include "platform/system.h"

namespace tallowin {

using platform::RegType;
using platform::RegValue;

std::string RegReadString(Registry& reg, RegRoot root, std::string_view key, std::string_view name)
{
    const auto value = reg.read(root, key, name);
    if (!value || (value->type != RegType::String && value->type != RegType::ExpandString))
        return {};
    auto text = value->text;
    // Only ASCII a..z are raised; every other byte, including UTF-8 sequences, stays as read.
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::int32_t RegReadInteger(Registry& reg, RegRoot root, std::string_view key, std::string_view name)
{
    const auto value = reg.read(root, key, name);
    if (!value || value->type != RegType::Dword)
        return 0;
    // The DWORD's bits are kept, so 0xFFFFFFFF reads back as -1, matching the cast in
    // RegWriteInteger.
    return static_cast<std::int32_t>(value->dword);
}

bool RegReadBool(Registry& reg, RegRoot root, std::string_view key, std::string_view name)
{
    const auto value = reg.read(root, key, name);
    return value && value->type == RegType::Dword && value->dword != 0;
}

double RegReadDate(Registry& reg, RegRoot root, std::string_view key, std::string_view name)
{
    const auto value = reg.read(root, key, name);
    if (!value || value->type != RegType::Binary || value->binary.size() != 8)
        return platform::nowOleDate();
    std::uint64_t bits = 0;
    // Byte 0 ends up lowest: bytes 01 00 00 00 00 00 00 00 give bits 1, the little-endian order
    // oleDateBytes writes.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | value->binary[static_cast<std::size_t>(i)];
    return std::bit_cast<double>(bits);
}

std::vector<std::uint8_t> oleDateBytes(double value)
{
    auto bits = std::bit_cast<std::uint64_t>(value);
    std::vector<std::uint8_t> bytes(8);
    // The lowest byte goes first, so RegReadDate rebuilds the same double.
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(bits & 0xFF);
        bits >>= 8;
    }
    return bytes;
}

void RegWriteString(Registry& reg, RegRoot root, std::string_view key, std::string_view name, std::string_view value)
{
    (void)reg.write(root, key, name, RegValue::string(std::string(value)));
}

void RegWriteInteger(Registry& reg, RegRoot root, std::string_view key, std::string_view name, std::int32_t value)
{
    (void)reg.write(root, key, name, RegValue::number(static_cast<std::uint32_t>(value)));
}

void RegWriteBool(Registry& reg, RegRoot root, std::string_view key, std::string_view name, bool value)
{
    (void)reg.write(root, key, name, RegValue::number(value ? 1 : 0));
}

void RegWriteDate(Registry& reg, RegRoot root, std::string_view key, std::string_view name, double value)
{
    (void)reg.write(root, key, name, RegValue::bytes(oleDateBytes(value)));
}

}  // namespace tallowin
