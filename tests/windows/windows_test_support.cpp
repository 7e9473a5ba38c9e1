// The tests' helpers on Windows: the same promises as on Linux, without a POSIX shell. The
// compressed fixtures are unpacked beforehand by tools/test-windows.sh, into the folder that
// TALLOWIN_UNPACKED_FIXTURES names.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/test_support.h"

namespace tallowin::test {

TempDir::TempDir()
{
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        auto candidate = base / ("tallowin-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(rd()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path sourceDir() { return TALLOWIN_SOURCE_DIR; }

std::string quote(const std::filesystem::path& p) { return "\"" + p.string() + "\""; }

CommandResult run(const std::string& commandLine)
{
    TempDir capture;
    const auto outFile = capture / "out";
    const auto errFile = capture / "err";
    const auto full = commandLine + " >" + quote(outFile) + " 2>" + quote(errFile) + " <NUL";
    CommandResult r;
    r.status = std::system(full.c_str());
    auto slurp = [](const std::filesystem::path& f) {
        std::ifstream in(f, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    r.out = slurp(outFile);
    r.err = slurp(errFile);
    return r;
}

CommandResult runCli(const std::string& arguments)
{
    return run(quote(TALLOWIN_CLI) + " --no-auto-drives " + arguments);
}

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

std::vector<std::byte> readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(raw.size());
    if (!raw.empty())
        std::memcpy(bytes.data(), raw.data(), raw.size());
    return bytes;
}

void writeFile(const std::filesystem::path& file, const std::vector<std::byte>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The Linux tools the integration tests call do not exist here.
bool haveTool(const std::string&) { return false; }

// Mounting a small file system needs root on Linux; those tests do not apply here.
bool isRoot() { return false; }

}  // namespace tallowin::test
