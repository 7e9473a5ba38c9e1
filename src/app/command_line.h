#pragma once
// The desktop program's command line: an optional first argument "/UNINSTALL" (any letter
// case, blanks around it allowed), and the drive options --drive X:=PATH (repeatable) and
// --no-auto-drives.
#include <QStringList>

#include <string>
#include <vector>

namespace tallowin::app {

struct CommandLine {
    bool uninstall = false;
    std::vector<std::string> driveMappings;  // "X:=PATH"
    bool autoDrives = true;
    std::vector<std::string> errors;         // malformed options, reported and ignored
};

// The first argument trimmed of spaces and control characters, ASCII letters in capitals.
[[nodiscard]] QString startArgument(const QStringList& arguments);
// `arguments` without the program name.
[[nodiscard]] CommandLine parseCommandLine(const QStringList& arguments);

}  // namespace tallowin::app
