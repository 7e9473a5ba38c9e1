#pragma once
// The eight registry helpers: one read or one write of one value, with the value types the
// program stores. Readers return their default when the key or value is missing or of
// another type; writers create the key and report nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace tallowin {

inline constexpr std::string_view SettingsKey = "SOFTWARE\\Brindlecore\\Tallowin";

using platform::RegRoot;
using platform::Registry;

// REG_SZ or REG_EXPAND_SZ, with the ASCII letters a..z in capitals; "" otherwise.
[[nodiscard]] std::string RegReadString(Registry& reg, RegRoot root, std::string_view key, std::string_view name);
[[nodiscard]] std::int32_t RegReadInteger(Registry& reg, RegRoot root, std::string_view key, std::string_view name);
[[nodiscard]] bool RegReadBool(Registry& reg, RegRoot root, std::string_view key, std::string_view name);
// An 8-byte REG_BINARY OLE date; the current local date and time otherwise.
[[nodiscard]] double RegReadDate(Registry& reg, RegRoot root, std::string_view key, std::string_view name);

void RegWriteString(Registry& reg, RegRoot root, std::string_view key, std::string_view name, std::string_view value);
void RegWriteInteger(Registry& reg, RegRoot root, std::string_view key, std::string_view name, std::int32_t value);
void RegWriteBool(Registry& reg, RegRoot root, std::string_view key, std::string_view name, bool value);
void RegWriteDate(Registry& reg, RegRoot root, std::string_view key, std::string_view name, double value);

// The date as the registry holds it: the eight bytes of an IEEE 754 double, little-endian.
[[nodiscard]] std::vector<std::uint8_t> oleDateBytes(double value);

}  // namespace tallowin
