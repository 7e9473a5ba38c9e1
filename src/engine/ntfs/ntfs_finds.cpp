/*
 * Collects, while a scan streams records, the files that may become finds and the folders their
 * paths come from, then turns them into finds in one pass at the end. takeFile filters a file by
 * its name and splits it into one candidate per data stream; take stores each candidate as plain
 * numbers with its name appended to one shared string, and records the stream's clusters as claims
 * under the candidate's index. report seals the folder table, weighs all claims at once, then
 * builds each find in the order taken and frees the candidates, so it is called once, after every
 * takeFile and takeFolder.
 */
#include "engine/ntfs/ntfs_finds.h"

#include <algorithm>

#include "engine/ntfs/ntfs_layout.h"
#include "engine/ntfs/ntfs_restore.h"
#include "engine/volume/volume_state.h"
#include "platform/system.h"

namespace tallowin {

using namespace ntfs_layout;

namespace {

// Every this many finds the total is shown.
constexpr std::uint64_t kFoundCadence = 50;

// A FILETIME of the record as a find's time: 0 is "never set", and a value with the top bit set
// is no time the system takes.
std::optional<std::int64_t> fileTime(std::uint64_t value)
{
    // A value with the top bit set would turn negative in the cast below, so only values from 1 up
    // to 2^63 − 1 are kept.
    if (value == 0 || value >= (std::uint64_t {1} << 63))
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

}  // namespace

NtfsFindList::NtfsFindList(ScanContext& ctx, Sender sender, NtfsFindRules rules, std::uint64_t bytesPerCluster)
    : ctx_(ctx), sender_(sender), rules_(rules), bytesPerCluster_(bytesPerCluster)
{
}

void NtfsFindList::takeFolder(const FileRecordSet& folder)
{
    const auto* name = folder.listedName();
    // Folders with no name, or a name starting with '$' as NTFS's own metadata files have, never
    // enter the table.
    if (!name || name->name.empty() || name->name.front() == '$')
        return;
    folders_.add(folder.number, folder.sequence, folder.inUse(), name->parent, name->name);
}

void NtfsFindList::takeFile(const FileRecordSet& file, std::uint64_t locator)
{
    const auto* name = file.listedName();
    if (!name || file.streams.empty())
        return;
    const std::string& n = name->name;
    // A name is dropped when it is blank, starts with '$' or contains ".tmp" anywhere, and, under
    // needsDot, when it has no dot at all.
    if (blankName(n) || n.front() == '$' || n.find(".tmp") != std::string::npos
        || (rules_.needsDot && n.find('.') == std::string::npos))
        return;
    if (!ctx_.finds.wants(n))
        return;
    // The unnamed stream gets ordinal 0 and named streams get 1, 2, … in order: streams "", "a",
    // "b" give 0, 1, 2. Once 65535 named streams have been numbered, the loop stops at the next
    // named one.
    std::uint16_t ordinal = 0;
    for (const auto& stream : file.streams) {
        if (!stream.name.empty() && ordinal == UINT16_MAX)
            break;
        const std::uint16_t which = stream.name.empty() ? 0 : ++ordinal;
        take(file, *name, stream, which, locator);
    }
}

void NtfsFindList::take(const FileRecordSet& file, const FileNameEntry& name, const DataStream& stream,
                        std::uint16_t ordinal, std::uint64_t locator)
{
    // Only the deep scan's rules (keepsEmpty false) pass over 0-byte streams.
    if (stream.size == 0 && !rules_.keepsEmpty)
        return;
    // A candidate's index must fit the 32-bit owner that its cluster claims carry.
    if (files_.size() == UINT32_MAX)
        return;
    Candidate c;
    c.locator = locator;
    c.parent = name.parent;
    c.size = stream.size;
    c.number = file.number;
    c.stream = ordinal;
    c.hasStandardInformation = file.hasStandardInformation;
    c.hasCreation = file.creationTime.has_value();
    c.creation = file.creationTime.value_or(0);
    c.modified = file.modificationTime.value_or(0);
    // The file's own encrypted flag marks only the unnamed stream; a named stream counts as
    // encrypted only by its own flag.
    c.encrypted = stream.encrypted() || (ordinal == 0 && file.encrypted());
    c.resident = stream.resident;
    // The name is kept as a start and length in names_: "a.txt" with stream "x" appends "a.txt:x",
    // so nameLength is 7.
    c.nameAt = names_.size();
    names_ += name.name;
    if (ordinal != 0) {
        names_ += ':';
        names_ += stream.name;
    }
    c.nameLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(names_.size() - c.nameAt, UINT32_MAX));
    // The index this candidate gets from the push_back below; claims_.weigh returns one weight per
    // index.
    const auto owner = static_cast<std::uint32_t>(files_.size());
    if (!c.encrypted)
        forEachStreamCluster(stream, bytesPerCluster_,
                             [&](std::uint64_t first, std::uint64_t count) { claims_.add(owner, first, count); });
    files_.push_back(std::move(c));
}

void NtfsFindList::report(VolumeBitmap* bitmap, FolderTable::Missing missing, NtfsState& ntfs)
{
    folders_.seal();
    // weights[i] belongs to files_[i], because owners were given out in push order.
    const auto weights = claims_.weigh(static_cast<std::uint32_t>(files_.size()), bitmap);
    const std::string drive = ctx_.volume.state.Drive;
    auto& file = ntfs.MFTFile;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        // Messages are pumped but no stop is checked, so everything taken is listed.
        ctx_.pump.pump();
        auto& c = files_[i];
        if (c.hasStandardInformation) {
            const auto date = c.hasCreation ? platform::fileTimeToLocalOleDate(c.creation) : std::nullopt;
            // Without a creation time, or when it does not convert, the current date is used.
            file.FDateTime = date ? *date : platform::nowOleDate();
        }
        // A record without standard information keeps the date of the find before it.
        Find find;
        find.folder = folders_.path(c.parent, drive, missing);
        find.date = dates_.text(file.FDateTime);
        find.modified = fileTime(c.modified);
        find.created = c.hasCreation ? fileTime(c.creation) : std::nullopt;
        find.size = c.size;
        find.origin = rules_.origin;
        find.locator = c.locator;
        find.stream = c.stream;
        find.state = c.encrypted ? Recoverability::Encrypted : Recoverability::Unknown;
        applyWeight(weights[i], find);

        // MFTFile is overwritten for every find, so afterwards it describes the last one.
        file.MFTRec = static_cast<std::int64_t>(c.number);
        file.ParentMFTRec = static_cast<std::int64_t>(referenceRecord(c.parent));
        file.FPath = find.folder;
        file.FSize = c.size;
        file.Resident = c.resident;
        find.name.assign(names_, static_cast<std::size_t>(c.nameAt), c.nameLength);
        file.FName = find.name;
        const auto counts = ctx_.finds.add(std::move(find));
        // Progress is sent every 50 finds, counted by counts.found.
        if (counts.found % kFoundCadence == 0) {
            ctx_.progress.foundTotal(sender_, counts.total);
            if (sender_ == Sender::QuickScan)
                ctx_.progress.categoryCount(counts.category, counts.categoryCount);
        }
    }
    // Swapping with empty containers frees their capacity as well, and size() returns 0
    // afterwards.
    std::vector<Candidate>().swap(files_);
    std::string().swap(names_);
}

}  // namespace tallowin
