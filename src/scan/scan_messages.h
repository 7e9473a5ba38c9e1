#pragma once
// The messages a scan start, a scan and a read of a scanned volume end with: catalog section,
// key and English default. The window looks them up in the language catalog; the command line
// prints the English text.
#include <string_view>

namespace tallowin {

struct CatalogText {
    std::string_view section;
    std::string_view key;
    std::string_view english;
};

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
inline constexpr CatalogText DriveGone {"Drive", "DriveGone", "The scanned drive is no longer available. Scan it again."};
}  // namespace messages

}  // namespace tallowin
