#pragma once
// The bytes a preview shows, read into memory only: from the recycle-bin file itself, or from
// the scanned volume along the same plan the restore follows (a text preview takes only its
// first pieces). Nothing is written anywhere.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "results/result_rows.h"
#include "scan/scan_session.h"

namespace tallowin {

// A find larger than this is not previewed from the raw volume.
inline constexpr std::uint64_t kPreviewLimitBytes = 1024000;
// A recycle-bin file is read up to this many bytes: enough for any picture worth showing,
// and a multi-gigabyte file never lands in memory whole.
inline constexpr std::uint64_t kRecycledPreviewBytes = 32u << 20;
// Text previews read at most this many clusters (FAT) or extents (NTFS) of a volume find.
inline constexpr std::size_t kTextPreviewPieces = 2;

enum class PreviewShape {
    FixedPicture,  // a built-in picture of the kind; no data is read
    Bitmap,        // ".BMP"
    Picture,       // ".JPG", ".GIF", ".PNG"
    Text,          // everything else
};

// How a listed name is previewed, by its extension (any case; ".jpeg" is text).
[[nodiscard]] PreviewShape previewShapeOf(std::string_view name);
// The built-in picture for a fixed-picture name: "WAV", "AVI" or "EXEDLL"; empty otherwise.
[[nodiscard]] std::string_view fixedPictureOf(std::string_view name);

// Whether a find is refused before the preview opens: a volume find with no locator, size 0
// or more than kPreviewLimitBytes. Recycle-bin finds and fixed pictures are never refused.
[[nodiscard]] bool previewRefused(const ResultRow& row);

struct PreviewBytes {
    std::vector<std::byte> bytes;
    SourceCheck source = SourceCheck::Same;  // anything else: nothing was read
};

// The first bytes of the find's data, at most its size, read through the session once its
// source proved to be the scanned volume. Unreadable sectors come back as zeros, so what
// follows keeps its place; a find that cannot be located gives no bytes.
[[nodiscard]] PreviewBytes ReadPreviewBytes(ScanSession& session, const ResultRow& row);

}  // namespace tallowin
