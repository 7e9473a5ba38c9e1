// The tests' helpers that hold on every system; test_support_posix.cpp and the Windows tests'
// own file add the ones that go through the system's shell.
#include "support/test_support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/test_support_shell.h"

namespace tallowin::test {

// Each line that starts with a decimal number followed by a space is counted by how it ends. For
// example, "3 file(s) restored!" sets restored to 3. Counts with no matching line stay 0, and a
// later matching line overwrites an earlier one.
RecoveryCounts recoveryCounts(const std::string& out)
{
    RecoveryCounts counts;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto number = line.substr(0, line.find(' '));
        // A line starting with a space gives an empty number, and text such as "Scanning..." fails
        // the digit check; both are skipped before stoull could throw.
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto n = std::stoull(number);
        if (line.ends_with("file(s) restored!"))
            counts.restored = n;
        else if (line.ends_with("file(s) came out incomplete."))
            counts.incomplete = n;
        else if (line.ends_with("file(s) could not be written."))
            counts.notWritten = n;
    }
    return counts;
}

TempDir::TempDir()
{
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name already exists, so a collision just draws a new
    // pair of random numbers, for up to 100 tries.
    for (int i = 0; i < 100; ++i) {
        auto candidate = base / ("tallowin-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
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
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path sourceDir() { return TALLOWIN_SOURCE_DIR; }

CommandResult run(const std::string& commandLine)
{
    // Output and errors go through files in a temporary folder, which is removed with everything
    // in it when run returns, after both files are read.
    TempDir capture;
    const auto outFile = capture / "out";
    const auto errFile = capture / "err";
    const int raw = std::system(shellLine(commandLine, outFile, errFile).c_str());
    CommandResult r;
    r.status = exitStatus(raw);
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

std::vector<std::byte> readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // The stream is read as chars and copied byte for byte; memcpy is skipped for an empty file,
    // since data() need not point anywhere then.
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

std::vector<std::byte> randomBytes(std::size_t n, std::uint32_t seed)
{
    std::vector<std::byte> out(n);
    for (auto& b : out) {
        // One linear congruential step, wrapping modulo 2^32 through uint32 arithmetic. Each byte
        // is the top eight bits of the new state, so the same n and seed always give the same
        // bytes.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::byte>(seed >> 24);
    }
    return out;
}

}  // namespace tallowin::test
