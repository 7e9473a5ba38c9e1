#pragma once
// Where a restored file goes, and how it is written. A listed name is made safe for the host
// first (one rule for Windows and POSIX alike), then kept apart from what the save folder holds
// already: nothing in the save folder is ever replaced. A file is written under a name that says
// it is incomplete and takes its clean name only once every byte of it is in.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/volume/hash_worker.h"
#include "engine/volume/sha256.h"

namespace tallowin {

class VolumeAccess;

enum class RestoreStatus {
    Restored,    // every planned byte was read and written; the file carries its clean name
    Incomplete,  // a file was written, but some of it could not be read or written: see the reason
    NotWritten,  // no file was written: see the reason
};

// Why a restore did not come out restored (or, for a restored file, what the user should know).
enum class RestoreReason : std::uint8_t {
    None,
    // Incomplete:
    ReadFailed,       // a read of the volume failed (detail: the sector); zeros stand in its place
    VolumeEnded,      // the device ends before the file does
    DataEnded,        // the cluster chain or run list ends before the file's size (detail: bytes)
    Stopped,          // the run was stopped
    DriveGone,        // the scanned drive went away
    WriteFailed,      // the save folder refused the bytes (detail: the system's words)
    Undecodable,      // compressed data could not be unpacked; zeros stand in its place
    NotRenamed,       // complete, but it could not be given its name (detail: the system's words)
    // Not written:
    NothingToRead,    // size 0, or no data in the record
    Unlocatable,      // where its data lies can no longer be read
    CorruptRunList,   // its cluster list points outside the volume or adds up to more than it
    CannotCreate,     // the save folder refused the file (detail: the system's words)
    SaveFolderGone,   // the save folder went away during the run
    NotInRecycleBin,  // emptied from the recycle bin since the scan, or not a plain file
    NameTaken,        // a recycle-bin file whose name is taken in the save folder
    Encrypted,        // encrypted data: a copy would be ciphertext
    // Restored, but:
    Overwritten,      // the clusters it was read from belong to other files now
};

struct RestoreResult {
    RestoreStatus status = RestoreStatus::NotWritten;
    RestoreReason reason = RestoreReason::None;
    std::string detail;  // what goes into the reason's sentence: a sector, a count, the system's words
    std::filesystem::path target;
    bool rebuilt = false;  // the bytes were put together around other files: not a certainty
    // The SHA-256 of the bytes written to `target`, hashed as they were written; empty when the
    // run does not hash, when nothing stays in the save folder, or when closing the file failed.
    std::string sha256;
};

enum class AppendEnd { Done, ReadFailed, WriteFailed };

// `name` made safe to create inside a folder on Windows and POSIX alike: the characters
// < > : " / \ | ? * and control characters become "_"; Unicode direction controls are
// removed; trailing dots and blanks go; a Windows device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, with any extension, in any case) gets a "_" in front; "", "." and ".." become "_".
[[nodiscard]] std::string safeFileName(std::string_view name);

// The folder names of a volume folder, outermost first, the drive left out:
// "E:\Docs\Old\" -> Docs, Old; "E:\" -> none. Names are as listed, not made safe yet.
[[nodiscard]] std::vector<std::string> volumeFolderParts(std::string_view folder);

// The name a file that did not come out complete is kept under: "photo (incomplete).jpg".
[[nodiscard]] std::string incompleteName(std::string_view name);

// A file created for one restore; never an existing one.
class RestoreTarget {
public:
    RestoreTarget() = default;
    RestoreTarget(RestoreTarget&&) noexcept = default;
    RestoreTarget& operator=(RestoreTarget&& other) noexcept;
    ~RestoreTarget();

    [[nodiscard]] bool isOpen() const { return file_ != nullptr; }
    // Where the bytes are now: the working name until RestoreNames::finish gives the clean one.
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // The system's words for the last failure.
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
    std::string cleanName_;  // the safe name it is to carry when complete
    std::string error_;
    std::uint64_t written_ = 0;
    // Makes the digest whole: waits until the worker has hashed every piece handed to it.
    void settleHash();

