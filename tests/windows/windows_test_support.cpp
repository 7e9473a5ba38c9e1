// The tests' helpers on Windows that go through the system's shell (cmd). The compressed
// fixtures are unpacked beforehand by tools/test-windows.sh, into the folder that
// TALLOWIN_UNPACKED_FIXTURES names.
#include <cstdlib>
#include <stdexcept>

#include "support/test_support.h"
#include "support/test_support_shell.h"

namespace tallowin::test {

std::string quote(const std::filesystem::path& p) { return "\"" + p.string() + "\""; }

std::string shellLine(const std::string& commandLine, const std::filesystem::path& outFile,
                      const std::filesystem::path& errFile)
{
    return commandLine + " >" + quote(outFile) + " 2>" + quote(errFile) + " <NUL";
}

// std::system gives the program's exit code as it is.
int exitStatus(int systemResult) { return systemResult; }

std::filesystem::path unpackFixture(const std::string& gzName, const std::filesystem::path& dir)
{
    const char* unpacked = std::getenv("TALLOWIN_UNPACKED_FIXTURES");
    if (!unpacked || !*unpacked)
        throw std::runtime_error("TALLOWIN_UNPACKED_FIXTURES is not set: cannot unpack " + gzName);
    const auto name = std::filesystem::path(gzName).stem();
    const auto from = std::filesystem::path(unpacked) / std::filesystem::path(gzName).parent_path() / name;
    auto to = dir / name;
    std::error_code ec;
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec))
        throw std::runtime_error("cannot unpack " + gzName + ": " + ec.message());
    return to;
}

// The Linux tools the integration tests call do not exist here.
bool haveTool(const std::string&) { return false; }

// Mounting a small file system needs root on Linux; those tests do not apply here.
bool isRoot() { return false; }

}  // namespace tallowin::test
