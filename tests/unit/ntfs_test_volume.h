#pragma once
// Hand-built NTFS structures for the engine's tests: file records, boot sectors and a small
// volume in memory, plus a scan context over them.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/ntfs/ntfs_restore.h"
#include "engine/ntfs/ntfs_state.h"
#include "engine/scan_context.h"
#include "engine/volume/volume_state.h"
#include "engine/volume_files.h"
#include "platform/raw_volume.h"
#include "results/result_rows.h"
#include "scan/results_store.h"

namespace tallowin::test {

inline std::vector<std::byte> bytesOf(std::initializer_list<int> values)
{
    std::vector<std::byte> out;
    for (int v : values)
        out.push_back(static_cast<std::byte>(v));
    return out;
}

inline void putLE(std::span<std::byte> b, std::size_t at, std::uint64_t value, unsigned width)
{
    for (unsigned i = 0; i < width; ++i)
        b[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}

// What a non-resident attribute header says besides its size and runs.
struct AttributePiece {
    std::uint16_t flags = 0;             // 0x0001 compressed, 0x4000 encrypted, 0x8000 sparse
    std::uint8_t compressionUnit = 0;    // log2 of the clusters per unit
    std::u16string name;                 // a named stream
    std::uint64_t firstVcn = 0;          // a later piece of a run list split over records
    std::uint64_t lastVcn = 0;
    std::uint32_t type = 0x80;
};

[[nodiscard]] inline AttributePiece withFlags(std::uint16_t flags, std::uint8_t compressionUnit = 0)
{
    AttributePiece p;
    p.flags = flags;
    p.compressionUnit = compressionUnit;
    return p;
}

// One entry of an attribute list: where an attribute (or a piece of one) of the file lives.
struct ListEntry {
    std::uint32_t type = 0;
    std::uint64_t firstVcn = 0;
    std::uint64_t record = 0;  // file reference (number | sequence << 48)
    std::u16string name;
    std::uint16_t id = 0;
};

// One file record as a volume holds it: fields, attributes, and the update-sequence array
// with the sequence number written over the end of every 512-byte block.
class RecordBuilder {
public:
    explicit RecordBuilder(std::uint16_t flags, std::uint32_t size = 1024) : bytes_(size)
    {
        std::memcpy(bytes_.data(), "FILE", 4);
        putLE(bytes_, 0x04, kArrayOffset, 2);
        putLE(bytes_, 0x06, size / 512 + 1, 2);
        putLE(bytes_, 0x10, 1, 2);  // the sequence number the references below carry
        putLE(bytes_, 0x16, flags, 2);
        at_ = (kArrayOffset + 2 * (size / 512 + 1) + 7) / 8 * 8;
        putLE(bytes_, 0x14, at_, 2);
    }

    RecordBuilder& standardInformation(std::uint64_t creationFileTime, std::uint32_t fileAttributes = 0,
                                       std::uint64_t modificationFileTime = 0)
    {
        std::vector<std::byte> content(72);
        putLE(content, 0, creationFileTime, 8);
        putLE(content, 8, modificationFileTime, 8);
        putLE(content, 0x20, fileAttributes, 4);
        return resident(0x10, content);
    }
    RecordBuilder& fileName(std::uint64_t parent, const std::u16string& name, std::uint8_t nameSpace = 1)
    {
        std::vector<std::byte> content(0x42 + 2 * name.size());
        putLE(content, 0, parent | (std::uint64_t {1} << 48), 8);
        content[0x40] = static_cast<std::byte>(name.size());
        content[0x41] = static_cast<std::byte>(nameSpace);
        for (std::size_t i = 0; i < name.size(); ++i)
            putLE(content, 0x42 + 2 * i, name[i], 2);
        return resident(0x30, content);
    }
    RecordBuilder& residentData(const std::vector<std::byte>& content, const std::u16string& streamName = {})
    {
        return resident(0x80, content, streamName);
    }
    RecordBuilder& indexRoot() { return resident(0x90, std::vector<std::byte>(0x20)); }

    // `initialized`: bytes that hold data (UINT64_MAX: all of them).
    RecordBuilder& nonResidentData(std::uint64_t dataSize, const std::vector<std::byte>& runList)
    {
        return nonResidentData(dataSize, runList, AttributePiece {}, UINT64_MAX);
    }
    RecordBuilder& nonResidentData(std::uint64_t dataSize, const std::vector<std::byte>& runList, const AttributePiece& piece,
                                   std::uint64_t initialized = UINT64_MAX)
    {
        const std::size_t nameAt = 0x40;
        const std::size_t runsAt = (nameAt + 2 * piece.name.size() + 7) / 8 * 8;
        const std::size_t length = (runsAt + runList.size() + 1 + 7) / 8 * 8;
        header(piece.type, length);
        bytes_[at_ + 8] = std::byte {1};
        bytes_[at_ + 9] = static_cast<std::byte>(piece.name.size());
        putLE(bytes_, at_ + 0x0A, nameAt, 2);
        putLE(bytes_, at_ + 0x0C, piece.flags, 2);
        putLE(bytes_, at_ + 0x10, piece.firstVcn, 8);
        putLE(bytes_, at_ + 0x18, piece.lastVcn, 8);
        putLE(bytes_, at_ + 0x20, runsAt, 2);
        bytes_[at_ + 0x22] = static_cast<std::byte>(piece.compressionUnit);
        if (piece.firstVcn == 0) {
            putLE(bytes_, at_ + 0x28, (dataSize + 4095) / 4096 * 4096, 8);
            putLE(bytes_, at_ + 0x30, dataSize, 8);
            putLE(bytes_, at_ + 0x38, std::min(initialized, dataSize), 8);
        }
        for (std::size_t i = 0; i < piece.name.size(); ++i)
            putLE(bytes_, at_ + nameAt + 2 * i, piece.name[i], 2);
        std::copy(runList.begin(), runList.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + runsAt));
        at_ += length;
        return *this;
    }
    static std::vector<std::byte> attributeListContent(const std::vector<ListEntry>& entries)
    {
        std::vector<std::byte> content;
        for (const auto& e : entries) {
            const std::size_t length = (0x1A + 2 * e.name.size() + 7) / 8 * 8;
            std::vector<std::byte> entry(length);
            putLE(entry, 0x00, e.type, 4);
            putLE(entry, 0x04, length, 2);
            entry[0x06] = static_cast<std::byte>(e.name.size());
            entry[0x07] = static_cast<std::byte>(0x1A);
            putLE(entry, 0x08, e.firstVcn, 8);
            putLE(entry, 0x10, e.record, 8);
            putLE(entry, 0x18, e.id, 2);
            for (std::size_t i = 0; i < e.name.size(); ++i)
                putLE(entry, 0x1A + 2 * i, e.name[i], 2);
            content.insert(content.end(), entry.begin(), entry.end());
        }
        return content;
    }
    RecordBuilder& attributeList(const std::vector<ListEntry>& entries) { return resident(0x20, attributeListContent(entries)); }
    // A raw attribute header with any length, for damaged records.
    RecordBuilder& rawAttribute(std::uint32_t type, std::uint32_t length)
    {
        putLE(bytes_, at_, type, 4);
        putLE(bytes_, at_ + 4, length, 4);
        at_ += length == 0 ? 8 : length;
        return *this;
    }
    // Ends the attributes (the end marker's length field left 0, as ntfs-3g writes it) and
    // puts the sequence number over the block ends, saving what was there in the array.
    // The record's own sequence number (references to it carry it too).
    RecordBuilder& sequence(std::uint16_t value)
    {
        putLE(bytes_, 0x10, value, 2);
        return *this;
    }
    // An extension record: the base record's file reference.
    RecordBuilder& baseRecord(std::uint64_t reference)
    {
        putLE(bytes_, 0x20, reference, 8);
        return *this;
    }
    std::vector<std::byte> build(std::uint16_t sequence = 0x0102)
    {
        putLE(bytes_, at_, 0xFFFFFFFF, 4);
        putLE(bytes_, 0x18, at_ + 8, 4);
        putLE(bytes_, 0x1C, bytes_.size(), 4);
        putLE(bytes_, kArrayOffset, sequence, 2);
        for (std::size_t i = 1; i <= bytes_.size() / 512; ++i) {
            const auto end = 512 * i - 2;
            bytes_[kArrayOffset + 2 * i] = bytes_[end];
            bytes_[kArrayOffset + 2 * i + 1] = bytes_[end + 1];
            putLE(bytes_, end, sequence, 2);
        }
        return bytes_;
    }
    [[nodiscard]] std::size_t position() const { return at_; }

private:
    static constexpr std::size_t kArrayOffset = 0x30;

    void header(std::uint32_t type, std::size_t length)
    {
        putLE(bytes_, at_, type, 4);
        putLE(bytes_, at_ + 4, length, 4);
    }
    RecordBuilder& resident(std::uint32_t type, const std::vector<std::byte>& content, const std::u16string& name = {})
    {
        const std::size_t contentAt = (0x18 + 2 * name.size() + 7) / 8 * 8;
        const std::size_t length = (contentAt + content.size() + 7) / 8 * 8;
        header(type, length);
        bytes_[at_ + 9] = static_cast<std::byte>(name.size());
        putLE(bytes_, at_ + 0x0A, 0x18, 2);
        for (std::size_t i = 0; i < name.size(); ++i)
            putLE(bytes_, at_ + 0x18 + 2 * i, name[i], 2);
        putLE(bytes_, at_ + 0x10, content.size(), 4);
        putLE(bytes_, at_ + 0x14, contentAt, 2);
        std::copy(content.begin(), content.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + contentAt));
        at_ += length;
        return *this;
    }

