#include "scan/app_state.h"

namespace tallowin {

AppState::AppState(platform::DriveTable& drives_, platform::Registry& registry_, AppPaths paths_)
    : drives(drives_),
      registry(registry_),
      paths(std::move(paths_)),
      volume([this](std::string_view d) { return drives.open(d); },
             [this](std::string_view d) { return drives.find(d) != nullptr; },
             [this](std::string_view d) { return drives.fileSystemName(d); }),
      files(drives_)
{
}

}  // namespace tallowin
