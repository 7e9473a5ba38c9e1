#include "engine/volume/restore_target.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/volume/volume_state.h"
#include "platform/file_times.h"
#include "platform/host_path.h"
#include "platform/new_file.h"

namespace tallowin {
namespace {

// Unicode direction controls, in UTF-8: U+202A..U+202E (E2 80 AA..AE) and U+2066..U+2069
// (E2 81 A6..A9). They can make "photo_gpj.exe" show as "photo_exe.jpg".
bool isDirectionControl(std::string_view text, std::size_t at)
{
    if (at + 2 >= text.size() || static_cast<unsigned char>(text[at]) != 0xE2)
        return false;
    const auto b1 = static_cast<unsigned char>(text[at + 1]);
    const auto b2 = static_cast<unsigned char>(text[at + 2]);
    return (b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9);
}

bool isReservedCharacter(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F)
        return true;
    return std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether Windows takes the name for a device: CON, PRN, AUX, NUL, COM1-9 and LPT1-9 (also
// with the superscript digits ¹ ² ³), whatever follows a "." and whatever blanks end the stem.
bool isDeviceName(std::string_view name)
{
    auto stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    std::string folded;
    for (const char c : stem)
        folded.push_back(lower(c));
    if (folded == "con" || folded == "prn" || folded == "aux" || folded == "nul")
        return true;
    if (folded.size() < 4 || (folded.compare(0, 3, "com") != 0 && folded.compare(0, 3, "lpt") != 0))
        return false;
    const std::string_view number = std::string_view(folded).substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" || number == "\xC2\xB2"
           || number == "\xC2\xB3";
}

// Stretches of a volume shorter than this are hashed on the restore's own thread.
constexpr std::uint64_t kHandOverBytes = std::uint64_t {1} << 20;

// Reads the whole sectors of `into` from `sector` on. When that fails, reads them one at a time
// up to the first that fails, so that what lies before a bad sector is kept. Returns the bytes
// read: all of `into`, or the sectors before the failing one.
std::uint64_t readSectors(VolumeAccess& volume, std::uint64_t sector, std::span<std::byte> into, std::uint64_t sectorBytes)
{
    if (volume.ReadSector(sector, into))
        return into.size();
    std::uint64_t done = 0;
    while (done + sectorBytes <= into.size()
           && volume.ReadSector(sector + done / sectorBytes, into.subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(sectorBytes))))
        done += sectorBytes;
    return done;
}

}  // namespace

std::string safeFileName(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (isDirectionControl(name, i)) {
            i += 2;
            continue;
        }
        out.push_back(isReservedCharacter(name[i]) ? '_' : name[i]);
    }
    // Windows drops trailing dots and blanks: "report.doc." and "report.doc" would be one file.
    while (!out.empty() && (out.back() == '.' || out.back() == ' '))
        out.pop_back();
    if (out.empty())
        return "_";
    if (isDeviceName(out))
        out.insert(out.begin(), '_');
    return out;
}

std::string incompleteName(std::string_view name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::string(name) + " (incomplete)";
    return std::string(name.substr(0, dot)) + " (incomplete)" + std::string(name.substr(dot));
}

std::vector<std::string> volumeFolderParts(std::string_view folder)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= folder.size()) {
        auto end = folder.find('\\', at);
        if (end == std::string_view::npos)
            end = folder.size();
        const auto part = folder.substr(at, end - at);
        const bool drive = at == 0 && part.size() == 2 && part[1] == ':'
                           && ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
        if (!part.empty() && !drive)
            parts.emplace_back(part);
        at = end + 1;
    }
    return parts;
}

RestoreTarget::~RestoreTarget() { settleHash(); }

RestoreTarget& RestoreTarget::operator=(RestoreTarget&& other) noexcept
{
    if (this != &other) {
        settleHash();
        file_ = std::move(other.file_);
        path_ = std::move(other.path_);
        cleanName_ = std::move(other.cleanName_);
        error_ = std::move(other.error_);
        written_ = std::exchange(other.written_, 0);
        hash_ = std::move(other.hash_);
        hasher_ = std::exchange(other.hasher_, nullptr);
        handedOver_ = std::exchange(other.handedOver_, false);
    }
    return *this;
}

void RestoreTarget::settleHash()
{
    if (handedOver_ && hasher_)
        hasher_->wait();
    handedOver_ = false;
}

RestoreNames::RestoreNames(std::filesystem::path saveDir, Creator create)
    : saveDir_(std::move(saveDir)), dir_(saveDir_), create_(std::move(create))
{
    if (!create_)
        create_ = [](const std::filesystem::path& path, int& error) { return platform::createNewFile(path, error); };
}