    std::vector<std::byte> bytes_;
    std::size_t at_ = 0;
};

// A boot sector with the fields the engine reads.
inline std::vector<std::byte> ntfsBootSector(std::uint16_t bytesPerSector, std::uint8_t sectorsPerClusterByte,
                                             std::uint64_t totalSectors, std::uint64_t mftCluster,
                                             std::uint64_t serial = 0x1122334455667788ull)
{
    std::vector<std::byte> b(std::max<std::size_t>(512, bytesPerSector));
    b[0] = std::byte {0xEB};
    b[1] = std::byte {0x52};
    b[2] = std::byte {0x90};
    std::memcpy(b.data() + 3, "NTFS    ", 8);
    putLE(b, 0x0B, bytesPerSector, 2);
    b[0x0D] = static_cast<std::byte>(sectorsPerClusterByte);
    putLE(b, 0x28, totalSectors, 8);
    putLE(b, 0x30, mftCluster, 8);
    putLE(b, 0x48, serial, 8);
    b[510] = std::byte {0x55};
    b[511] = std::byte {0xAA};
    return b;
}

// A run list from absolute (first cluster, count) pairs, each field in as few bytes as it needs.
inline std::vector<std::byte> encodeRunList(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& extents)
{
    std::vector<std::byte> out;
    std::int64_t previous = 0;
    for (const auto& [first, count] : extents) {
        const std::int64_t offset = static_cast<std::int64_t>(first) - previous;
        previous = static_cast<std::int64_t>(first);
        unsigned countWidth = 1;
        while (countWidth < 8 && (count >> (8 * countWidth)) != 0)
            ++countWidth;
        unsigned offsetWidth = 1;
        while (offsetWidth < 8) {
            const std::int64_t low = -(std::int64_t {1} << (8 * offsetWidth - 1));
            const std::int64_t high = (std::int64_t {1} << (8 * offsetWidth - 1)) - 1;
            if (offset >= low && offset <= high)
                break;
            ++offsetWidth;
        }
        out.push_back(static_cast<std::byte>(offsetWidth << 4 | countWidth));
        for (unsigned i = 0; i < countWidth; ++i)
            out.push_back(static_cast<std::byte>((count >> (8 * i)) & 0xFF));
        for (unsigned i = 0; i < offsetWidth; ++i)
            out.push_back(static_cast<std::byte>((static_cast<std::uint64_t>(offset) >> (8 * i)) & 0xFF));
    }
    out.push_back(std::byte {0});
    return out;
}

