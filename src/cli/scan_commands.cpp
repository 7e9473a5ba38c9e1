// tallowin-cli scan and recover.
#include "cli/commands.h"

namespace tallowin::cli {

void addScanCommands(CLI::App&, DriveOptions&, int&)
{
}

}  // namespace tallowin::cli
