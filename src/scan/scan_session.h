#pragma once
// A scan session: the volume one scan read and everything that scan left for the later steps,
// owned together. The results, the geometry and the table of the FAT or the MFT's extents, and
// the open read-only handle that Recover and Preview read through. Probing drives for the drive
// boxes never touches a session, and a session never reads another volume than its own: before
// a read it checks that its source is still the volume it scanned.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/fat/fat_state.h"
#include "engine/ntfs/ntfs_state.h"
#include "engine/volume/volume_state.h"
#include "platform/drive_table.h"
#include "scan/results_store.h"
#include "scan/scan_messages.h"
#include "scan/volume_files.h"

namespace tallowin {

struct AppPaths {
    std::filesystem::path geometryCacheFile;  // the NTFS geometry cache ("Quenwood.ini")
};

enum class SourceCheck {
    Same,     // the source is the volume that was scanned
    Gone,     // it cannot be opened any more
    Changed,  // it opens, but as another file or device, or with another boot sector
};

class ScanSession;

struct SessionStart {
    std::unique_ptr<ScanSession> session;  // set when every check passed
    std::optional<CatalogText> refusal;    // the message of the check that failed
};

class ScanSession {
public:
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;
    ~ScanSession();

    // Opens the source of the drive the drive box names ("E: (NTFS)": the first two characters
    // count) and runs the checks of a scan start in order: the drive exists, its file system is
    // FAT or NTFS, the geometry and the FAT table, or the MFT's extents, can be read.
    [[nodiscard]] static SessionStart open(const platform::DriveTable& drives, std::string_view driveText,
                                           const AppPaths& paths);

    [[nodiscard]] const std::string& drive() const { return volume.state.Drive; }
    [[nodiscard]] const std::filesystem::path& source() const { return entry_.source; }
    // The partition of the source the scan read, when the source is a disk.
    [[nodiscard]] const std::optional<platform::VolumeWindow>& window() const { return entry_.window; }
    [[nodiscard]] std::uint8_t kind() const { return volume.state.FsKind; }
    // The drive's files as the system lists them, through this source's own mount.
    [[nodiscard]] const VolumeFiles& files() const { return files_; }

    // Whether the source is still the scanned volume: the same file or device, of the same size,
    // with the same serial number and size in its boot sector.
    [[nodiscard]] SourceCheck check() const;
    // The cheap part of the check, between the steps of a restore: the same file or device.
    [[nodiscard]] bool present() const;

    VolumeAccess volume;
    FatState fat;
    NtfsState ntfs;
    ResultsStore results;

private:
    ScanSession(const platform::DriveEntry& entry, std::shared_ptr<platform::RawVolume> handle);

    platform::DriveTable table_;  // this drive alone: volume paths resolve through its mount
    platform::DriveEntry entry_;
    std::shared_ptr<platform::RawVolume> handle_;
    std::optional<platform::SourceIdentity> identity_;
    std::uint64_t sourceBytes_ = 0;
    VolumeFingerprint fingerprint_;
    MountedVolumeFiles files_;
};

// The file-system kind of a drive, read through a volume object of its own and let go at once:
// the drive boxes' probe, which never touches a session.
[[nodiscard]] std::uint8_t probeFileSystem(const platform::DriveTable& drives, std::string_view drive);

}  // namespace tallowin