// Bytes shared with the volume a VolumeAccess opens, and ranges whose reads fail.
struct VolumeBytes {
    std::vector<std::byte> bytes;
    std::uint32_t sectorSize = 512;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> failing;  // [from, to) byte ranges
    std::uint64_t virtualBase = 0;  // the bytes lie at this offset of a larger, empty volume
    std::uint64_t virtualSize = 0;  // 0: the size of `bytes`
    int opens = 0;
    std::uint64_t reads = 0;
};

class SharedVolume final : public platform::RawVolume {
public:
    explicit SharedVolume(std::shared_ptr<VolumeBytes> data) : data_(std::move(data)) {}
    bool readAt(std::uint64_t offset, std::span<std::byte> out) override
    {
        ++data_->reads;
        if (offset % data_->sectorSize != 0 || out.size() % data_->sectorSize != 0)
            return false;
        for (const auto& [from, to] : data_->failing)
            if (offset < to && offset + out.size() > from)
                return false;
        if (offset >= size())
            return out.empty();
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto at = offset + i;
            if (at >= data_->virtualBase && at - data_->virtualBase < data_->bytes.size())
                out[i] = data_->bytes[at - data_->virtualBase];
        }
        return true;
    }
    [[nodiscard]] std::uint32_t logicalSectorSize() const override { return data_->sectorSize; }
    [[nodiscard]] std::uint64_t size() const override
    {
        return data_->virtualSize ? data_->virtualSize : data_->bytes.size();
    }

