/*
 * Decides from a listed name's extension how a find is previewed, and reads the preview's bytes
 * into memory only. previewShapeOf and fixedPictureOf classify the name, and previewRefused
 * screens a row before a preview opens. ReadPreviewBytes checks the session's source first. It
 * then reads from the recycle-bin file, or along the engine's restore plan for NTFS and
 * FAT16/FAT32 finds.
 */
#include "results/preview_data.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "engine/fat/fat_restore.h"
#include "engine/ntfs/ntfs_restore.h"
#include "platform/host_path.h"
#include "results/results_view.h"

namespace tallowin {
namespace {

// Only ASCII a to z are folded, and other bytes stay as they are. Any-case names therefore compare
// equal to the upper-case extension table.
std::string upperAscii(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Reads at most min(size, kRecycledPreviewBytes), looping because one read may return fewer bytes
// than asked. A failed or zero-length read ends early, and the buffer is trimmed to what arrived.
// A file that no longer opens gives no bytes.
std::vector<std::byte> readRecycled(const ScanSession& session, const Find& find)
{
    std::vector<std::byte> out;
    const auto file = session.files().openFile(find.folder);
    if (!file)
        return out;
    out.resize(static_cast<std::size_t>(std::min(file->size(), kRecycledPreviewBytes)));
    std::size_t filled = 0;
    while (filled < out.size()) {
        const auto got = file->read(std::span<std::byte>(out).subspan(filled));
        if (!got || *got == 0)
            break;
        filled += *got;
    }
    out.resize(filled);
    return out;
}

}  // namespace

std::string_view fixedPictureOf(std::string_view name)
{
    struct Fixed {
        std::string_view extension;
        std::string_view picture;
    };
    static constexpr std::array<Fixed, 11> kFixed {{
        {"WAV", "WAV"}, {"MP3", "WAV"},
        {"AVI", "AVI"}, {"MOV", "AVI"}, {"MPEG", "AVI"}, {"MPG", "AVI"},
        {"EXE", "EXEDLL"}, {"COM", "EXEDLL"}, {"DLL", "EXEDLL"}, {"BAT", "EXEDLL"}, {"DAT", "EXEDLL"},
    }};
    // A name with no dot has no extension and so no fixed picture.
    if (name.find('.') == std::string_view::npos)
        return {};
    const auto ext = upperAscii(extensionOf(name));
    for (const auto& f : kFixed)
        if (f.extension == ext)
            return f.picture;
    return {};
}

PreviewShape previewShapeOf(std::string_view name)
{
    // Fixed pictures are tested first, so "clip.MP3" is a FixedPicture and never falls through to
    // Text.
    if (!fixedPictureOf(name).empty())
        return PreviewShape::FixedPicture;
    if (name.find('.') == std::string_view::npos)
        return PreviewShape::Text;
    const auto ext = upperAscii(extensionOf(name));
    if (ext == "BMP")
        return PreviewShape::Bitmap;
    if (ext == "JPG" || ext == "GIF" || ext == "PNG")
        return PreviewShape::Picture;
    return PreviewShape::Text;
}

bool previewRefused(const ResultRow& row)
{
    if (previewShapeOf(row.name) == PreviewShape::FixedPicture)
        return false;
    if (row.find.recycled())
        return false;
    // Example: a find of 2,000,000 bytes exceeds kPreviewLimitBytes (1024000) and is refused,
    // while one of exactly 1024000 bytes is not.
    return row.find.locator == 0 || row.find.size == 0 || row.find.size > kPreviewLimitBytes;
}

PreviewBytes ReadPreviewBytes(ScanSession& session, const ResultRow& row)
{
    PreviewBytes out;
    const auto shape = previewShapeOf(row.name);
    if (shape == PreviewShape::FixedPicture)
        return out;
    // The check runs before any read. Any result but Same returns that value with no bytes.
    out.source = session.check();
    if (out.source != SourceCheck::Same)
        return out;
    const auto& find = row.find;
    if (find.recycled()) {
        out.bytes = readRecycled(session, find);
        return out;
    }
    if (find.locator == 0 || find.size == 0)
        return out;
    const bool text = shape == PreviewShape::Text;
    const auto& v = session.volume.state;
    // Caps every volume read at both the find's size and the preview limit.
    const std::uint64_t limit = std::min(find.size, kPreviewLimitBytes);
    if (find.onNtfs()) {
        const auto plan = planNtfsFind(session.volume, session.ntfs, find);
        // For a text preview the piece cap limits NTFS extents. Other shapes pass SIZE_MAX, so
        // only the byte limit applies to them.
        out.bytes = readPlanBytes(session.volume, plan, limit, text ? kTextPreviewPieces : SIZE_MAX);
    } else if (v.FsKind == kFsFat16 || v.FsKind == kFsFat32) {
        // The floppy's layout is not read for previews.
        const auto plan = planFatFind(v, session.fat, find);
        // FAT's text cap is expressed in bytes as two clusters. Example: with 4096-byte clusters,
        // a 1 MB text find reads min(1024000, 8192) = 8192 bytes. Any other file system kind reads
        // nothing and leaves source as Same.
        out.bytes = readPlanBytes(session.volume, plan, text ? std::min(limit, kTextPreviewPieces * v.BytesPerCluster) : limit);
    }
    return out;
}

}  // namespace tallowin
