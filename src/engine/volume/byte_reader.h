#pragma once
// Little-endian loads from volume buffers. Every load checks that it lies inside the span;
// a load that would leave it yields 0, so a caller that forgot a check reads nothing
// outside the buffer. Callers still check `fits` before trusting a structure.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tallowin {

using ByteSpan = std::span<const std::byte>;

[[nodiscard]] constexpr bool fits(ByteSpan bytes, std::uint64_t offset, std::uint64_t length) noexcept
{
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

template <typename T>
[[nodiscard]] inline T loadLE(ByteSpan bytes, std::uint64_t offset) noexcept
{
    if (!fits(bytes, offset, sizeof(T)))
        return 0;
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, bytes.data() + offset, sizeof(T));
    T value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;)
        value = static_cast<T>(static_cast<T>(value << 8) | raw[i]);
    return value;
}

[[nodiscard]] inline std::uint8_t u8(ByteSpan b, std::uint64_t off) noexcept { return loadLE<std::uint8_t>(b, off); }
[[nodiscard]] inline std::uint16_t u16(ByteSpan b, std::uint64_t off) noexcept { return loadLE<std::uint16_t>(b, off); }
[[nodiscard]] inline std::uint32_t u32(ByteSpan b, std::uint64_t off) noexcept { return loadLE<std::uint32_t>(b, off); }
[[nodiscard]] inline std::uint64_t u64(ByteSpan b, std::uint64_t off) noexcept { return loadLE<std::uint64_t>(b, off); }

// An unsigned little-endian number of `width` bytes (0..8).
[[nodiscard]] inline std::uint64_t uN(ByteSpan b, std::uint64_t off, unsigned width) noexcept
{
    if (width > 8 || !fits(b, off, width))
        return 0;
    std::uint64_t value = 0;
    for (unsigned i = width; i-- > 0;)
        value = value << 8 | std::to_integer<std::uint8_t>(b[off + i]);
    return value;
}

// A two's-complement little-endian number of `width` bytes (1..8), sign-extended.
[[nodiscard]] inline std::int64_t sN(ByteSpan b, std::uint64_t off, unsigned width) noexcept
{
    if (width == 0 || width > 8 || !fits(b, off, width))
        return 0;
    auto value = uN(b, off, width);
    if (width < 8 && (value >> (width * 8 - 1)) & 1u)
        value |= ~std::uint64_t {0} << (width * 8);
    return static_cast<std::int64_t>(value);
}

}  // namespace tallowin
