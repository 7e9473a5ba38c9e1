#pragma once
// What the tests' command runner needs from the system's shell: how a command line is written
// with its output, errors and input redirected, and what std::system's result means.
#include <filesystem>
#include <string>

namespace tallowin::test {

[[nodiscard]] std::string shellLine(const std::string& commandLine, const std::filesystem::path& outFile,
                                    const std::filesystem::path& errFile);
[[nodiscard]] int exitStatus(int systemResult);

}  // namespace tallowin::test
