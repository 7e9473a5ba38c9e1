// tallowin-cli info: what the program reads of a volume's layout.
#include <iostream>

#include "cli/commands.h"
#include "cli/session.h"

namespace tallowin::cli {

void addInfoCommand(CLI::App& app, DriveOptions& drives, int& status)
{
    auto* cmd = app.add_subcommand("info", "Print the file system and geometry of a volume");
    auto source = std::make_shared<std::string>();
    cmd->add_option("SOURCE", *source, "Image file, block device or drive letter")->required();
    cmd->callback([&drives, &status, source] {
        CliSession session;
        if (!session.open(drives, *source, status))
            return;
        status = printVolumeInfo(session, std::cout, std::cerr);
    });
}

}  // namespace tallowin::cli
