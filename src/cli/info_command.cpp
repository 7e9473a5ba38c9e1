// tallowin-cli info: what the program reads of a volume's layout.
#include <iostream>

#include "cli/commands.h"
#include "cli/session.h"

namespace tallowin::cli {

void addInfoCommand(CLI::App& app, DriveOptions& drives, int& status)
{
    auto* cmd = app.add_subcommand("info", "Print the file system and geometry of a volume");
    // The parsed value lives in a shared_ptr that the callback copies, so it is still alive when
    // CLI11 fills it during parse, after this function has returned.
    auto source = std::make_shared<std::string>();
    cmd->add_option("SOURCE", *source, "Image file, block device or drive letter; DISK#N for a partition")->required();
    cmd->add_option("--partition", drives.partition, "The partition of the disk SOURCE names")->check(CLI::Range(1, 999));
    cmd->callback([&drives, &status, source] {
        // A disk named without a partition: its partitions.
        const auto named = splitSourceName(*source);
        // This branch runs only when neither #N nor --partition names a partition. If SOURCE holds
        // no partition table, the code falls through and describes the volume itself.
        if (named.partition == 0 && drives.partition == 0) {
            if (const auto disk = diskTable(named.path)) {
                printPartitions(*disk, std::cout);
                for (const auto& problem : disk->problems)
                    std::cerr << problem << '\n';
                // The table and its problems are printed before the refusal, so the user still
                // sees which partitions were found.
                if (disk->readable().empty()) {
                    std::cerr << "The disk's partitions hold no FAT or NTFS file system.\n";
                    status = kExitSource;
                    return;
                }
                status = kExitOk;
                return;
            }
        }
        CliSession session;
        if (!session.open(drives, *source, status))
            return;
        status = printVolumeInfo(session, std::cout, std::cerr);
    });
}

}  // namespace tallowin::cli
