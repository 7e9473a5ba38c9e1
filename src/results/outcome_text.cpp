/*
 * Builds the sentences a recovery shows, taking each from the language catalog's "Restore" section
 * with an English default. Each restore reason maps to a catalog key, and the result's detail is
 * spliced into its "%1". reasonSentence feeds both the per-file line of outcomeLine and the
 * report's reason column. recoverySummary turns a run's tally into one line of counts.
 */
#include "results/outcome_text.h"

#include <array>

#include "platform/host_path.h"

namespace tallowin {
namespace {

constexpr std::string_view kSection = "Restore";

struct ReasonText {
    RestoreReason reason;
    std::string_view key;
    std::string_view english;  // "%1" stands for the result's detail
};

// Found by a linear scan on the reason. A reason with no entry, such as a plain restore's, gives
// no sentence.
constexpr std::array kReasons {
    ReasonText {RestoreReason::ReadFailed, "ReadFailed",
                "Some of its data could not be read (a read failed at sector %1); zeros stand in those places."},
    ReasonText {RestoreReason::VolumeEnded, "VolumeEnded",
                "The drive ends before the file does; only the part on the drive was saved."},
    ReasonText {RestoreReason::DataEnded, "DataEnded", "Its list of clusters ends %1 bytes before the file does."},
    ReasonText {RestoreReason::Stopped, "Stopped", "The recovery was stopped before it was done."},
    ReasonText {RestoreReason::DriveGone, "DriveGone", "The scanned drive went away while it was being saved."},
    ReasonText {RestoreReason::WriteFailed, "WriteFailed", "The save folder refused its bytes (%1)."},
    ReasonText {RestoreReason::Undecodable, "Undecodable",
                "A compressed part of it could not be unpacked; zeros stand in its place."},
    ReasonText {RestoreReason::NotRenamed, "NotRenamed", "It could not be given its own name (%1)."},
    ReasonText {RestoreReason::NothingToRead, "NothingToRead", "It holds no data to recover."},
    ReasonText {RestoreReason::Unlocatable, "Unlocatable", "Where its data lies can no longer be read from the drive."},
    ReasonText {RestoreReason::CorruptRunList, "CorruptRunList",
                "Its list of clusters is damaged: it points outside the drive or adds up to more than the drive holds."},
    ReasonText {RestoreReason::CannotCreate, "CannotCreate", "It could not be created in the save folder (%1)."},
    ReasonText {RestoreReason::SaveFolderGone, "SaveFolderGone", "The save folder is gone."},
    ReasonText {RestoreReason::NotInRecycleBin, "NotInRecycleBin",
                "It is no longer in the recycle bin, or it is not a plain file."},
    ReasonText {RestoreReason::NameTaken, "NameTaken", "A file of that name is in the save folder already."},
    ReasonText {RestoreReason::Encrypted, "Encrypted", "It is encrypted; a copy would hold only unreadable bytes."},
    ReasonText {RestoreReason::Overwritten, "Overwritten",
                "Its clusters belong to other files now; what was saved is most likely their data."},
};

// Only the first occurrence of mark is replaced, and text without it comes back unchanged.
// Example: replaced("at sector %1", "%1", "42") gives "at sector 42".
std::string replaced(std::string text, std::string_view mark, std::string_view value)
{
    if (const auto at = text.find(mark); at != std::string::npos)
        text.replace(at, mark.size(), value);
    return text;
}

}  // namespace

std::string reasonSentence(const RestoreResult& result, const Catalog& catalog)
{
    std::string sentence;
    // The scan does not stop at a match. When the result's reason has no entry, sentence stays
    // empty, so only the rebuilt note can fill it.
    for (const auto& r : kReasons)
        if (r.reason == result.reason)
            sentence = replaced(catalog.ReadString(kSection, r.key, r.english), "%1", result.detail);
    if (result.rebuilt) {
        const auto rebuilt = catalog.ReadString(
            kSection, "Rebuilt", "Its clusters were chosen around other files' clusters: check it before you rely on it.");
        // The rebuilt note follows the reason after one space, or stands alone when there is no
        // reason.
        sentence = sentence.empty() ? rebuilt : sentence + " " + rebuilt;
    }
    return sentence;
}

std::string outcomeLine(std::string_view listedName, const RestoreResult& result, const Catalog& catalog)
{
    const auto why = reasonSentence(result, catalog);
    std::string line;
    switch (result.status) {
    case RestoreStatus::Incomplete:
        line = catalog.ReadString(kSection, "IncompleteFile", "%1 came out incomplete: %2 It was saved as \"%3\".");
        // The placeholders are filled in order: the listed name, then the reason sentence, then
        // the saved file's name.
        line = replaced(replaced(line, "%1", listedName), "%2", why);
        // Only the file name of the target goes in, without its folder.
        return replaced(line, "%3", platform::utf8FromPath(result.target.filename()));
    case RestoreStatus::NotWritten:
        line = catalog.ReadString(kSection, "NotWrittenFile", "%1 was not written: %2");
        return replaced(replaced(line, "%1", listedName), "%2", why);
    // A restored file falls through to the shared note format, which gives "x.doc: " followed by
    // the note.
    case RestoreStatus::Restored: break;
    }
    line = catalog.ReadString(kSection, "RestoredNote", "%1: %2");
    return replaced(replaced(line, "%1", listedName), "%2", why);
}

std::string recoverySummary(const RecoveryTally& tally, const Catalog& catalog)
{
    // The restored count is always shown, even when zero. The other two counts are added only when
    // positive. Example: restored 23, incomplete 2, notWritten 0 gives "23 file(s) restored! 2
    // file(s) came out incomplete."
    std::string text = std::to_string(tally.restored) + " " + catalog.ReadString("File", "FilesRestored", "file(s) restored!");
    if (tally.incomplete > 0)
        text += " " + std::to_string(tally.incomplete) + " "
                + catalog.ReadString("File", "FilesIncomplete", "file(s) came out incomplete.");
    if (tally.notWritten > 0)
        text += " " + std::to_string(tally.notWritten) + " "
                + catalog.ReadString(kSection, "FilesNotWritten", "file(s) could not be written.");
    return text;
}

}  // namespace tallowin
