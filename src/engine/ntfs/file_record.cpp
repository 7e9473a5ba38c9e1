/*
 * Reads file records back from the volume and takes them apart. Byte offsets in the MFT image are
 * mapped to volume bytes through the extents NtfsState holds. Whole records are read, checked for
 * the file signature and fixed up. Each record is then either decoded for its first data
 * attribute, or handed to readFileRecordSet together with an extension loader and a cluster
 * reader. Those loaders and the reader capture the volume and state by reference, so they must not
 * outlive them.
 */
#include "engine/ntfs/file_record.h"

#include "engine/volume/text.h"

#include <algorithm>

#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/run_list.h"

namespace tallowin {

using namespace ntfs_layout;

bool applyFixups(std::span<std::byte> record)
{
    const ByteSpan bytes(record.data(), record.size());
    const std::uint64_t arrayOffset = u16(bytes, record::kUpdateSequenceOffset);
    const std::uint64_t count = u16(bytes, record::kUpdateSequenceCount);
    // The count is the sequence number plus one entry per block, so it must equal the block count
    // plus one; a count of 0 or 1 guards nothing.
    if (count < 2 || (count - 1) * record::kFixupBlock != record.size())
        return false;
    // The array must end before the first guarded pair, or patching could overwrite it.
    if (arrayOffset + 2 * count > record::kFixupBlock - 2)
        return false;
    // Entry i, from 1 on, goes to the last two bytes of block i, and entry 0 is skipped. With
    // 512-byte blocks, a 1024-byte record has a count of 3: the entry at arrayOffset + 2 goes to
    // bytes 510 and 511, and the one at arrayOffset + 4 goes to bytes 1022 and 1023.
    for (std::uint64_t i = 1; i < count; ++i) {
        const auto from = arrayOffset + 2 * i;
        const auto to = record::kFixupBlock * i - 2;
        record[to] = record[from];
        record[to + 1] = record[from + 1];
    }
    return true;
}

std::optional<RecordAttributes> collectAttributes(ByteSpan record)
{
    RecordAttributes found;
    // Returning false past the index-allocation type ends the walk as Stopped, not Malformed, so
    // what was found so far is still returned.
    const auto end = forEachAttribute(record, [&](std::uint32_t type, std::uint64_t at, std::uint64_t) {
        if (type > kAttrIndexAllocation)
            return false;
        const auto offset = static_cast<std::uint32_t>(at);
        switch (type) {
        case kAttrStandardInformation: found.standardInformation = offset; break;
        case kAttrFileName: found.fileName = offset; break;
        case kAttrData:
            // Only the first data attribute is kept, while a later standard-information or
            // file-name attribute overwrites the one before it.
            if (found.data == 0)
                found.data = offset;
            break;
        case kAttrIndexRoot:
        case kAttrIndexAllocation: found.hasIndex = true; break;
        default: break;
        }
        return true;
    });
    if (end == WalkEnd::Malformed)
        return std::nullopt;
    return found;
}

std::optional<ByteSpan> residentContent(ByteSpan record, std::uint64_t attrOffset)
{
    const std::uint64_t length = u32(record, attrOffset + attr::kLength);
    // The length must cover the resident header, so that the content length and offset read below
    // lie inside the attribute.
    if (!fits(record, attrOffset, length) || length < attr::kResidentHeaderSize)
        return std::nullopt;
    if (u8(record, attrOffset + attr::kNonResident) != 0)
        return std::nullopt;
    const std::uint64_t contentLength = u32(record, attrOffset + attr::kResidentLength);
    const std::uint64_t contentOffset = u16(record, attrOffset + attr::kResidentOffset);
    // The offset is compared first, so length - contentOffset cannot wrap below zero.
    if (contentOffset > length || contentLength > length - contentOffset)
        return std::nullopt;
    return record.subspan(attrOffset + contentOffset, contentLength);
}

void appendUtf16leAsUtf8(ByteSpan utf16, std::string& out)
{
    // An odd trailing byte is dropped.
    const std::size_t units = utf16.size() / 2;
    auto unit = [&](std::size_t i) -> char32_t { return u16(utf16, 2 * i); };
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        // A high surrogate followed by a low one joins into one code point, and the low unit is
        // consumed: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
}

std::optional<FileNameInfo> readFileName(ByteSpan record, std::uint64_t attrOffset)
{
    const auto content = residentContent(record, attrOffset);
    if (!content || content->size() < file_name::kName)
        return std::nullopt;
    const std::uint64_t units = u8(*content, file_name::kNameLength);
    if (!fits(*content, file_name::kName, 2 * units))
        return std::nullopt;
    FileNameInfo info;
    // The mask keeps the record number of the parent reference and drops its sequence number.
    info.parentRecord = u64(*content, file_name::kParentReference) & file_name::kRecordNumberMask;
    info.name.reserve(units);
    appendUtf16leAsUtf8(content->subspan(file_name::kName, 2 * units), info.name);
    return info;
}

std::optional<std::uint64_t> dataAttributeSize(ByteSpan record, std::uint64_t attrOffset, bool& resident)
{
    // The out-parameter is set before any check, so it reports the attribute's form even when the
    // size comes back empty.
    resident = u8(record, attrOffset + attr::kNonResident) == 0;
    if (resident) {
        const auto content = residentContent(record, attrOffset);
        if (!content)
            return std::nullopt;
        return content->size();
    }
    const std::uint64_t length = u32(record, attrOffset + attr::kLength);
    if (length < attr::kNonResidentHeaderSize || !fits(record, attrOffset, length))
        return std::nullopt;
    return u64(record, attrOffset + attr::kDataSize);
}

bool readImageBytes(VolumeAccess& volume, const NtfsState& ntfs, std::uint64_t offset, std::span<std::byte> out)
{
    const auto& v = volume.state;
    const std::uint64_t size = out.size();
    const std::uint64_t clusterBytes = v.BytesPerCluster;
    if (clusterBytes == 0 || v.BytesPerSector == 0 || offset > UINT64_MAX - size) {
        std::fill(out.begin(), out.end(), std::byte {0});
        return false;
    }
    bool ok = true;
    std::uint64_t done = 0;
    std::uint64_t extentStart = 0;  // the image offset of the extent's first byte
    // extentStart accumulates each extent's image offset, and a range that runs past one extent's
    // end continues in the next. With 4096-byte clusters and extents of 2 and 3 clusters, 1024
    // bytes from offset 7680 take 512 bytes from the end of the first extent and 512 from the
    // start of the second.
    for (std::size_t i = 0; i < ntfs.MFTRunCount() && done < size; ++i) {
        // A damaged list may describe more than 64 bits hold: such an extent runs to the end.
        const std::uint64_t length = ntfs.MFTRunLength[i];
        const std::uint64_t extentBytes = length > UINT64_MAX / clusterBytes ? UINT64_MAX : length * clusterBytes;
        const std::uint64_t at = offset + done;
        if (at >= extentStart && at - extentStart < extentBytes) {
            const std::uint64_t inside = at - extentStart;
            const std::uint64_t take = std::min(size - done, extentBytes - inside);
            const auto part = out.subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(take));
            const std::uint64_t first = ClusterToSectorNTFS(v, ntfs.MFTRunStart[i]);
            // A volume offset that would overflow is not read: that part is zeroed and the call
            // reports failure.
            if (first > UINT64_MAX / v.BytesPerSector || inside > UINT64_MAX - first * v.BytesPerSector) {
                std::fill(part.begin(), part.end(), std::byte {0});
                ok = false;
            } else if (!volume.ReadBytes(first * v.BytesPerSector + inside, part)) {
                ok = false;
            }
            done += take;
        }
        // The running start saturates instead of wrapping, so later extents cannot appear to begin
        // again near offset 0.
        extentStart = extentBytes > UINT64_MAX - extentStart ? UINT64_MAX : extentStart + extentBytes;
    }
    if (done < size) {
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::byte {0});
        return false;
    }
    return ok;
}

