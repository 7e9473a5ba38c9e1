/*
 * Opens a scan session for one drive, and later checks that its source is still that drive. open
 * finds the drive in the table and opens its source once. It builds a session whose volume object
 * reads through that handle, then runs the start checks in order. It returns either the session or
 * the message of the first check that failed. The constructor records the source's identity, size
 * and first-sector fingerprint, which check and present compare against the source as it is now.
 */
#include "scan/scan_session.h"

#include <algorithm>
#include <vector>

#include "engine/fat/fat_geometry.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "platform/host_path.h"

namespace tallowin {
namespace {

// Reads through the session's one open handle, whoever asks.
class SharedHandle final : public platform::RawVolume {
public:
    // Each object made by the session's volume factory wraps the same shared handle, so every
    // reader goes through the one source opened in open, and that handle lives while any wrapper
    // or the session does.
    explicit SharedHandle(std::shared_ptr<platform::RawVolume> volume) : volume_(std::move(volume)) {}
    bool readAt(std::uint64_t offset, std::span<std::byte> out) override { return volume_->readAt(offset, out); }
    std::uint32_t logicalSectorSize() const override { return volume_->logicalSectorSize(); }
    std::uint64_t size() const override { return volume_->size(); }
    std::uint64_t copyToFile(std::uint64_t offset, std::uint64_t bytes, std::FILE* out) override
    {
        return volume_->copyToFile(offset, bytes, out);
    }
    std::optional<platform::SourceIdentity> identity() const override { return volume_->identity(); }
    DataStretch dataFrom(std::uint64_t offset) override { return volume_->dataFrom(offset); }

private:
    std::shared_ptr<platform::RawVolume> volume_;
};

std::optional<VolumeFingerprint> fingerprintOfSource(platform::RawVolume& volume)
{
    // At least 512 bytes, or a whole logical sector when sectors are larger; a failed read gives
    // no fingerprint at all.
    std::vector<std::byte> first(std::max<std::uint32_t>(512, volume.logicalSectorSize()));
    if (!volume.readAt(0, first))
        return std::nullopt;
    return fingerprintOf(first);
}

}  // namespace

ScanSession::ScanSession(const platform::DriveEntry& entry, std::shared_ptr<platform::RawVolume> handle)
    : volume([handle](std::string_view) -> std::unique_ptr<platform::RawVolume> {
                 return handle ? std::make_unique<SharedHandle>(handle) : nullptr;
             },
             [this](std::string_view) { return present(); },
             [this](std::string_view d) { return table_.fileSystemName(d); }),
      entry_(entry),
      handle_(std::move(handle)),
      files_(table_)
{
    (void)table_.add(entry_.drive, entry_.source, entry_.mountPoint, entry_.window);
    if (handle_) {
        identity_ = handle_->identity();
        sourceBytes_ = handle_->size();
        fingerprint_ = fingerprintOfSource(*handle_).value_or(VolumeFingerprint {});
    }
}

ScanSession::~ScanSession() = default;

SessionStart ScanSession::open(const platform::DriveTable& drives, std::string_view driveText, const AppPaths& paths)
{
    SessionStart start;
    // Every refusal drops the half-built session, so a SessionStart holds either a session or a
    // refusal, never both.
    auto refuse = [&](const CatalogText& why) {
        start.refusal = why;
        start.session.reset();
        return std::move(start);
    };
    if (driveText.size() < 2)
        return refuse(messages::DriveNotFound);
    // Only the first two characters name the drive: for "E: (NTFS)" the table is asked for "E:".
    const auto* entry = drives.find(driveText.substr(0, 2));
    if (!entry)
        return refuse(messages::DriveNotFound);
    std::shared_ptr<platform::RawVolume> handle = platform::openDriveSource(*entry);
    // The session is built before any check so the checks read through its volume object; from
    // here every failure goes through refuse.
    start.session.reset(new ScanSession(*entry, std::move(handle)));
    auto& s = *start.session;
    auto& v = s.volume;
    v.state.Drive = entry->drive;
    const auto kind = v.GetFileSystem(entry->drive);
    v.state.Drive = entry->drive;
    v.state.FsKind = kind;
    if (kind != kFsFat12 && kind != kFsFat16 && kind != kFsFat32 && kind != kFsNtfs)
        return refuse(messages::Unsupported);
    if (kind == kFsFat16 || kind == kFsFat32) {
        // On a system whose major version is above 5, a failed geometry read is reported as
        // missing access rather than as a bad boot sector.
        if (v.state.WinMajorVersion > 5 && !ReadFATGeometry(v, s.fat))
            return refuse(messages::NoAccess);
        if (!ReadFATGeometry(v, s.fat))
            return refuse(messages::FatBootSector);
        if (!LoadFATTable(v, s.fat))
            return refuse(messages::FatBootSector);
    } else if (kind == kFsNtfs) {
        // Two partitions of one disk are two volumes to the geometry cache.
        const std::filesystem::path cacheKey = entry->window ? platform::pathFromUtf8(entry->sourceName()) : entry->source;
        if (v.state.WinMajorVersion > 5 && !ReadNTFSGeometry(v, s.ntfs, paths.geometryCacheFile, cacheKey))
            return refuse(messages::NoAccess);
        if (!ReadNTFSGeometry(v, s.ntfs, paths.geometryCacheFile, cacheKey))
            return refuse(messages::NtfsBootSector);
        if (!LocateMFT(v, s.ntfs))
            return refuse(messages::MftList);
    }
    return start;
}

std::uint8_t probeFileSystem(const platform::DriveTable& drives, std::string_view drive)
{
    VolumeAccess probe([&drives](std::string_view d) { return drives.open(d); },
                       [&drives](std::string_view d) { return drives.find(d) != nullptr; },
                       [&drives](std::string_view d) { return drives.fileSystemName(d); });
    return probe.GetFileSystem(drive);
}

bool ScanSession::present() const
{
    if (!identity_)
        return true;  // the system cannot tell: reads say whether the source is there
    const auto now = platform::identifySource(entry_.source);
    return now && *now == *identity_;
}

SourceCheck ScanSession::check() const
{
    // The checks run from cheapest to dearest. The source must open, its identity must match when
    // one was recorded, its size must match, and then its first sector's fingerprint must match.
    // An unreadable first sector is Gone, not Changed.
    if (!handle_)
        return SourceCheck::Gone;
    auto fresh = platform::openDriveSource(entry_);
    if (!fresh)
        return SourceCheck::Gone;
    if (identity_) {
        const auto now = fresh->identity();
        if (!now || *now != *identity_)
            return SourceCheck::Changed;
    }
    if (fresh->size() != sourceBytes_)
        return SourceCheck::Changed;
    const auto now = fingerprintOfSource(*fresh);
    if (!now)
        return SourceCheck::Gone;
    return *now == fingerprint_ ? SourceCheck::Same : SourceCheck::Changed;
}

}  // namespace tallowin