namespace {

// The n-th name of the rule: the name itself, then base(n)ext split at its first ".".
std::string candidate(const std::string& name, std::uint64_t n)
{
    if (n == 0)
        return name;
    const auto cut = name.find('.');
    const std::string base = cut == std::string::npos ? std::string {} : name.substr(0, cut);
    const std::string ext = cut == std::string::npos ? name : name.substr(cut);
    return base + "(" + std::to_string(n) + ")" + ext;
}

}  // namespace

std::uint64_t& RestoreNames::nextSuffix(const std::filesystem::path& dir, const std::string& name)
{
    const auto below = dir.lexically_relative(saveDir_);
    if (below.empty() || below == ".")
        return nextSuffix_[name];
    // A separator is in no safe name, so the folder and the name cannot run into each other.
    return nextSuffix_[platform::utf8FromPath(below / "") + name];
}

bool RestoreNames::tryCreate(const std::filesystem::path& dir, const std::string& name, RestoreTarget& target,
                             int& error)
{
    auto& next = nextSuffix(dir, name);
    for (std::uint64_t n = next;; ++n) {
        auto path = dir / platform::pathFromUtf8(candidate(name, n));
        if (std::FILE* f = create_(path, error)) {
            // The restore writes whole pieces: each goes to the system in one call, not
            // split around a buffer of the C library's.
            (void)std::setvbuf(f, nullptr, _IONBF, 0);
            target.file_.reset(f);
            target.path_ = std::move(path);
            next = n + 1;
            return true;
        }
        if (error != EEXIST) {
            next = n;
            return false;
        }
    }
}

std::filesystem::path RestoreNames::madeFolder(const std::filesystem::path& parent, const std::string& name)
{
    for (std::uint64_t n = 0;; ++n) {
        // A folder has no extension: "Docs(1)", "v1.2(1)".
        auto path = parent / platform::pathFromUtf8(n == 0 ? name : name + "(" + std::to_string(n) + ")");
        int error = 0;
        switch (platform::makeFolder(path, error)) {
        case platform::FolderMade::Made:
        case platform::FolderMade::Existed: return path;
        case platform::FolderMade::Taken: continue;
        case platform::FolderMade::Failed: return parent;
        }
    }
}

void RestoreNames::intoFolder(std::string_view volumeFolder)
{
    dir_ = saveDir_;
    if (!keepFolders_)
        return;
    std::string key;
    for (const auto& part : volumeFolderParts(volumeFolder)) {
        const auto safe = safeFileName(part);
        key += '/';
        key += safe;
        auto it = folders_.find(key);
        if (it == folders_.end())
            it = folders_.emplace(key, madeFolder(dir_, safe)).first;
        dir_ = it->second;
    }
}

void RestoreNames::hashWrites(bool on)
{
    hashWrites_ = on;
    if (on && !hasher_)
        hasher_ = std::make_unique<HashWorker>();
}

RestoreTarget RestoreNames::begin(std::string_view listedName, std::size_t rowIndex)
{
    RestoreTarget t;
    if (hashWrites_) {
        t.hash_ = std::make_unique<Sha256>();
        t.hasher_ = hasher_.get();
    }
    int error = 0;
    int fallbackError = 0;
    const std::string safe = safeFileName(listedName);
    const std::string fallback = "File" + std::to_string(rowIndex);
    // The name counts for more than the folder: when the host refuses the file in its own folder
    // (a path too long for it, say), the save folder itself, as a run that keeps no folders
    // would write it; only then "File<row>", in the same order.
    for (const auto* name : {&safe, &fallback}) {
        for (const auto* dir : {&dir_, &saveDir_}) {
            if (dir == &saveDir_ && dir_ == saveDir_)
                break;
            t.cleanName_ = *name;
            if (tryCreate(*dir, incompleteName(t.cleanName_), t, name == &safe ? error : fallbackError))
                return t;
        }
    }
    t.error_ = std::strerror(fallbackError ? fallbackError : error);
    return t;
}

