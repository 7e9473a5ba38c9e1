#pragma once
// Small readings of a file record that the record scan and the deep scan share: the name
// test, the creation time and the date text of a find.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/volume/byte_reader.h"

namespace tallowin {

// Whether a name holds nothing but blanks and control characters.
[[nodiscard]] bool blankName(std::string_view name);

// The creation FILETIME of the standard-information attribute at `attrOffset`; empty when the
// attribute is not resident or too short to hold it.
[[nodiscard]] std::optional<std::uint64_t> creationFileTime(ByteSpan record, std::uint64_t attrOffset);

// The short-date text of an OLE date, remembered for the last day asked: finds in a row
// mostly share their day.
class DateTextCache {
public:
    [[nodiscard]] const std::string& text(double oleDate);

private:
    double lastDay_ = NAN;
    std::string lastText_;
};

}  // namespace tallowin
