#pragma once
// FAT volumes for the engine's tests: hand-built ones in memory (boot sector, FAT, directory
// entries) and image files, each with a scan context and the scan loop the drivers run.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fat/fat_dir_entry.h"
#include "engine/fat/fat_dir_scan.h"
#include "engine/fat/fat_geometry.h"
#include "engine/fat/fat_restore.h"
#include "engine/fat/fat_state.h"
#include "engine/scan_context.h"
#include "engine/volume/volume_state.h"
#include "engine/volume_files.h"
#include "platform/raw_volume.h"
#include "results/result_rows.h"
#include "scan/name_mask.h"
#include "scan/results_store.h"

namespace tallowin::fattest {

using Entry = std::array<std::byte, kFatDirEntryBytes>;

inline void put(std::span<std::byte> b, std::size_t at, std::uint64_t value, unsigned width)
{
    for (unsigned i = 0; i < width; ++i)
        b[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}

inline constexpr std::uint16_t packDate(int year, int month, int day)
{
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
inline constexpr std::uint16_t packTime(int hours, int minutes, int seconds = 0)
{
    return static_cast<std::uint16_t>((hours << 11) | (minutes << 5) | (seconds / 2));
}
inline constexpr std::uint16_t kDate2016 = packDate(2016, 3, 7);
inline constexpr std::uint16_t kNoon = packTime(12, 0);

// A short entry. `name11` is the 8 + 3 bytes as stored (padded with spaces here).
inline Entry shortEntry(std::string_view name11, std::uint8_t attributes, std::uint32_t cluster, std::uint32_t size,
                        std::uint16_t date = kDate2016, std::uint16_t time = kNoon)
{
    Entry e {};
    for (std::size_t i = 0; i < 11; ++i)
        e[i] = static_cast<std::byte>(i < name11.size() ? static_cast<unsigned char>(name11[i]) : ' ');
    e[11] = static_cast<std::byte>(attributes);
    put(e, 20, cluster >> 16, 2);
    put(e, 22, time, 2);
    put(e, 24, date, 2);
    put(e, 26, cluster & 0xFFFF, 2);
    put(e, 28, size, 4);
    return e;
}

inline Entry deleted(Entry e)
{
    e[0] = std::byte {kFatDeletedMark};
    return e;
}

// The long-name entries of `name` for the short entry `forShort`, in disk order (last part
// first), with the 0x0000 end and the 0xFFFF fill a real volume carries.
inline std::vector<Entry> longEntries(std::u16string_view name, const Entry& forShort, bool isDeleted = false)
{
    static constexpr std::array<std::size_t, 13> kOffsets {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    const auto checksum = shortNameChecksum(ByteSpan(forShort));
    const std::size_t parts = (name.size() + 12) / 13;
    std::vector<Entry> out;
    for (std::size_t p = parts; p-- > 0;) {
        Entry e {};
        e[0] = static_cast<std::byte>(isDeleted ? kFatDeletedMark : ((p + 1) | (p + 1 == parts ? 0x40 : 0)));
        e[11] = std::byte {kFatAttrLongName};
        e[13] = static_cast<std::byte>(checksum);
        for (std::size_t i = 0; i < 13; ++i) {
            const std::size_t at = p * 13 + i;
            const std::uint16_t unit = at < name.size() ? name[at] : at == name.size() ? 0x0000 : 0xFFFF;
            put(e, kOffsets[i], unit, 2);
        }
        out.push_back(e);
    }
    return out;
}

// The short entry `e` with its long name in front of it, both marked deleted when `isDeleted`.
inline std::vector<Entry> named(std::u16string_view longName, const Entry& e, bool isDeleted = false)
{
    auto all = longEntries(longName, e, isDeleted);
    all.push_back(isDeleted ? deleted(e) : e);
    return all;
}

// The groups' entries one after another, as a folder holds them.
inline std::vector<Entry> join(std::initializer_list<std::vector<Entry>> groups)
{
    std::vector<Entry> out;
    for (const auto& g : groups)
        out.insert(out.end(), g.begin(), g.end());
    return out;
}

inline FatDirEntry view(const Entry& e)
{
    return FatDirEntry(ByteSpan(e));
}

// A FAT16 or FAT32 volume in memory.
class MemoryFat {
public:
    struct Layout {
        std::uint8_t kind = kFsFat16;
        std::uint32_t bytesPerSector = 512;
        std::uint8_t sectorsPerCluster = 1;
        std::uint16_t reservedSectors = 1;
        std::uint8_t numberOfFats = 2;
        std::uint32_t sectorsPerFat = 32;
        std::uint16_t rootEntries = 512;  // FAT16 only
        std::uint32_t totalSectors = 8192;  // the boot sector's 32-bit total
        std::uint32_t imageSectors = 0;     // bytes held in memory; 0: the total
    };

    explicit MemoryFat(Layout layout) : layout_(layout)
    {
        if (layout_.kind == kFsFat32)
            layout_.rootEntries = 0;
        const std::uint64_t sectors = layout_.imageSectors != 0 ? layout_.imageSectors : layout_.totalSectors;
        bytes_.assign(sectors * layout_.bytesPerSector, std::byte {0});
        auto& b = bytes_;
        b[0] = std::byte {0xEB};
        b[1] = std::byte {0x3C};
        b[2] = std::byte {0x90};
        std::memcpy(b.data() + 3, "MSWIN4.1", 8);
        put(b, 11, layout_.bytesPerSector, 2);
        b[13] = static_cast<std::byte>(layout_.sectorsPerCluster);
        put(b, 14, layout_.reservedSectors, 2);
        b[16] = static_cast<std::byte>(layout_.numberOfFats);
        put(b, 17, layout_.rootEntries, 2);
        put(b, 32, layout_.totalSectors, 4);
        if (layout_.kind == kFsFat32) {
            put(b, 36, layout_.sectorsPerFat, 4);
            put(b, 44, 2, 4);
            std::memcpy(b.data() + 82, "FAT32   ", 8);
        } else {
            put(b, 22, layout_.sectorsPerFat, 2);
            std::memcpy(b.data() + 54, "FAT16   ", 8);
        }
        put(b, 510, 0xAA55, 2);
        setFat(0, 0x0FFFFFF8);
        setFat(1, 0x0FFFFFFF);
        if (layout_.kind == kFsFat32)
            setFat(2, 0x0FFFFFFF);
    }

    [[nodiscard]] const Layout& layout() const { return layout_; }
    [[nodiscard]] std::vector<std::byte>& bytes() { return bytes_; }
    [[nodiscard]] std::uint64_t clusterBytes() const { return std::uint64_t {layout_.sectorsPerCluster} * layout_.bytesPerSector; }
    [[nodiscard]] std::uint64_t rootOffset() const
    {
        return (std::uint64_t {layout_.reservedSectors} + std::uint64_t {layout_.numberOfFats} * layout_.sectorsPerFat) *
               layout_.bytesPerSector;
    }
    [[nodiscard]] std::uint64_t clusterOffset(std::uint64_t cluster) const
    {
        const std::uint64_t rootBytes = layout_.kind == kFsFat32 ? 0 : std::uint64_t {layout_.rootEntries} * 32;
        return rootOffset() + rootBytes + (cluster - 2) * clusterBytes();
    }
    // Where the entries of a folder start: the root region (FAT16), or a cluster.
    [[nodiscard]] std::uint64_t folderOffset(std::uint32_t cluster) const
    {
        return cluster == 0 ? (layout_.kind == kFsFat32 ? clusterOffset(2) : rootOffset()) : clusterOffset(cluster);
    }

    void setFat(std::uint32_t cluster, std::uint32_t value)
    {
        const std::uint64_t at = std::uint64_t {layout_.reservedSectors} * layout_.bytesPerSector;
        if (layout_.kind == kFsFat32)
            put(bytes_, at + 4 * std::uint64_t {cluster}, value, 4);
        else
            put(bytes_, at + 2 * std::uint64_t {cluster}, value & 0xFFFF, 2);
    }
    void chain(std::initializer_list<std::uint32_t> clusters)
    {
        const std::vector<std::uint32_t> c(clusters);
        for (std::size_t i = 0; i < c.size(); ++i)
            setFat(c[i], i + 1 < c.size() ? c[i + 1] : 0x0FFFFFFF);
    }

    // Writes entries one after another from `offset` on; returns the offset after them.
    std::uint64_t putEntries(std::uint64_t offset, const std::vector<Entry>& entries)
    {
        for (const auto& e : entries) {
            std::memcpy(bytes_.data() + offset, e.data(), e.size());
            offset += e.size();
        }
        return offset;
    }
    // A folder: "." and ".." then `entries`, spread over `clusters` in order (the FAT is not
    // touched). Entries that do not fit are dropped.
    void folder(const std::vector<std::uint32_t>& clusters, std::uint32_t parent, const std::vector<Entry>& entries)
    {
        std::vector<Entry> all {shortEntry(".", kFatAttrDirectory, clusters.front(), 0),
                                shortEntry("..", kFatAttrDirectory, parent, 0)};
        all.insert(all.end(), entries.begin(), entries.end());
        const std::size_t perCluster = clusterBytes() / kFatDirEntryBytes;
        for (std::size_t i = 0; i < all.size() && i / perCluster < clusters.size(); ++i) {
            const auto at = clusterOffset(clusters[i / perCluster]) + (i % perCluster) * kFatDirEntryBytes;
            std::memcpy(bytes_.data() + at, all[i].data(), all[i].size());
        }
    }
    void folder(std::uint32_t cluster, std::uint32_t parent, const std::vector<Entry>& entries)
    {
        folder(std::vector<std::uint32_t> {cluster}, parent, entries);
    }
    void fill(std::uint64_t offset, std::uint64_t length, std::uint8_t seed)
    {
        for (std::uint64_t i = 0; i < length; ++i)
            bytes_[offset + i] = static_cast<std::byte>((seed + i * 7 + i / 251) & 0xFF);
    }

private:
    Layout layout_;
    std::vector<std::byte> bytes_;
};

// A drive "X:" over a volume, with everything an engine run needs.
class FatRun {
public:
    explicit FatRun(std::vector<std::byte> image, std::uint32_t sectorSize = 512)
        : FatRun(std::make_shared<platform::MemoryVolume>(std::move(image), sectorSize))
    {
    }
    explicit FatRun(std::shared_ptr<platform::MemoryVolume> memory)
        : volume([memory](std::string_view) -> std::unique_ptr<platform::RawVolume> {
                     return std::make_unique<SharedMemory>(memory);
                 },
                 [this](std::string_view) { return driveThere; })
    {
        volume.state.Drive = "X:";
    }
    explicit FatRun(const std::filesystem::path& image)
        : volume([image](std::string_view) { return platform::openRawVolume(image); },
                 [this](std::string_view) { return driveThere; })
    {
        volume.state.Drive = "X:";
    }

    // Detection, geometry and the FAT, as a scan start does them.
    [[nodiscard]] bool open(std::string_view drive = "X:")
    {
        volume.state.FsKind = volume.GetFileSystem(drive);
        return ReadFATGeometry(volume, fat) && LoadFATTable(volume, fat);
    }

    ScanContext ctx() { return {volume, results, active, *pump, *progress, *files}; }
    ReadContext reader() { return {volume, active, *pump}; }

    // The FAT branch of the quick-scan driver: the root, the listing, the sort, then every
    // folder of DirList up to its current end.
    void scan(Sender sender = Sender::QuickScan)
    {
        results.ClearResults();
        results.resetCounters();
        fat.DirList = {volume.state.Drive + "\\"};
        active = true;
        auto c = ctx();
        ScanDir(c, fat, fat.DirList.front());
        std::sort(fat.DirList.begin(), fat.DirList.end(),
                  [](const std::string& a, const std::string& b) { return foldCase(a) < foldCase(b); });
        for (std::size_t i = 0; i < fat.DirList.size() && active; ++i)
            FATFind1(c, fat, sender, fat.DirList[i]);
        active = false;
    }

    // Every find of the store as a row (its key and record), in the store's order: sections
    // first, then OtherList.
    [[nodiscard]] std::vector<ResultRow> finds() const
    {
        std::vector<ResultRow> out;
        for (auto& f : allFinds(results))
            out.push_back(std::move(f.row));
        return out;
    }
    [[nodiscard]] std::optional<ResultRow> find(std::string_view name, std::string_view path = {}) const
    {
        for (auto& f : finds())
            if (f.name == name && (path.empty() || f.find.folder == path))
                return f;
        return std::nullopt;
    }
    // The find listed under a key of a section, in one line: "locator|folder|date|size"; empty
    // when there is none.
    [[nodiscard]] std::string keyed(std::string_view section, std::string_view key) const
    {
        const auto* index = results.lookup(section, key);
        return index ? summary(results.find(*index)) : std::string {};
    }
    [[nodiscard]] static std::string summary(const tallowin::Find& f)
    {
        return std::to_string(f.locator) + "|" + f.folder + "|" + f.date + "|" + std::to_string(f.size);
    }
    // Restores one find into `dir` as the recovery run does.
    RestoreResult restore(const ResultRow& row, const std::filesystem::path& dir, std::size_t rowIndex = 0)
    {
        RestoreNames names(dir);
        auto r = reader();
        return RestoreFileFAT(r, fat, row.find, names, row.name, rowIndex);
    }
    [[nodiscard]] bool listed(std::string_view folder) const
    {
        const auto wanted = foldCase(folder);
        return std::any_of(fat.DirList.begin(), fat.DirList.end(), [&](const std::string& d) { return foldCase(d) == wanted; });
    }

    bool driveThere = true;
    VolumeAccess volume;
    FatState fat;
    ResultsStore results;
    std::atomic<bool> active {true};
    NullPump nullPump;
    ScanProgress nullProgress;
    NoVolumeFiles noFiles;
    Pump* pump = &nullPump;
    ScanProgress* progress = &nullProgress;
    const VolumeFiles* files = &noFiles;

private:
    struct SharedMemory final : platform::RawVolume {
        explicit SharedMemory(std::shared_ptr<platform::MemoryVolume> m) : m_(std::move(m)) {}
        bool readAt(std::uint64_t o, std::span<std::byte> out) override { return m_->readAt(o, out); }
        std::uint32_t logicalSectorSize() const override { return m_->logicalSectorSize(); }
        std::uint64_t size() const override { return m_->size(); }
        std::shared_ptr<platform::MemoryVolume> m_;
    };
};

// A pump that clears the run flag after a number of calls: Stop pressed mid-run.
class StopAfter final : public Pump {
public:
    StopAfter(std::atomic<bool>& active, int calls) : active_(active), left_(calls) {}
    void pump() override
    {
        if (--left_ <= 0)
            active_ = false;
    }

private:
    std::atomic<bool>& active_;
    int left_;
};

}  // namespace tallowin::fattest
