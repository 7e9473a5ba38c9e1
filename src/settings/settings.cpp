/*
 * Reads the program's settings at start, writing a default for each value that is missing. It also
 * turns an open command from the registry into the path of the program it starts.
 * FindAssociatedExe follows an extension to its class's open or edit command, and CommandToExePath
 * cuts that command down step by step. The result is kept only when the caller's fileExists
 * accepts it.
 */
#include "settings/settings.h"

#include "engine/volume/text.h"

#include <algorithm>

#include "platform/host_path.h"
#include "platform/system.h"
#include "settings/registry_helpers.h"

namespace tallowin {
namespace {

using platform::RegRoot;
using platform::RegType;

// 1-based position of `needle` in `text`, 0 when absent.
std::size_t pos(std::string_view needle, std::string_view text)
{
    const auto at = text.find(needle);
    return at == std::string_view::npos ? 0 : at + 1;
}

void replaceAllNoCase(std::string& text, std::string_view token, std::string_view by)
{
    // The search runs over an upper-cased copy and restarts past the last replacement, so a folder
    // path that contains the token is not replaced again.
    const auto upperToken = upperAscii(token);
    std::size_t from = 0;
    while (true) {
        const auto at = upperAscii(text).find(upperToken, from);
        if (at == std::string::npos)
            return;
        text.replace(at, token.size(), by);
        from = at + by.size();
    }
}

}  // namespace

Folders InitFolders()
{
    Folders f;
    f.ProgramDir = platform::executableDir();
    f.WinDir = platform::windowsDir();
    f.ProgramFilesDir = platform::programFilesDir();
    f.UserProfileDir = platform::userProfileDir();
    f.SaveDir = platform::desktopDir() / "Restored Files";
    return f;
}

Settings ReadSettingsAtStart(platform::Registry& reg, const Folders& folders)
{
    Settings s;
    s.SaveDir = folders.SaveDir;
    (void)reg.openKey(RegRoot::CurrentUser, SettingsKey, true);
    // A value of another type than the program writes counts as missing.
    if (const auto v = reg.read(RegRoot::CurrentUser, SettingsKey, "Language"); v && v->type == RegType::Dword)
        s.LangIndex = static_cast<std::int32_t>(v->dword);
    else
        RegWriteInteger(reg, RegRoot::CurrentUser, SettingsKey, "Language", s.LangIndex);
    if (const auto v = reg.read(RegRoot::CurrentUser, SettingsKey, "SaveDir");
        v && (v->type == RegType::String || v->type == RegType::ExpandString))
        s.SaveDir = platform::pathFromUtf8(v->text);  // exactly as stored, not upper-cased
    else
        RegWriteString(reg, RegRoot::CurrentUser, SettingsKey, "SaveDir", platform::utf8FromPath(s.SaveDir));
    // A missing or mistyped count is written back as 0.
    if (const auto v = reg.read(RegRoot::CurrentUser, SettingsKey, "nRecovered"); v && v->type == RegType::Dword)
        s.RecoveredCount = static_cast<std::int32_t>(v->dword);
    else
        RegWriteInteger(reg, RegRoot::CurrentUser, SettingsKey, "nRecovered", 0);
    // KeepFolders is only read here, never written, so a missing value reads as false and stays
    // missing.
    s.KeepFolders = RegReadBool(reg, RegRoot::CurrentUser, SettingsKey, "KeepFolders");
    // LastRun and ShowNote are written only when absent; a present value of any type is left alone
    // and not read here.
    if (!reg.read(RegRoot::CurrentUser, SettingsKey, "LastRun"))
        RegWriteDate(reg, RegRoot::CurrentUser, SettingsKey, "LastRun", platform::nowOleDate());
    if (!reg.read(RegRoot::CurrentUser, SettingsKey, "ShowNote"))
        RegWriteBool(reg, RegRoot::CurrentUser, SettingsKey, "ShowNote", true);
    return s;
}

std::string ExpandPathVars(std::string_view text, const Folders& folders)
{
    // The text is upper-cased first, so the result is in capitals except for the inserted folder
    // paths, which keep their own case.
    auto out = upperAscii(text);
    replaceAllNoCase(out, "%WINDIR%\\", folders.WinDir);
    replaceAllNoCase(out, "%SYSTEMROOT%\\", folders.WinDir);
    replaceAllNoCase(out, "%PROGRAMFILES%\\", folders.ProgramFilesDir);
    replaceAllNoCase(out, "%PROGRAMFILES(X86)%\\", folders.ProgramFilesDir);
    replaceAllNoCase(out, "%USERPROFILE%\\", folders.UserProfileDir);
    return out;
}

std::string CommandToExePath(std::string_view command, const Folders& folders)
{
    // 1. Trim blanks and control characters.
    while (!command.empty() && static_cast<unsigned char>(command.front()) <= ' ')
        command.remove_prefix(1);
    while (!command.empty() && static_cast<unsigned char>(command.back()) <= ' ')
        command.remove_suffix(1);
    if (command.empty())
        return {};
    // 2. Capitals, then the folder tokens.
    auto text = ExpandPathVars(upperAscii(command), folders);
    // 3. No quotes.
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    // 4. Start at the drive letter.
    if (const auto p = pos(":\\", text); p > 2)
        text.erase(0, p - 2);
    // 5. Cut before the drive letter of a second drive specification.
    if (text.size() > 2) {
        // c is one-based and counted from index 2, so it equals the index of the second drive
        // letter: "C:\A.EXE D:\B" is cut to "C:\A.EXE " before the D.
        if (const auto c = pos(":\\", std::string_view(text).substr(2)); c > 2)
            text.resize(c);
    }
    // 6. End at the first known executable extension.
    for (const std::string_view ext : {".EXE", ".DLL", ".BAT", ".CMD", ".CPL", ".APL", ".OCX"})
        if (const auto e = pos(ext, text); e > 0)
            text.resize(std::min(text.size(), e + 3));
    // 7. No "START ".
    if (text.rfind("START ", 0) == 0)
        text.erase(0, 6);
    // 8. A comma: what precedes the drive goes, and so does an entry-point name after the file.
    if (const auto k = pos(",", text); k > 0) {
        // A comma before the first colon marks a prefix ahead of the path; the prefix goes, along
        // with the comma itself.
        if (k < pos(":", text))
            text.erase(0, k);
        // For "C:\X\Y.SCR,1" the dot comes before the comma, so the text ends three characters
        // past the last dot: "C:\X\Y.SCR".
        if (pos(".", text) < k) {
            const auto lastDot = text.rfind('.');
            if (lastDot != std::string::npos)
                text.resize(std::min(text.size(), lastDot + 1 + 3));
        }
    }
    return text;
}

std::string FindAssociatedExe(platform::Registry& reg, std::string_view ext, const Folders& folders,
                              const std::function<bool(const std::string&)>& fileExists)
{
    const auto progId = RegReadString(reg, RegRoot::ClassesRoot, ext, "");
    if (progId.empty())
        return {};
    auto command = RegReadString(reg, RegRoot::ClassesRoot, progId + "\\shell\\open\\command", "");
    if (command.empty())
        command = RegReadString(reg, RegRoot::ClassesRoot, progId + "\\shell\\edit\\command", "");
    if (command.empty())
        return {};
    auto path = CommandToExePath(command, folders);
    if (path.empty() || !fileExists(path))
        return {};
    return path;
}

}  // namespace tallowin
