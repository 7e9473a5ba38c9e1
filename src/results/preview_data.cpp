#include "results/preview_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>

#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_geometry.h"
#include "engine/ntfs/file_record.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/run_list.h"
#include "results/results_view.h"

namespace tallowin {
namespace {

constexpr std::uint64_t kFirstDataCluster = 2;

std::string upperAscii(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::optional<std::uint64_t> decimal(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Appends `bytes` bytes read from `sector` on; a failed read appends zeros of that length.
void appendRead(VolumeAccess& volume, std::uint64_t sector, std::uint64_t bytes, std::vector<std::byte>& out)
{
    const std::uint64_t perSector = volume.state.BytesPerSector;
    if (bytes == 0 || perSector == 0)
        return;
    const std::uint64_t rounded = (bytes + perSector - 1) / perSector * perSector;
    std::vector<std::byte> buffer(static_cast<std::size_t>(rounded));
    static_cast<void>(volume.ReadSector(sector, buffer));  // zero-filled when it fails
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
}

std::vector<std::byte> readRecycled(AppState& app, const FindValue& find)
{
    std::vector<std::byte> out;
    const auto host = app.files.hostPath(find.path);
    if (!host)
        return out;
    std::ifstream in(*host, std::ios::binary);
    if (!in)
        return out;
    out.resize(static_cast<std::size_t>(kRecycledPreviewBytes));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return out;
}

std::vector<std::byte> readFat(AppState& app, std::uint64_t cluster, std::uint64_t size, bool text)
{
    std::vector<std::byte> out;
    const auto& v = app.volume.state;
    if (cluster < kFirstDataCluster || v.BytesPerCluster == 0 || cluster > UINT32_MAX)
        return out;
    const std::uint64_t wanted = text ? std::min<std::uint64_t>(size, kTextPreviewPieces * v.BytesPerCluster) : size;
    // A chain the FAT still holds and whose length fits the size is followed; a deleted
    // file's chain is freed, so its data is taken as one run from its first cluster.
    std::vector<std::uint32_t> chain;
    if (v.FsKind == kFsFat16)
        chain = GetFAT16Chain(app.fat, static_cast<std::uint32_t>(cluster));
    else if (v.FsKind == kFsFat32)
        chain = GetFAT32Chain(app.fat, static_cast<std::uint32_t>(cluster));
    const std::uint64_t chainBytes = chain.size() * v.BytesPerCluster;
    const bool chainFits = chain.size() >= 2 && (chainBytes > size ? chainBytes - size : size - chainBytes) <= v.BytesPerCluster;
    if (!chainFits) {
        appendRead(app.volume, ClusterToSector(v, app.fat.geometry, cluster), wanted, out);
        return out;
    }
    for (const auto& run : consecutiveRuns(chain)) {
        if (out.size() >= wanted)
            break;
        const std::uint64_t take = std::min<std::uint64_t>(wanted - out.size(), run.count * v.BytesPerCluster);
        appendRead(app.volume, ClusterToSector(v, app.fat.geometry, run.first), take, out);
    }
    return out;
}

std::vector<std::byte> readNtfs(AppState& app, std::uint64_t offset, bool text)
{
    std::vector<std::byte> out;
    DecodeFileRecord(app.ntfs, offset);
    const auto& file = app.ntfs.MFTFile;
    if (file.Resident) {
        const auto length = std::min<std::size_t>(file.ResidentLength, file.ResidentBuf.size());
        out.assign(file.ResidentBuf.begin(), file.ResidentBuf.begin() + static_cast<std::ptrdiff_t>(length));
        return out;
    }
    const auto& v = app.volume.state;
    if (file.FSize == 0 || file.ClusterList.empty() || v.BytesPerCluster == 0
        || !extentsInsideVolume(file.ClusterList, v.ClusterCount))
        return out;
    const std::uint64_t wanted = std::min(file.FSize, kPreviewLimitBytes);
    std::size_t pieces = 0;
    for (const auto& extent : file.ClusterList) {
        if (out.size() >= wanted || (text && pieces == kTextPreviewPieces))
            break;
        ++pieces;
        const std::uint64_t extentBytes = extent.clusterCount * v.BytesPerCluster;
        const std::uint64_t take = std::min<std::uint64_t>(wanted - out.size(), extentBytes);
        appendRead(app.volume, ClusterToSectorNTFS(v, extent.firstCluster), take, out);
    }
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
    const auto find = splitFindValue(row.value);
    if (find.recycled())
        return false;
    const auto locator = decimal(find.locator).value_or(0);
    const auto size = find.size();
    return locator == 0 || size == 0 || size > kPreviewLimitBytes;
}

std::vector<std::byte> ReadPreviewBytes(AppState& app, const ResultRow& row)
{
    const auto find = splitFindValue(row.value);
    if (find.recycled())
        return readRecycled(app, find);
    const auto shape = previewShapeOf(row.name);
    if (shape == PreviewShape::FixedPicture)
        return {};
    const auto locator = decimal(find.locator).value_or(0);
    const std::uint64_t size = std::min(find.size(), kPreviewLimitBytes);
    if (locator == 0 || size == 0)
        return {};
    const bool text = shape == PreviewShape::Text;
    switch (app.volume.state.FsKind) {
    case kFsFat16:
    case kFsFat32: return readFat(app, locator, size, text);
    case kFsNtfs: return readNtfs(app, locator, text);
    default: return {};  // the floppy's layout is not read for previews
    }
}

}  // namespace tallowin
