#pragma once
// Where a restored file goes, and how it is written. A listed name is made safe for the host
// first (no separators, no "..", no NUL or control characters), then kept apart from what the
// save folder holds already: nothing in the save folder is ever replaced.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallowin {

class VolumeAccess;

enum class RestoreStatus {
    Restored,     // every byte the find promises was read and written
    Incomplete,   // a file was written, but a read failed, the data ran short or the run was stopped
    NotWritten,   // nothing to restore (no data, no locator); no file was created
    WriteFailed,  // the target could not be created or written; `message` says why
};

enum class AppendEnd { Done, ReadFailed, WriteFailed };

struct RestoreResult {
    RestoreStatus status = RestoreStatus::NotWritten;
    std::filesystem::path target;
    std::string message;
    bool rebuilt = false;  // the bytes were put together around other files: not a certainty
};

// `name` with every character the host refuses or that would leave the folder replaced by
// "_": "/", "\", NUL, control characters; a name that is "", "." or ".." becomes "_".
[[nodiscard]] std::string safeFileName(std::string_view name);

// A file created for one restore; never an existing one.
class RestoreTarget {
public:
    RestoreTarget() = default;
    RestoreTarget(RestoreTarget&&) noexcept = default;
    RestoreTarget& operator=(RestoreTarget&&) noexcept = default;
    ~RestoreTarget();

    [[nodiscard]] bool isOpen() const { return file_ != nullptr; }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] const std::string& error() const { return error_; }
    // False (and `error()` set) when the host refuses the bytes: a full disk, for example.
    [[nodiscard]] bool write(std::span<const std::byte> bytes);
    // Appends `bytes` zeros (a hole of the file, or a piece that could not be read).
    [[nodiscard]] bool writeZeros(std::uint64_t bytes);
    // Appends the `bytes` bytes of the volume from byte `offset` on: copied by the system where
    // it can, without passing through this program; the rest read in pieces of
    // kRestorePieceBytes into `buffer` and written. After a failed read nothing more is
    // appended: `written()` tells how far the file got.
    [[nodiscard]] AppendEnd appendFromVolume(VolumeAccess& volume, std::uint64_t offset, std::uint64_t bytes,
                                             std::vector<std::byte>& buffer);
    [[nodiscard]] bool close();
    [[nodiscard]] std::uint64_t written() const { return written_; }

private:
    friend class RestoreNames;
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::filesystem::path path_;
    std::string error_;
    std::uint64_t written_ = 0;
};

// The names of one recovery run's files in its save folder. A name that is taken becomes
// base(n)ext (split at its first "."), n = 1, 2, ...; the next n to try is remembered per
// name, so a thousand finds of one name cost a thousand tries, not half a million.
class RestoreNames {
public:
    explicit RestoreNames(std::filesystem::path saveDir) : saveDir_(std::move(saveDir)) {}

    // Creates SaveDir/name, or the first free base(n)ext; when the host refuses the name,
    // SaveDir/File<row> kept apart the same way. A target that is not open says why in error().
    [[nodiscard]] RestoreTarget create(std::string_view listedName, std::size_t rowIndex);
    [[nodiscard]] const std::filesystem::path& saveDir() const { return saveDir_; }

private:
    [[nodiscard]] bool tryName(const std::string& name, RestoreTarget& target, int& error);

    std::filesystem::path saveDir_;
    std::unordered_map<std::string, std::uint64_t> nextSuffix_;
};

// Bytes read and written per piece when the program copies data itself: small enough that the
// piece stays in the processor's cache between the read and the write, and that the system
// fills the target's page cache in small pages; large enough that calls cost little.
inline constexpr std::uint64_t kRestorePieceBytes = 256u << 10;
// Bytes a restore appends between two looks at Stop and at the drive: a few calls of the
// system's own copy, or a few dozen pieces read and written.
inline constexpr std::uint64_t kRestoreStepBytes = 8u << 20;

}  // namespace tallowin
