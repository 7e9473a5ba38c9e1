#include "engine/volume/restore_target.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "engine/volume/volume_state.h"
#include "platform/host_path.h"
#include "platform/new_file.h"

namespace tallowin {
namespace {

// Create, and fail when the file exists.
std::FILE* createExclusive(const std::filesystem::path& path, int& error)
{
    return platform::createNewFile(path, error);
}

}  // namespace

std::string safeFileName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\')
            out.push_back('_');
        else
            out.push_back(c);
    }
    if (out.empty() || out == "." || out == "..")
        return "_";
    return out;
}

RestoreTarget::~RestoreTarget() = default;

bool RestoreNames::tryName(const std::string& name, RestoreTarget& target, int& error)
{
    const auto cut = name.find('.');
    const std::string base = cut == std::string::npos ? std::string {} : name.substr(0, cut);
    const std::string ext = cut == std::string::npos ? name : name.substr(cut);
    auto& next = nextSuffix_[name];
    for (std::uint64_t n = next;; ++n) {
        const auto candidate = n == 0 ? name : base + "(" + std::to_string(n) + ")" + ext;
        auto path = saveDir_ / platform::pathFromUtf8(candidate);
        if (std::FILE* f = createExclusive(path, error)) {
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

RestoreTarget RestoreNames::create(std::string_view listedName, std::size_t rowIndex)
{
    RestoreTarget t;
    int error = 0;
    if (tryName(safeFileName(listedName), t, error))
        return t;
    int fallbackError = 0;
    if (tryName("File" + std::to_string(rowIndex), t, fallbackError))
        return t;
    t.error_ = "Cannot create a file in " + platform::utf8FromPath(saveDir_) + ": " + std::strerror(fallbackError ? fallbackError : error);
    return t;
}

bool RestoreTarget::write(std::span<const std::byte> bytes)
{
    if (!file_)
        return false;
    if (bytes.empty())
        return true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        error_ = "Cannot write " + platform::utf8FromPath(path_) + ": " + std::strerror(errno);
        return false;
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
    if (offset % sectorBytes == 0) {
        done = volume.CopyToFile(offset / sectorBytes, bytes, file_.get());
        written_ += done;
    }
    // The rest, from the sector where the system's copy stopped.
    while (done < bytes) {
        const std::uint64_t at = offset + done;
        const std::uint64_t skip = at % sectorBytes;
        const std::uint64_t piece = std::min(kRestorePieceBytes, bytes - done);
        buffer.resize(static_cast<std::size_t>((skip + piece + sectorBytes - 1) / sectorBytes * sectorBytes));
        if (!volume.ReadSector(at / sectorBytes, buffer))
            return AppendEnd::ReadFailed;
        if (!write(std::span<const std::byte>(buffer).subspan(static_cast<std::size_t>(skip), static_cast<std::size_t>(piece))))
            return AppendEnd::WriteFailed;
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
        error_ = "Cannot write " + platform::utf8FromPath(path_) + ": " + std::strerror(flushed ? errno : flushErrno);
    return flushed && closed;
}

}  // namespace tallowin
