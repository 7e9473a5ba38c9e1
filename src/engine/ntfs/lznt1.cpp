#include "engine/ntfs/lznt1.h"

#include <algorithm>
#include <cstdint>

namespace tallowin {
namespace {

constexpr std::uint16_t kChunkLengthMask = 0x0FFF;  // stored bytes after the header, less one
constexpr std::uint16_t kChunkCompressed = 0x8000;
constexpr std::size_t kChunkHeaderBytes = 2;
constexpr std::size_t kShortestMatch = 3;

// Decodes one compressed chunk `in` to `out` (at most one chunk's worth); the bytes given, or
// nothing when the chunk is damaged.
bool decodeChunk(ByteSpan in, std::span<std::byte> out, std::size_t& produced) noexcept
{
    std::size_t src = 0;
    std::size_t pos = 0;
    while (src < in.size()) {
        const auto flags = std::to_integer<unsigned>(in[src++]);
        for (unsigned bit = 0; bit < 8 && src < in.size(); ++bit) {
            if ((flags & (1u << bit)) == 0) {
                if (pos >= out.size())
                    return false;
                out[pos++] = in[src++];
                continue;
            }
            if (in.size() - src < 2 || pos == 0)
                return false;
            const std::uint32_t token = u16(in, src);
            src += 2;
            // The further into the chunk, the more bits the offset takes from the length:
            // 4 bits of offset while fewer than 16 bytes were given, up to 12 at the end.
            unsigned offsetBits = 4;
            for (std::size_t i = pos - 1; i >= 0x10; i >>= 1)
                ++offsetBits;
            const unsigned lengthBits = 16 - offsetBits;
            const std::size_t back = (token >> lengthBits) + 1;
            const std::size_t length = (token & ((1u << lengthBits) - 1)) + kShortestMatch;
            if (back > pos || length > out.size() - pos)
                return false;
            // Byte by byte: a match may overlap what it is writing (a run of one byte).
            for (std::size_t k = 0; k < length; ++k, ++pos)
                out[pos] = out[pos - back];
        }
    }
    produced = pos;
    return true;
}

}  // namespace

Lznt1Result decompressLznt1(ByteSpan in, std::span<std::byte> out) noexcept
{
    std::fill(out.begin(), out.end(), std::byte {0});
    Lznt1Result result;
    std::size_t src = 0;
    std::size_t dst = 0;  // always at the start of a chunk's output
    while (dst < out.size() && in.size() - src >= kChunkHeaderBytes) {
        const std::uint16_t header = u16(in, src);
        if (header == 0)
            break;  // the series ends early: the rest of the unit is zeros
        const std::size_t stored = static_cast<std::size_t>(header & kChunkLengthMask) + 1;
        src += kChunkHeaderBytes;
        if (stored > in.size() - src)
            return result;
        const ByteSpan chunk = in.subspan(src, stored);
        src += stored;
        const auto room = out.subspan(dst, std::min(kLznt1ChunkBytes, out.size() - dst));
        std::size_t given = 0;
        if ((header & kChunkCompressed) != 0) {
            if (!decodeChunk(chunk, room, given))
                return result;
        } else {
            if (chunk.size() > kLznt1ChunkBytes)
                return result;
            given = std::min(chunk.size(), room.size());
            std::copy_n(chunk.begin(), given, room.begin());
        }
        result.produced = dst + given;
        // A chunk that gave less than 4096 bytes is followed by zeros up to the next chunk.
        dst += room.size();
    }
    result.ok = true;
    return result;
}

}  // namespace tallowin