std::optional<std::vector<std::byte>> readImageRecord(VolumeAccess& volume, const NtfsState& ntfs, std::uint64_t offset)
{
    const std::uint64_t size = ntfs.MFTRecordSize;
    if (size == 0)
        return std::nullopt;
    std::vector<std::byte> record(static_cast<std::size_t>(size));
    // A partial read is discarded, even though its missing bytes were zeroed.
    if (!readImageBytes(volume, ntfs, offset, record))
        return std::nullopt;
    return record;
}

std::optional<std::vector<std::byte>> readMftRecord(VolumeAccess& volume, const NtfsState& ntfs, std::uint64_t number)
{
    const std::uint64_t size = ntfs.MFTRecordSize;
    // Guards number × record size against overflow before the product becomes an image offset.
    if (size == 0 || number > UINT64_MAX / size)
        return std::nullopt;
    auto record = readImageRecord(volume, ntfs, number * size);
    if (!record || !hasFileSignature(*record) || !applyFixups(*record))
        return std::nullopt;
    return record;
}

ExtensionLoader mftExtensionLoader(VolumeAccess& volume, const NtfsState& ntfs)
{
    // Both are captured by reference, so the loader must not be called once the volume or the
    // state is gone.
    return [&volume, &ntfs](std::uint64_t number) { return readMftRecord(volume, ntfs, number); };
}

