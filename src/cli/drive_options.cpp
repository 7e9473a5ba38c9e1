#include "cli/drive_options.h"

#include <filesystem>

namespace tallowin::cli {

std::string resolveSource(const DriveOptions& options, const std::string& source,
                          platform::DriveTable& table, std::string& error)
{
    for (const auto& mapping : options.mappings) {
        const auto eq = mapping.find('=');
        if (eq == std::string::npos || eq + 1 >= mapping.size()
            || !table.add(mapping.substr(0, eq), mapping.substr(eq + 1))) {
            error = "--drive takes X:=PATH with a free letter: " + mapping;
            return {};
        }
    }
    const bool namesDrive = (source.size() == 2 || (source.size() == 3 && source[2] == '\\'))
                            && !platform::normaliseDrive(source).empty();
    if (namesDrive) {
        // A letter the system itself gives a drive (Windows) is named explicitly enough.
        if (!table.find(source) && !table.addSystemDrive(source) && !options.noAutoDrives)
            table.addBlockDevices();
        return table.find(source) ? platform::normaliseDrive(source) : std::string {};
    }
    std::error_code ec;
    if (!std::filesystem::exists(source, ec))
        return {};
    for (const auto& entry : table.entries())
        if (std::filesystem::equivalent(entry.source, source, ec))
            return entry.drive;
    return table.addWithFreeLetter(source);
}

}  // namespace tallowin::cli
