#pragma once
// A drive "X:" opened from an NTFS image file, with the state an engine run needs.
#include <atomic>
#include <filesystem>
#include <string_view>

#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_state.h"
#include "engine/volume/volume_state.h"
#include "platform/raw_volume.h"
#include "engine/scan_context.h"
#include "engine/volume_files.h"
#include "scan/results_store.h"

namespace tallowin::test {

struct ImageDrive {
    explicit ImageDrive(std::filesystem::path image)
        : path(std::move(image)),
          volume([this](std::string_view) { return platform::openRawVolume(path); }, [](std::string_view) { return true; })
    {
        volume.state.Drive = "X:";
        ScanActive = true;
    }
    ScanContext context() { return {volume, results, ScanActive, pump, progress, files}; }
    ReadContext reader() { return {volume, ScanActive, pump}; }
    // Geometry and MFT as the scan driver reads them first.
    [[nodiscard]] bool prepare() { return ReadNTFSGeometry(volume, ntfs, {}) && LocateMFT(volume, ntfs); }

    std::filesystem::path path;
    VolumeAccess volume;
    NtfsState ntfs;
    ResultsStore results;
    std::atomic<bool> ScanActive {false};
    NullPump pump;
    ScanProgress progress;
    NoVolumeFiles files;
};

}  // namespace tallowin::test
