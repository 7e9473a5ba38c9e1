#pragma once
// What both NTFS scans keep of the records they stream: the files that become finds (a small
// record each, with the clusters they would read) and the folders their paths are rebuilt from.
// Once the scan has seen every record, each find is weighed against the volume's bitmap and the
// other finds, given its path, and handed to the sink in the order the scan met it.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/find.h"
#include "engine/ntfs/cluster_claims.h"
#include "engine/ntfs/file_record_set.h"
#include "engine/ntfs/folder_table.h"
#include "engine/ntfs/ntfs_state.h"
#include "engine/ntfs/record_fields.h"
#include "engine/scan_context.h"

namespace tallowin {

// Which files a scan lists.
struct NtfsFindRules {
    FindOrigin origin = FindOrigin::MftRecord;
    bool needsDot = true;     // names without a "." are passed over (the record scan's rule)
    bool keepsEmpty = true;   // streams of 0 bytes are listed (the deep scan passes them over)
};

class NtfsFindList {
public:
    NtfsFindList(ScanContext& ctx, Sender sender, NtfsFindRules rules, std::uint64_t bytesPerCluster);

    // The finds of one file (not a folder): its unnamed stream as "name", each named stream as
    // "name:stream", when the name passes the filters. `locator`: the offset of its base record
    // in the image the scan read.
    void takeFile(const FileRecordSet& file, std::uint64_t locator);
    // A folder, live or deleted, for the paths.
    void takeFolder(const FileRecordSet& folder);

    // Weighs every find (with `bitmap`, or unknown without one), rebuilds its path and hands it to
    // the sink, in the order taken; MFTFile is left describing the last one. A stop does not cut
    // it short: what the scan took before the stop is listed whole.
    void report(VolumeBitmap* bitmap, FolderTable::Missing missing, NtfsState& ntfs);

    [[nodiscard]] std::size_t size() const { return files_.size(); }

private:
    // A find as the scan keeps it until the end: plain numbers, its name in `names_`.
    struct Candidate {
        std::uint64_t locator = 0;
        std::uint64_t parent = 0;      // the folder's file reference
        std::uint64_t size = 0;
        std::uint64_t creation = 0;    // FILETIME
        std::uint64_t modified = 0;    // FILETIME; 0: none
        std::uint64_t number = 0;      // the record's number
        std::uint64_t nameAt = 0;      // in names_
        std::uint32_t nameLength = 0;
        std::uint16_t stream = 0;
        bool hasStandardInformation = false;
        bool hasCreation = false;
        bool encrypted = false;
        bool resident = false;
    };
    void take(const FileRecordSet& file, const FileNameEntry& name, const DataStream& stream, std::uint16_t ordinal,
              std::uint64_t locator);

    ScanContext& ctx_;
    Sender sender_;
    NtfsFindRules rules_;
    std::uint64_t bytesPerCluster_;
    std::vector<Candidate> files_;
    std::string names_;  // the finds' names, one after the other
    ClusterClaims claims_;
    FolderTable folders_;
    DateTextCache dates_;
};

}  // namespace tallowin
