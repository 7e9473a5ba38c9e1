#pragma once
#include <CLI/CLI.hpp>

#include "cli/drive_options.h"

namespace tallowin::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSource = 3;   // unreadable source or unsupported file system
inline constexpr int kExitSaveDir = 4;  // the save folder cannot be created or lies on the scanned volume
inline constexpr int kExitShort = 5;    // a selected find came out incomplete or was not written

void addInfoCommand(CLI::App& app, DriveOptions& drives, int& status);
void addScanCommands(CLI::App& app, DriveOptions& drives, int& status);

}  // namespace tallowin::cli