    std::unique_ptr<Sha256> hash_;  // set when the run hashes what it writes
    // The run's hashing thread, which long pieces are handed to; pieces of this file are with
    // it while `handedOver_` is set.
    HashWorker* hasher_ = nullptr;
    bool handedOver_ = false;
};

// The names of one recovery run's files in its save folder. A name that is taken becomes
// base(n)ext (split at its first "."), n = 1, 2, ...; the next n to try is remembered per
// folder and name, so a thousand finds of one name cost a thousand tries, not half a million.
//
// A run that keeps folders writes each file into its find's folder below the save folder:
// every folder name made safe as file names are, the folders made one at a time, and each
// name that is held by anything but a real folder (a file, a symbolic link, a junction) passed
// over for the first free one of Docs(1), Docs(2), ..., so that no link is ever followed
// out of the save folder and nothing is replaced. A folder that cannot be made (a name or path
// too long for the host, say) leaves its files in the nearest folder above it that was made.
class RestoreNames {
public:
    // Creates a file that must not exist yet; null with `error` (an errno code) set otherwise.
    using Creator = std::function<std::FILE*(const std::filesystem::path&, int& error)>;

    explicit RestoreNames(std::filesystem::path saveDir, Creator create = {});

    // Creates the working file of a restore: "name (incomplete).ext" kept apart from what the
    // folder holds, for the safe form of `listedName`; when the host refuses that name in the
    // find's folder, in the save folder itself, and only then "File<row>" (in the find's folder,
    // then the save folder). A target that is not open says why in error().
    [[nodiscard]] RestoreTarget begin(std::string_view listedName, std::size_t rowIndex);
    // Closes the target. A complete file takes its clean name, the first free one of the rule
    // above (with `suffixes` false, only the clean name itself: a file of that name stays and
    // the working file is removed); an incomplete one keeps its working name, unless not a byte
    // of it was written, when it is removed. Returns what became of it: Restored, Incomplete
    // (the file stays under its working name, `reason` saying why, WriteFailed when closing
    // failed) or NotWritten (NameTaken, or nothing written: the caller gives the reason).
    [[nodiscard]] RestoreResult finish(RestoreTarget& target, bool complete, bool suffixes = true);
    [[nodiscard]] const std::filesystem::path& saveDir() const { return saveDir_; }
    // Whether targets go into the folders of their finds (off: all into the save folder).
    void keepFolders(bool on) { keepFolders_ = on; }
    // The folder the targets begun from now on are created in, for a run that keeps folders:
    // the volume folder `volumeFolder` ("E:\Docs\Old\") below the save folder, made when
    // missing. A target that cannot be created there is created in the save folder itself.
    void intoFolder(std::string_view volumeFolder);
    // Whether the targets of this run hash their bytes as they are written (a report wants the
    // hashes). A hashing target copies every byte itself, never through the system's own copy.
    void hashWrites(bool on);

private:
    [[nodiscard]] bool tryCreate(const std::filesystem::path& dir, const std::string& name, RestoreTarget& target,
                                 int& error);
    // The remembered next "(n)" for a name in a folder.
    [[nodiscard]] std::uint64_t& nextSuffix(const std::filesystem::path& dir, const std::string& name);
    // The folder made for `name` (safe already) in `parent`, or `parent` when none can be.
    [[nodiscard]] std::filesystem::path madeFolder(const std::filesystem::path& parent, const std::string& name);

    std::filesystem::path saveDir_;
    std::filesystem::path dir_;  // where begin() creates targets
    Creator create_;
    std::unordered_map<std::string, std::uint64_t> nextSuffix_;
    // The folder made for each folder path of the run (its safe names joined by "/").
    std::unordered_map<std::string, std::filesystem::path> folders_;
    bool hashWrites_ = false;
    bool keepFolders_ = false;
    std::unique_ptr<HashWorker> hasher_;
};

// Bytes read and written per piece when the program copies data itself: small enough that the
// piece stays in the processor's cache between the read and the write, and that the system
// fills the target's page cache in small pages; large enough that calls cost little.
inline constexpr std::uint64_t kRestorePieceBytes = 256u << 10;
// Bytes a restore appends between two looks at Stop and at the drive: a few calls of the
// system's own copy, or a few dozen pieces read and written.
inline constexpr std::uint64_t kRestoreStepBytes = 8u << 20;

}  // namespace tallowin
