// The system's own drive letters, read through their device paths "\\.\X:".
#include <windows.h>

#include <array>
#include <cwctype>

#include "platform/drive_backend.h"
#include "platform/system.h"
#include "platform/win32/wide_text.h"

namespace tallowin::platform {
namespace {

constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr int kLetters = 26;
constexpr char kFirstOffered = 'B';  // A: is the floppy drive and never offered

// "E:" when `source` is the device path of a drive letter ("\\.\E:").
std::optional<std::wstring> driveOfDevicePath(const std::filesystem::path& source)
{
    const auto text = source.native();
    if (text.size() != kDevicePrefix.size() + 2 || text.compare(0, kDevicePrefix.size(), kDevicePrefix) != 0)
        return std::nullopt;
    const wchar_t letter = text[kDevicePrefix.size()];
    if (text.back() != L':' || !((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z')))
        return std::nullopt;
    return text.substr(kDevicePrefix.size());
}

}  // namespace

std::optional<std::filesystem::path> findMountPoint(const std::filesystem::path& source)
{
    // A lettered drive's files sit under its own root; an image file is mounted nowhere.
    const auto drive = driveOfDevicePath(source);
    if (!drive)
        return std::nullopt;
    return std::filesystem::path(*drive + L"\\");
}

std::vector<BlockDevice> listBlockDevices(const std::filesystem::path&, const std::filesystem::path&) { return {}; }

bool folderIsOnSource(const std::filesystem::path& folder, const std::filesystem::path& source,
                      const std::optional<VolumeWindow>&)
{
    // A lettered drive is one volume: a window of it is still that volume.
    // A lettered drive: the folder is on it when its volume root is that drive's.
    const auto drive = driveOfDevicePath(source);
    if (!drive)
        return false;
    std::error_code ec;
    auto existing = std::filesystem::absolute(folder, ec);
    while (!existing.empty() && !std::filesystem::exists(existing, ec) && existing.parent_path() != existing)
        existing = existing.parent_path();
    std::array<wchar_t, MAX_PATH + 1> root {};
    if (!::GetVolumePathNameW(existing.c_str(), root.data(), static_cast<DWORD>(root.size())))
        return false;
    const std::wstring_view r = root.data();
    return r.size() >= 2 && r[1] == L':' && ::towupper(r[0]) == ::towupper((*drive)[0]);
}

std::vector<SystemDrive> listSystemDrives()
{
    std::vector<SystemDrive> drives;
    const DWORD present = ::GetLogicalDrives();
    for (int i = kFirstOffered - 'A'; i < kLetters; ++i) {
        if ((present & (DWORD {1} << i)) == 0)
            continue;
        const wchar_t letter = static_cast<wchar_t>(L'A' + i);
        const std::wstring root {letter, L':', L'\\'};
        const UINT type = ::GetDriveTypeW(root.c_str());
        if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED)
            continue;
        SystemDrive d;
        d.drive = std::string {static_cast<char>('A' + i), ':'};
        d.source = std::filesystem::path(std::wstring(kDevicePrefix) + letter + L":");
        d.type = type == DRIVE_REMOVABLE ? DriveType::Removable : DriveType::Fixed;
        drives.push_back(std::move(d));
    }
    return drives;
}

std::optional<std::string> volumeFileSystemName(const std::filesystem::path& source)
{
    const auto drive = driveOfDevicePath(source);
    if (!drive)
        return std::nullopt;
    const auto root = win32::withBackslash(*drive);
    std::array<wchar_t, MAX_PATH + 1> name {};
    DWORD serial = 0, longestName = 0, flags = 0;
    if (!::GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, &longestName, &flags, name.data(),
                                 static_cast<DWORD>(name.size())))
        return std::nullopt;
    return win32::toUtf8(name.data());
}

}  // namespace tallowin::platform
