#pragma once
// Everything a scan leaves in memory for the later steps (results view, preview, recovery),
// owned in one place and passed by reference. Two instances never share anything.
#include <atomic>
#include <filesystem>

#include "engine/fat/fat_state.h"
#include "engine/ntfs/ntfs_state.h"
#include "engine/volume/volume_state.h"
#include "platform/drive_table.h"
#include "platform/registry.h"
#include "scan/results_store.h"
#include "scan/scan_control.h"
#include "scan/volume_files.h"

namespace tallowin {

struct AppPaths {
    std::filesystem::path geometryCacheFile;  // the NTFS geometry cache ("Quenwood.ini")
};

class AppState {
public:
    AppState(platform::DriveTable& drives, platform::Registry& registry, AppPaths paths);
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    platform::DriveTable& drives;
    platform::Registry& registry;
    AppPaths paths;
    VolumeAccess volume;
    FatState fat;
    NtfsState ntfs;
    ResultsStore results;
    std::atomic<bool> ScanActive {false};
    MountedVolumeFiles files;

    // The pump and progress of whoever drives the scan; both default to doing nothing.
    Pump* pump = &nullPump_;
    ScanProgress* progress = &nullProgress_;

    [[nodiscard]] ScanContext context() { return {volume, results, ScanActive, *pump, *progress, files}; }

private:
    NullPump nullPump_;
    ScanProgress nullProgress_;
};

}  // namespace tallowin
