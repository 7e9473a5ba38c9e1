#pragma once
// One scan of a drive from start to finish, without any widget: the checks with their
// messages, the preparation, the engine the mode and file system call for, the recycle-bin
// folders, and the finish that stores "LastRun" and "nFound". The window's panels and the
// command line both run scans through here.
#include <functional>
#include <string>
#include <string_view>

#include "scan/app_state.h"

namespace tallowin {

enum class ScanMode { Quick, Deep };

struct ScanRequest {
    std::string driveText;         // the drive box's text: "E: (NTFS)"; the first two characters count
    Sender sender = Sender::QuickScan;
    ScanMode mode = ScanMode::Quick;
    std::string mask = "*.*";      // the advanced scan's type mask
    std::string name;              // the advanced scan's file-name filter (replaces the mask)
};

// A catalog message: section, key and English default.
struct CatalogText {
    std::string_view section;
    std::string_view key;
    std::string_view english;
};

enum class ScanOutcome {
    Refused,   // a check failed before anything was cleared; `message` says which
    NoFinds,   // the scan ran and found nothing; `message` is the no-find text
    Found,     // the scan ran (to its end or until stopped) and found files
};

struct ScanReport {
    ScanOutcome outcome = ScanOutcome::Refused;
    CatalogText message {};
    bool stopped = false;  // a quick scan was ended by a stop request (a deep one cannot tell)
};

// The mask a scan filters names with: the name filter when given, else the type mask, and
// "*.*" for an empty mask.
[[nodiscard]] std::string nameMaskFor(std::string_view mask, std::string_view name);

// The checks of a scan start, in order; on success the geometry and the FAT table or the MFT
// extents are loaded. Returns the refusal message, or nothing.
[[nodiscard]] std::optional<CatalogText> prepareVolume(AppState& app, std::string_view driveText);

[[nodiscard]] ScanReport RunScan(AppState& app, const ScanRequest& request);

namespace messages {
inline constexpr CatalogText DriveNotFound {"Drive", "Message3", "Drive not found!"};
inline constexpr CatalogText Unsupported {"Drive", "Message5", "The software supports only FAT and NTFS file systems!"};
inline constexpr CatalogText NoAccess {"Note", "Message1", "Tallowin can not obtain required access to the drive."};
inline constexpr CatalogText FatBootSector {"Drive", "Message7", "Error reading boot sector (FAT)!"};
inline constexpr CatalogText NtfsBootSector {"Drive", "Message8", "Error reading boot sector (NTFS)!"};
inline constexpr CatalogText MftList {"Drive", "Message9", "MFT list reading error!"};
inline constexpr CatalogText NotFoundQuick {"Process", "NotFound1", "Found 0 deleted files on this drive!"};
inline constexpr CatalogText NotFoundAdvanced {"Process", "NotFound2", "No deleted files were found matching this search criteria!"};
inline constexpr CatalogText ConfirmStop {"Process", "Message2", "Are you sure you wish to cancel this operation?"};
}  // namespace messages

}  // namespace tallowin
