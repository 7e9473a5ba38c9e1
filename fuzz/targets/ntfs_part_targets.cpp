// Targets of two NTFS decoders on their own: LZNT1 compression units, and the attribute list
// that gathers a file from its base and extension records.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/file_record_set.h"
#include "engine/ntfs/lznt1.h"
#include "engine/ntfs/ntfs_restore.h"
#include "engine/volume/volume_state.h"
#include "fuzz_targets.h"
#include "unit/ntfs_test_volume.h"

namespace tallowin::fuzz {

namespace {

using test::AttributePiece;
using test::RecordBuilder;

// The output sizes a compression unit has: 2 to 16 clusters of 512 B to 4 KiB, and sizes that
// are no multiple of a chunk.
constexpr std::size_t kUnitBytes[] = {1024, 4096, 8192, 16384, 32768, 65536, 5000, 1};

int lznt1Fault() { __builtin_trap(); }

constexpr std::uint64_t kBaseNumber = 30;
constexpr std::uint64_t kBaseReference = kBaseNumber | std::uint64_t {1} << 48;
constexpr std::size_t kRecordBytes = 1024;
// The record an attribute list may name whose bytes are the input's own.
constexpr std::uint64_t kInputRecord = 21;

std::vector<std::byte> fixedUp(std::vector<std::byte> record)
{
    (void)applyFixups(record);
    return record;
}

// Extension records of the base record: names, pieces of a run list split over records, a named
// stream, one that belongs to another file and one freed since.
const std::map<std::uint64_t, std::vector<std::byte>>& extensionRecords()
{
    static const auto records = [] {
        std::map<std::uint64_t, std::vector<std::byte>> out;
        AttributePiece second;
        second.firstVcn = 4;
        second.lastVcn = 9;
        AttributePiece named;
        named.name = u"summary";
        out[16] = fixedUp(RecordBuilder(1)
                              .baseRecord(kBaseReference)
                              .fileName(5, u"name in an extension.txt")
                              .nonResidentData(40000, test::encodeRunList({{200, 4}}), AttributePiece {0, 0, {}, 0, 3})
                              .build());
        out[17] = fixedUp(RecordBuilder(1).baseRecord(kBaseReference).nonResidentData(40000, test::encodeRunList({{300, 6}}), second).build());
        out[18] = fixedUp(RecordBuilder(1).baseRecord(kBaseReference).nonResidentData(3000, test::encodeRunList({{400, 1}}), named).build());
        out[19] = fixedUp(RecordBuilder(1).baseRecord(kBaseReference + 1).fileName(5, u"another file's.txt").build());
        out[20] = fixedUp(RecordBuilder(0).sequence(2).baseRecord(kBaseReference).fileName(5, u"freed.txt").build());
        return out;
    }();
    return records;
}

}  // namespace

int fuzzLznt1(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const ByteSpan in(reinterpret_cast<const std::byte*>(data) + 1, size - 1);
    std::vector<std::byte> out(kUnitBytes[data[0] % std::size(kUnitBytes)], std::byte {0x5A});
    const auto whole = decompressLznt1(in, out);
    if (whole.produced > out.size())
        return lznt1Fault();
    // What no chunk gave reads as zero, as NTFS reads the rest of a unit.
    if (whole.ok && std::any_of(out.begin() + static_cast<std::ptrdiff_t>(whole.produced), out.end(), [](std::byte b) { return b != std::byte {0}; }))
        return lznt1Fault();
    // Where the chunks fit a smaller unit too, it holds the first bytes of the larger one.
    std::vector<std::byte> half(out.size() / 2, std::byte {0x5A});
    if (decompressLznt1(in, half).ok && !std::equal(half.begin(), half.end(), out.begin()))
        return lznt1Fault();
    return 0;
}

int fuzzAttributeList(const std::uint8_t* data, std::size_t size)
{
    const ByteSpan input(reinterpret_cast<const std::byte*>(data), size);
    (void)parseAttributeList(input);

    // The input is the content of a non-resident attribute list of a file whose records are
    // those above (and the input itself as one more).
    std::vector<std::byte> inputRecord(kRecordBytes, std::byte {0});
    if (size != 0)
        std::memcpy(inputRecord.data(), data, std::min(size, kRecordBytes));
    (void)applyFixups(inputRecord);
    AttributePiece list;
    list.type = 0x20;
    const std::uint64_t listBytes = std::min<std::uint64_t>(size, 64 * 1024);
    auto base = RecordBuilder(1)
                    .sequence(1)
                    .standardInformation(0)
                    .fileName(5, u"base.txt")
                    .nonResidentData(listBytes, test::encodeRunList({{100, 16}}), list)
                    .build();
    (void)applyFixups(base);
    const ExtensionLoader load = [&](std::uint64_t number) -> std::optional<std::vector<std::byte>> {
        if (number == kInputRecord)
            return inputRecord;
        const auto& records = extensionRecords();
        if (const auto it = records.find(number); it != records.end())
            return it->second;
        return std::nullopt;
    };
    const ClusterReader read = [&](std::uint64_t first, std::span<std::byte> out) {
        std::fill(out.begin(), out.end(), std::byte {0});
        if (first != 100)
            return false;
        if (size != 0)
            std::memcpy(out.data(), data, std::min<std::size_t>(size, out.size()));
        return true;
    };
    TVolumeState volume;
    volume.BytesPerSector = 512;
    volume.SectorPerCluster = 8;
    volume.BytesPerCluster = 4096;
    volume.ClusterCount = 1024;
    volume.SectorCount = 1024 * 8;
    for (const auto detail : {RecordDetail::Layout, RecordDetail::WithBytes}) {
        const auto set = readFileRecordSet(base, kBaseNumber, load, read, detail, volume.BytesPerCluster);
        if (!set)
            continue;
        (void)set->listedName();
        for (const auto& stream : set->streams) {
            const auto plan = planDataStream(stream, volume);
            if (plan.refusal == RestoreReason::None && plan.plannedBytes() > plan.size)
                __builtin_trap();
        }
    }
    return 0;
}

}  // namespace tallowin::fuzz
