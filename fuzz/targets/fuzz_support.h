#pragma once
// What the fuzz targets share: a drive over bytes in memory with everything an engine run
// needs, and the restore of every find into a fresh folder that nothing may leave.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/scan_context.h"
#include "engine/volume/restore_target.h"
#include "engine/volume/volume_state.h"
#include "engine/volume_files.h"
#include "platform/raw_volume.h"
#include "results/result_rows.h"
#include "scan/results_store.h"

namespace tallowin::fuzz {

// The input as volume bytes, padded with zeros to a whole number of sectors and to at least
// `minimum` bytes.
[[nodiscard]] std::vector<std::byte> volumeBytes(const std::uint8_t* data, std::size_t size, std::size_t minimum);

// A stretch of a volume that matters to the engines: a boot sector, a table, folders, records.
struct HotSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Applies the input to a copy of a valid volume as patches that land only in its hot spans:
// each patch is two bytes of position (taken modulo the spans' total length), a byte whose low
// four bits are the length less one, then that many bytes (fewer at the end of the input).
// The mutations so all fall on the structures the engines parse, none in empty space.
[[nodiscard]] std::vector<std::byte> patchedVolume(const std::vector<std::byte>& base, std::span<const HotSpan> hot,
                                                   const std::uint8_t* data, std::size_t size);

// A drive "X:" over bytes in memory.
class MemoryDrive {
public:
    explicit MemoryDrive(std::vector<std::byte> bytes);
    MemoryDrive(const MemoryDrive&) = delete;
    MemoryDrive& operator=(const MemoryDrive&) = delete;

    [[nodiscard]] ScanContext context() { return {volume, results, active, pump, progress, files}; }
    [[nodiscard]] ReadContext reader() { return {volume, active, pump}; }
    // Every find of the store as a row, OtherList included.
    [[nodiscard]] std::vector<ResultRow> rows() const;

    std::shared_ptr<platform::MemoryVolume> memory;
    VolumeAccess volume;
    ResultsStore results;
    std::atomic<bool> active {true};
    NullPump pump;
    ScanProgress progress;
    NoVolumeFiles files;
};

// A folder under the temporary folder, unique to this process and call, removed with its
// contents.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // Where an engine may keep its geometry cache: beside the save folder, never in it.
    [[nodiscard]] std::filesystem::path cacheFile() const { return path_.parent_path() / "geometry.ini"; }

private:
    std::filesystem::path path_;
};

// Aborts (a finding) when `target` is not a file directly inside `dir`.
void requireInside(const std::filesystem::path& dir, const std::filesystem::path& target);
// Aborts when the save folder of `scratch` holds anything but plain files, or anything but it
// and the geometry cache lies beside it.
void requireOnlyFiles(const ScratchDir& scratch);

}  // namespace tallowin::fuzz