RestoreResult RestoreNames::finish(RestoreTarget& target, bool complete, bool suffixes)
{
    RestoreResult result;
    result.target = target.path();
    if (!target.close()) {
        result.status = RestoreStatus::Incomplete;
        result.reason = RestoreReason::WriteFailed;
        result.detail = target.error();
        return result;
    }
    std::error_code ec;
    if (!complete && std::filesystem::file_size(target.path(), ec) == 0 && !ec) {
        // Nothing of it reached the save folder: an empty "(incomplete)" file would only mislead.
        std::filesystem::remove(target.path(), ec);
        result.status = RestoreStatus::NotWritten;
        result.target.clear();
        return result;
    }
    if (target.hash_) {
        target.settleHash();
        result.sha256 = target.hash_->hexDigest();
    }
    if (!complete) {
        result.status = RestoreStatus::Incomplete;
        return result;
    }
    const auto dir = target.path().parent_path();
    auto& next = nextSuffix(dir, target.cleanName_);
    for (std::uint64_t n = suffixes ? next : 0;; ++n) {
        const auto path = dir / platform::pathFromUtf8(candidate(target.cleanName_, n));
        int error = 0;
        if (platform::renameNoReplace(target.path(), path, error)) {
            if (suffixes)
                next = n + 1;
            result.status = RestoreStatus::Restored;
            result.target = path;
            target.path_ = path;
            return result;
        }
        if (error == EEXIST && suffixes)
            continue;
        if (error == EEXIST) {
            std::filesystem::remove(target.path(), ec);
            result.status = RestoreStatus::NotWritten;
            result.reason = RestoreReason::NameTaken;
            result.target.clear();
            result.sha256.clear();
            return result;
        }
        result.status = RestoreStatus::Incomplete;
        result.reason = RestoreReason::NotRenamed;
        result.detail = std::strerror(error);
        return result;
    }
}

bool RestoreTarget::write(std::span<const std::byte> bytes)
{
    if (!file_)
        return false;
    if (bytes.empty())
        return true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        error_ = std::strerror(errno);
        return false;
    }
    if (hash_) {
        settleHash();  // the pieces before these bytes come first
        hash_->update(bytes);
    }
    written_ += bytes.size();
    return true;
}

bool RestoreTarget::writeZeros(std::uint64_t bytes)
{
    static constexpr std::array<std::byte, 64u << 10> kZeros {};
    while (bytes > 0) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kZeros.size()));
        if (!write(std::span<const std::byte>(kZeros.data(), piece)))
            return false;
        bytes -= piece;
    }
    return true;
}

AppendEnd RestoreTarget::appendFromVolume(VolumeAccess& volume, std::uint64_t offset, std::uint64_t bytes,
                                          std::vector<std::byte>& buffer)
{
    if (!file_)
        return AppendEnd::WriteFailed;
    const std::uint64_t sectorBytes = volume.state.BytesPerSector;
    if (sectorBytes == 0)
        return AppendEnd::ReadFailed;
    std::uint64_t done = 0;
    if (offset % sectorBytes == 0 && !hash_) {
        done = volume.CopyToFile(offset / sectorBytes, bytes, file_.get());
        written_ += done;
    }
    // The rest, from the sector where the system's copy stopped.
    while (done < bytes) {
        const std::uint64_t at = offset + done;
        const std::uint64_t skip = at % sectorBytes;
        const std::uint64_t piece = std::min(kRestorePieceBytes, bytes - done);
        const auto sectors = static_cast<std::size_t>((skip + piece + sectorBytes - 1) / sectorBytes * sectorBytes);
        // A hashing run reads a long stretch into the worker's buffers, and the worker hashes
        // each piece while the next one is read and written here. A short one is hashed here:
        // handing it over would cost more than hashing it.
        const bool handOver = hash_ && hasher_ && bytes >= kHandOverBytes;
        std::vector<std::byte> handed;
        if (handOver)
            handed = hasher_->buffer(sectors);
        else
            buffer.resize(sectors);
        const std::span<std::byte> into = handOver ? std::span<std::byte>(handed) : std::span<std::byte>(buffer);
        const std::uint64_t read = readSectors(volume, at / sectorBytes, into.first(sectors), sectorBytes);
        const std::uint64_t usable = read > skip ? std::min(piece, read - skip) : 0;
        if (usable > 0) {
            const auto kept = std::span<const std::byte>(into).subspan(static_cast<std::size_t>(skip), static_cast<std::size_t>(usable));
            if (handOver) {
                if (std::fwrite(kept.data(), 1, kept.size(), file_.get()) != kept.size()) {
                    error_ = std::strerror(errno);
                    return AppendEnd::WriteFailed;
                }
                written_ += usable;
                hasher_->hash(*hash_, std::move(handed), static_cast<std::size_t>(skip), static_cast<std::size_t>(usable));
                handedOver_ = true;
            } else if (!write(kept)) {
                return AppendEnd::WriteFailed;
            }
        }
        if (usable < piece)
            return AppendEnd::ReadFailed;
        done += piece;
    }
    return AppendEnd::Done;
}

bool RestoreTarget::close()
{
    if (!file_)
        return error_.empty();
    const bool flushed = std::fflush(file_.get()) == 0;
    const int flushErrno = errno;
    const bool closed = std::fclose(file_.release()) == 0;
    if ((!flushed || !closed) && error_.empty())
        error_ = std::strerror(flushed ? errno : flushErrno);
    return flushed && closed;
}

}  // namespace tallowin