ExtensionLoader deepExtensionLoader(VolumeAccess& volume, const NtfsState& ntfs, std::uint64_t base)
{
    return [&volume, &ntfs, base](std::uint64_t number) -> std::optional<std::vector<std::byte>> {
        const auto& places = ntfs.ExtensionPlaces;
        // The binary search needs ExtensionPlaces sorted by record number. Every place with that
        // number is tried in order, and the first readable one whose base reference names `base`
        // is returned, so a same-numbered record of another file is passed over.
        auto it = std::lower_bound(places.begin(), places.end(), number,
                                   [](const RecordPlace& p, std::uint64_t n) { return p.number < n; });
        for (; it != places.end() && it->number == number; ++it) {
            auto record = readImageRecord(volume, ntfs, it->offset);
            if (!record || !hasFileSignature(*record) || !applyFixups(*record))
                continue;
            if (referenceRecord(u64(ByteSpan(*record), record::kBaseRecord)) == base)
                return record;
        }
        return std::nullopt;
    };
}

ClusterReader volumeClusterReader(VolumeAccess& volume)
{
    return [&volume](std::uint64_t first, std::span<std::byte> out) {
        const auto& v = volume.state;
        // Clusters at or past ClusterCount are refused; out.size() decides how many bytes are
        // read.
        if (first >= v.ClusterCount || v.BytesPerSector == 0)
            return false;
        const std::uint64_t sector = ClusterToSectorNTFS(v, first);
        if (sector > UINT64_MAX / v.BytesPerSector)
            return false;
        return volume.ReadBytes(sector * v.BytesPerSector, out);
    };
}

std::optional<FileRecordSet> readImageFileSet(VolumeAccess& volume, const NtfsState& ntfs, std::uint64_t offset,
                                              bool deepImage, RecordDetail detail)
{
    auto record = readImageRecord(volume, ntfs, offset);
    if (!record || !hasFileSignature(*record) || !applyFixups(*record))
        return std::nullopt;
    const ByteSpan bytes(*record);
    // A deep image takes the number from the record's own header. Otherwise it follows from
    // position: offset 4096 with 1024-byte records is record 4.
    const std::uint64_t number = deepImage ? u32(bytes, record::kRecordNumber)
                                           : (ntfs.MFTRecordSize ? offset / ntfs.MFTRecordSize : 0);
    const auto loader = deepImage ? deepExtensionLoader(volume, ntfs, number) : mftExtensionLoader(volume, ntfs);
    return readFileRecordSet(bytes, number, loader, volumeClusterReader(volume), detail, volume.state.BytesPerCluster);
}

TMFTFile decodeFileRecord(std::span<std::byte> writable)
{
    TMFTFile file;
    const ByteSpan record(writable.data(), writable.size());
    if (!hasFileSignature(record) || !applyFixups(writable))
        return file;

    std::uint64_t dataAt = 0;
    // The visitor returns false at the data type or any later type. The walk therefore stops at
    // the first data attribute, or with dataAt still 0 when there is none; 0 never marks an
    // attribute, since the first one lies past the header.
    const auto end = forEachAttribute(record, [&](std::uint32_t type, std::uint64_t at, std::uint64_t) {
        if (type == kAttrData)
            dataAt = at;
        return type < kAttrData;
    });
    if (dataAt == 0 || end == WalkEnd::Malformed)
        return file;

    if (u8(record, dataAt + attr::kNonResident) == 0) {
        const auto content = residentContent(record, dataAt);
        if (!content)
            return file;
        file.Resident = true;
        file.ResidentBuf.assign(content->begin(), content->end());
        file.ResidentLength = static_cast<std::uint32_t>(file.ResidentBuf.size());
        file.FSize = file.ResidentLength;
        return file;
    }

    const std::uint64_t length = u32(record, dataAt + attr::kLength);
    if (length < attr::kNonResidentHeaderSize)
        return file;
    file.FSize = u64(record, dataAt + attr::kDataSize);
    // The run list runs from its offset to the end of the attribute, so an offset at or past that
    // end yields no extents.
    const std::uint64_t runsAt = u16(record, dataAt + attr::kRunListOffset);
    if (runsAt >= length)
        return file;
    file.ClusterList = DecodeRunList(record.subspan(dataAt + runsAt, length - runsAt)).extents;
    return file;
}

void DecodeFileRecord(NtfsState& ntfs, VolumeAccess& volume, std::uint64_t offset)
{
    auto record = readImageRecord(volume, ntfs, offset);
    // A record that cannot be read resets MFTFile to an empty file rather than leaving the
    // previous one.
    ntfs.MFTFile = record ? decodeFileRecord(*record) : TMFTFile {};
}

}  // namespace tallowin
