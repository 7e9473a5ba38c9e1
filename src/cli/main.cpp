// tallowin-cli: the scans and restores of Tallowin without a window.
#include <CLI/CLI.hpp>
#include <clocale>
#include <iostream>

#include "cli/commands.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    CLI::App app {"Tallowin: find deleted files on FAT and NTFS volumes and copy them out"};
    app.require_subcommand(1);
    tallowin::cli::DriveOptions drives;
    app.add_option("--drive", drives.mappings, "Map a drive letter to an image file or device (X:=PATH)")
        ->type_name("X:=PATH");
    app.add_flag("--no-auto-drives", drives.noAutoDrives, "Do not letter the system's block devices");

    // The chosen subcommand's callback sets status during parse. scan and recover can instead end
    // the process themselves through endNow and never return here.
    int status = 0;
    tallowin::cli::addInfoCommand(app, drives, status);
    tallowin::cli::addScanCommands(app, drives, status);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        // app.exit prints the help or the error. Help gives 0 and keeps it, and every other parse
        // failure becomes the usage status 2.
        return code == 0 ? 0 : tallowin::cli::kExitUsage;
    }
    return status;
}
