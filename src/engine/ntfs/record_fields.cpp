/*
 * Readings of a file record shared by the record scan and the deep scan. Dates are formatted only
 * when their day changes.
 */
#include "engine/ntfs/record_fields.h"

#include <algorithm>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/ntfs_layout.h"
#include "platform/system.h"

namespace tallowin {

bool blankName(std::string_view name)
{
    // Bytes compare unsigned, so UTF-8 bytes of 0x80 and above count as visible, and an empty name
    // counts as blank.
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

std::optional<std::uint64_t> creationFileTime(ByteSpan record, std::uint64_t attrOffset)
{
    using ntfs_layout::standard_information::kCreationTime;
    const auto info = residentContent(record, attrOffset);
    if (!info || !fits(*info, kCreationTime, 8))
        return std::nullopt;
    return u64(*info, kCreationTime);
}

const std::string& DateTextCache::text(double oleDate)
{
    // An OLE date's integer part, cut towards zero, is its day (also before 1899).
    const double day = std::trunc(oleDate);
    // The starting NaN is unequal to every day, so the first call always formats.
    if (day != lastDay_) {
        lastDay_ = day;
        lastText_ = platform::shortDateText(oleDate);
    }
    return lastText_;
}

}  // namespace tallowin