private:
    std::shared_ptr<VolumeBytes> data_;
};

// A volume of 4 KiB clusters (8 sectors of 512 bytes) with its MFT of 1 KiB records at
// cluster 4. `records[n]` is record n (empty: left zero); record 0 is made to describe the MFT
// and record 5 becomes the root folder unless the caller gave them.
inline constexpr std::uint64_t kMftCluster = 4;
inline std::shared_ptr<VolumeBytes> syntheticVolume(std::vector<std::vector<std::byte>> records,
                                                    std::uint64_t totalClusters = 256)
{
    if (records.size() < 6)
        records.resize(6);
    const std::uint64_t mftClusters = (records.size() * 1024 + 4095) / 4096;
    if (records[0].empty())
        records[0] = RecordBuilder(1)
                         .standardInformation(0)
                         .fileName(5, u"$MFT")
                         .nonResidentData(records.size() * 1024, encodeRunList({{kMftCluster, mftClusters}}))
                         .build();
    if (records[5].empty())
        records[5] = RecordBuilder(3).standardInformation(0).fileName(5, u".").indexRoot().build();
    auto data = std::make_shared<VolumeBytes>();
    data->bytes.resize(totalClusters * 4096);
    auto boot = ntfsBootSector(512, 8, totalClusters * 8, kMftCluster);
    std::memcpy(data->bytes.data(), boot.data(), boot.size());
    for (std::size_t n = 0; n < records.size(); ++n)
        if (!records[n].empty())
            std::memcpy(data->bytes.data() + kMftCluster * 4096 + n * 1024, records[n].data(), records[n].size());
    return data;
}

class CountingPump final : public Pump {
public:
    void pump() override { ++count; }
    std::uint64_t count = 0;
};

// Remembers what a scan showed.
class RecordingProgress final : public ScanProgress {
public:
    void percent(Sender, int p, int bar) override { lastPercent = p, lastBar = bar, ++percentCalls; }
    void bar(Sender s, int width) override { lastBarSender = s, lastBar = width; }
    void scanned(Sender, std::uint64_t count) override { lastScanned = count; }
    void foundTotal(Sender, std::uint64_t total) override { lastTotal = total; }
    int lastPercent = -1, lastBar = -1, percentCalls = 0;
    Sender lastBarSender = Sender::AdvancedScan;
    std::uint64_t lastScanned = 0, lastTotal = 0;
};

// A drive "X:" backed by shared bytes, with everything a scan or restore needs around it.
struct NtfsHarness {
    explicit NtfsHarness(std::shared_ptr<VolumeBytes> data, std::string drive = "X:")
        : bytes(std::move(data)),
          volume([this](std::string_view) -> std::unique_ptr<platform::RawVolume> {
                     ++bytes->opens;
                     return std::make_unique<SharedVolume>(bytes);
                 },
                 [this](std::string_view d) { return driveThere && d == volume.state.Drive; })
    {
        volume.state.Drive = std::move(drive);
        volume.state.FsKind = kFsNtfs;
        ScanActive = true;
    }
    ScanContext context() { return {volume, results, ScanActive, pump, progress, files}; }
    ReadContext reader() { return {volume, ScanActive, pump}; }

    std::shared_ptr<VolumeBytes> bytes;
    bool driveThere = true;
    VolumeAccess volume;
    NtfsState ntfs;
    ResultsStore results;
    std::atomic<bool> ScanActive {false};
    CountingPump pump;
    RecordingProgress progress;
    NoVolumeFiles files;
};

// Restores one find into `dir` as the recovery run does (the run flag is the harness's).
inline RestoreResult restoreInto(ReadContext ctx, const NtfsState& ntfs, const ResultRow& row,
                                 const std::filesystem::path& dir, std::size_t rowIndex = 0)
{
    RestoreNames names(dir);
    return RestoreFileNTFS(ctx, ntfs, row.find, names, row.name, rowIndex);
}

// Every find of a store as (key, record), OtherList included.
inline std::vector<ResultRow> allFinds(const ResultsStore& store)
{
    std::vector<ResultRow> out;
    for (auto& f : tallowin::allFinds(store))
        out.push_back(std::move(f.row));
    return out;
}

}  // namespace tallowin::test
