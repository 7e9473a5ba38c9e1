// The registry of the current user and of the file associations, as the system holds it.
#include <windows.h>

#include <cstring>

#include "platform/registry.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win_handle.h"

namespace tallowin::platform {
namespace {

using win32::RegKey;
using win32::toUtf8;
using win32::toWide;

// ClassesRoot maps to HKEY_CLASSES_ROOT; any other root value lands on HKEY_CURRENT_USER.
HKEY rootKey(RegRoot root) { return root == RegRoot::ClassesRoot ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER; }

// Opens with read rights only; any failure yields an empty RegKey, which callers test through its
// boolean conversion.
RegKey openForReading(RegRoot root, std::string_view key)
{
    RegKey handle;
    if (::RegOpenKeyExW(rootKey(root), toWide(key).c_str(), 0, KEY_READ, handle.receive()) != ERROR_SUCCESS)
        return RegKey {};
    return handle;
}

// Opens the key with read and write rights, creating it and any missing parent keys, stored
// non-volatile; on failure an empty RegKey comes back.
RegKey createForWriting(RegRoot root, std::string_view key)
{
    RegKey handle;
    if (::RegCreateKeyExW(rootKey(root), toWide(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                          nullptr, handle.receive(), nullptr) != ERROR_SUCCESS)
        return RegKey {};
    return handle;
}

// Reinterprets the raw bytes as UTF-16 and converts them to UTF-8; an odd trailing byte is lost to
// the division. Example: "AB" stored with its terminator is 6 bytes, 3 characters, and trimming
// the zero leaves "AB".
std::string textOf(const std::vector<BYTE>& data)
{
    std::wstring wide(data.size() / sizeof(wchar_t), L'\0');
    if (!wide.empty())
        std::memcpy(wide.data(), data.data(), wide.size() * sizeof(wchar_t));
    // A stored string may or may not carry its terminating zeros.
    while (!wide.empty() && wide.back() == L'\0')
        wide.pop_back();
    return toUtf8(wide);
}

}  // namespace

Registry::Registry(std::filesystem::path userFile, RegHive classesRoot)
    : userFile_(std::move(userFile)), classesRoot_(std::move(classesRoot))
{
    // The system's registry is the store here: the file and the given associations are unused.
}

// Only the current user's keys are ever created; a create request on ClassesRoot falls back to a
// plain open for reading. The handle is not kept, only whether the key could be reached.
bool Registry::openKey(RegRoot root, std::string_view key, bool create)
{
    if (create && root == RegRoot::CurrentUser)
        return static_cast<bool>(createForWriting(root, key));
    return static_cast<bool>(openForReading(root, key));
}

std::optional<RegValue> Registry::read(RegRoot root, std::string_view key, std::string_view name)
{
    const auto handle = openForReading(root, key);
    if (!handle)
        return std::nullopt;
    const auto wideName = toWide(name);
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and learns only the type and byte size, so the vector can
    // be sized for the second.
    if (::RegQueryValueExW(handle.get(), wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<BYTE> data(size);
    if (::RegQueryValueExW(handle.get(), wideName.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // A value that grew between the two queries makes the second fail and nothing is returned;
    // trimming to the returned size covers one that shrank.
    data.resize(size);
    switch (type) {
    case REG_SZ:
        return RegValue::string(textOf(data));
    case REG_EXPAND_SZ:
        return RegValue {RegType::ExpandString, textOf(data), 0, {}};
    case REG_DWORD: {
        // A DWORD value of any length other than four bytes is treated as unreadable rather than
        // padded or cut.
        if (data.size() != sizeof(DWORD))
            return std::nullopt;
        DWORD number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        return RegValue::number(number);
    }
    case REG_BINARY:
        return RegValue::bytes(std::vector<std::uint8_t>(data.begin(), data.end()));
    default:
        return std::nullopt;  // a type the program never stores
    }
}

bool Registry::write(RegRoot root, std::string_view key, std::string_view name, const RegValue& value)
{
    if (root == RegRoot::ClassesRoot)
        return false;  // the associations are never written by this program
    const auto handle = createForWriting(root, key);
    if (!handle)
        return false;
    const auto wideName = toWide(name);
    // Starts as a failure code, so a type the switch does not handle makes write return false.
    LSTATUS status = ERROR_INVALID_PARAMETER;
    switch (value.type) {
    case RegType::String:
    case RegType::ExpandString: {
        const auto text = toWide(value.text);
        // The byte count includes the terminating zero: "AB" is stored as 3 wide characters, 6
        // bytes.
        const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        status = ::RegSetValueExW(handle.get(), wideName.c_str(), 0,
                                  value.type == RegType::String ? REG_SZ : REG_EXPAND_SZ,
                                  reinterpret_cast<const BYTE*>(text.c_str()), bytes);
        break;
    }
    case RegType::Dword: {
        const DWORD number = value.dword;
        status = ::RegSetValueExW(handle.get(), wideName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                  sizeof number);
        break;
    }
    case RegType::Binary:
        status = ::RegSetValueExW(handle.get(), wideName.c_str(), 0, REG_BINARY, value.binary.data(),
                                  static_cast<DWORD>(value.binary.size()));
        break;
    }
    return status == ERROR_SUCCESS;
}

}  // namespace tallowin::platform
