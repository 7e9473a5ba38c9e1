#pragma once
// LZNT1, the compression NTFS applies to a compressed attribute one compression unit at a time.
// A unit is stored as a series of chunks, each giving at most 4096 bytes: a two-byte header (the
// chunk's stored length and whether it is compressed), then either the bytes themselves or
// groups of eight tokens behind a flag byte, each token a literal byte or a back-reference into
// what the chunk has given so far.
#include <cstddef>
#include <span>

#include "engine/volume/byte_reader.h"

namespace tallowin {

// Bytes one chunk gives at most.
inline constexpr std::size_t kLznt1ChunkBytes = 4096;

struct Lznt1Result {
    bool ok = false;            // every chunk up to the end decoded without a fault
    std::size_t produced = 0;   // bytes written to `out` by the chunks
};

// Decodes `in` into `out`: chunk after chunk until `in` ends, a header of zero ends the series,
// or `out` is full. Everything in `out` past what the chunks give is set to zero, as NTFS reads
// the rest of a unit. Not ok when a chunk runs past `in`, a back-reference points before the
// start of its chunk, or a chunk gives more than 4096 bytes; what decoded before the fault
// stays in `out`.
[[nodiscard]] Lznt1Result decompressLznt1(ByteSpan in, std::span<std::byte> out) noexcept;

}  // namespace tallowin
