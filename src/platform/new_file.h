#pragma once
// Creating a file that must not exist yet: recovered files never replace anything.
#include <cstdio>
#include <filesystem>

namespace tallowin::platform {

// Creates `path` for writing in binary mode, failing when it exists already. Null on failure,
// with `error` set to an errno code (EEXIST when the file was there before).
[[nodiscard]] std::FILE* createNewFile(const std::filesystem::path& path, int& error);

// Renames `from` to `to` (in one folder), failing with `error` EEXIST when `to` exists: nothing
// is ever replaced.
[[nodiscard]] bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, int& error);

}  // namespace tallowin::platform
