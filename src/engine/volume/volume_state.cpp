/*
 * Reads a drive's raw bytes through VolumeAccess and classifies boot sectors. current() opens the
 * volume for state.Drive through the opener when first needed, and reopens it whenever state.Drive
 * changes, so every read goes to the device of the drive currently in state. ReadSector and
 * CopyToFile address by state.BytesPerSector, ReadBytes builds unaligned reads on top of
 * ReadSector, and ProbeSectorSize finds that sector size by trial reads. fileSystemFromBootSector
 * and fingerprintOf only examine a sector they are given.
 */
#include "engine/volume/volume_state.h"

#include <algorithm>
#include <cstring>

#include "engine/volume/byte_reader.h"

namespace tallowin {

VolumeAccess::VolumeAccess(VolumeOpener opener, DriveExists exists, FileSystemNamer namer)
    : opener_(std::move(opener)), exists_(std::move(exists)), namer_(std::move(namer))
{
}

platform::RawVolume* VolumeAccess::current()
{
    // A changed drive, or an earlier open that returned nothing, triggers a new open attempt;
    // without an opener the volume stays null.
    if (!volume_ || openDrive_ != state.Drive) {
        volume_.reset();
        openDrive_ = state.Drive;
        if (opener_)
            volume_ = opener_(state.Drive);
    }
    return volume_.get();
}

void VolumeAccess::close()
{
    volume_.reset();
    openDrive_.clear();
}

std::uint64_t VolumeAccess::CopyToFile(std::uint64_t sector, std::uint64_t bytes, std::FILE* out)
{
    auto* volume = current();
    const auto bytesPerSector = static_cast<std::uint64_t>(state.BytesPerSector);
    // Refuses an unknown sector size and any sector whose byte offset would overflow 64 bits.
    if (!volume || bytesPerSector == 0 || sector > UINT64_MAX / bytesPerSector)
        return 0;
    // Never reports more than was asked for, whatever the volume returns.
    return std::min(bytes, volume->copyToFile(sector * bytesPerSector, bytes, out));
}

bool VolumeAccess::ReadSector(std::uint64_t sector, std::span<std::byte> buffer)
{
    // The volume zero-fills what lies past its end; only a failure needs clearing here, so a
    // large read is not paid for twice.
    auto* volume = current();
    const auto bytesPerSector = static_cast<std::uint64_t>(state.BytesPerSector);
    if (!volume || bytesPerSector == 0 || sector > UINT64_MAX / bytesPerSector) {
        std::fill(buffer.begin(), buffer.end(), std::byte {0});
        return false;
    }
    if (!volume->readAt(sector * bytesPerSector, buffer)) {
        std::fill(buffer.begin(), buffer.end(), std::byte {0});
        return false;
    }
    return true;
}

bool VolumeAccess::ReadBytes(std::uint64_t offset, std::span<std::byte> out)
{
    const std::uint64_t sectorBytes = state.BytesPerSector;
    // An empty read succeeds without touching the device, even when no sector size is known.
    if (out.empty())
        return true;
    if (sectorBytes == 0) {
        std::fill(out.begin(), out.end(), std::byte {0});
        return false;
    }
    const std::uint64_t skip = offset % sectorBytes;
    // An aligned read of whole sectors goes straight into the caller's buffer.
    if (skip == 0 && out.size() % sectorBytes == 0)
        return ReadSector(offset / sectorBytes, out);
    // Rounds up to whole sectors: offset 1000 and 100 bytes with 512-byte sectors give skip 488
    // and (488+100+511)/512 = 2 sectors, read from sector 1 and copied from byte 488.
    std::vector<std::byte> sectors(static_cast<std::size_t>((skip + out.size() + sectorBytes - 1) / sectorBytes * sectorBytes));
    const bool ok = ReadSector(offset / sectorBytes, sectors);
    // Copies even after a failed read, because ReadSector zeroed the buffer, so the output is
    // zeros rather than stale bytes.
    std::copy_n(sectors.begin() + static_cast<std::ptrdiff_t>(skip), out.size(), out.begin());
    return ok;
}

bool VolumeAccess::ProbeSectorSize(std::vector<std::byte>& bootSector)
{
    // Tries 512, 1024 and so on up to 4096, stopping at the first size a read accepts; when all
    // fail, BytesPerSector is left at 4096 and the buffer is zeroed.
    for (std::uint32_t k = 1; k <= 8; ++k) {
        state.BytesPerSector = 512 * k;
        bootSector.assign(state.BytesPerSector, std::byte {0});
        if (ReadSector(0, bootSector))
            return true;
    }
    return false;
}

std::uint8_t fileSystemFromBootSector(std::span<const std::byte> sector)
{
    auto text = [&](std::size_t offset, std::size_t length) {
        std::string out;
        for (std::size_t i = offset; i < offset + length && i < sector.size(); ++i) {
            const auto c = std::to_integer<unsigned char>(sector[i]);
            // Bytes of 30 or less are dropped, so a name with such bytes between its letters still
            // matches.
            if (c > 30)
                out.push_back(static_cast<char>(c));
        }
        return out;
    };
    if (text(3, 8).find("NTFS") != std::string::npos)
        return kFsNtfs;
    // FAT32 is checked before the FAT12/16 field; a FAT12 volume reports as kFsFat16, since this
    // function never returns kFsFat12.
    if (text(82, 8).find("FAT32") != std::string::npos)
        return kFsFat32;
    if (text(54, 8).find("FAT") != std::string::npos)
        return kFsFat16;
    return kFsNone;
}

VolumeFingerprint fingerprintOf(std::span<const std::byte> bootSector)
{
    // Serial numbers: NTFS at 0x48 (8 bytes); FAT32 at 0x43 and FAT12/16 at 0x27 (4 bytes).
    // Sizes: NTFS at 0x28 (8 bytes); FAT at 0x20 (4 bytes), or at 0x13 (2 bytes) when that is 0.
    const ByteSpan b = bootSector;
    VolumeFingerprint f;
    f.kind = fileSystemFromBootSector(b);
    f.bytesPerSector = u16(b, 0x0B);
    switch (f.kind) {
    case kFsNtfs:
        f.serial = u64(b, 0x48);
        f.totalSectors = u64(b, 0x28);
        break;
    case kFsFat32:
    case kFsFat16:
        f.serial = u32(b, f.kind == kFsFat32 ? 0x43 : 0x27);
        f.totalSectors = u16(b, 0x13) != 0 ? u16(b, 0x13) : u32(b, 0x20);
        break;
    default: break;
    }
    return f;
}

std::uint8_t VolumeAccess::GetFileSystem(std::string_view drive)
{
    if (drive.empty())
        return kFsNone;
    // The system's name for the file system decides first, exactly as spelled; the volume
    // context is then left as it was.
    if (namer_) {
        if (const auto name = namer_(drive)) {
            if (*name == "FAT")
                return kFsFat16;
            if (*name == "FAT32")
                return kFsFat32;
            if (*name == "NTFS")
                return kFsNtfs;
        }
    }
    // Otherwise (an image file, an unknown name, or no name at all) the first sector says.
    state.Drive = std::string(drive);
    // "E:\" becomes "E:", so both spellings name the same drive.
    if (!state.Drive.empty() && state.Drive.back() == '\\')
        state.Drive.pop_back();
    std::vector<std::byte> sector;
    if (!ProbeSectorSize(sector))
        return kFsNone;
    return fileSystemFromBootSector(sector);
}

bool VolumeAccess::driveExists(std::string_view drive) const
{
    return exists_ && exists_(drive);
}

std::uint64_t VolumeAccess::volumeSize()
{
    auto* volume = current();
    return volume ? volume->size() : 0;
}

platform::RawVolume::DataStretch VolumeAccess::dataFrom(std::uint64_t offset)
{
    auto* volume = current();
    // With no volume open, the whole range from offset on counts as possible data.
    return volume ? volume->dataFrom(offset) : platform::RawVolume::DataStretch {offset, UINT64_MAX};
}

}  // namespace tallowin
