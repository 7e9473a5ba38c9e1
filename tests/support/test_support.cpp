#include "support/test_support.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tallowin::test {

TempDir::TempDir()
{
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        auto candidate = base / ("tallowin-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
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

std::string quote(const std::filesystem::path& p)
{
    std::string out = "'";
    for (char c : p.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

CommandResult run(const std::string& commandLine)
{
    TempDir capture;
    const auto outFile = capture / "out";
    const auto errFile = capture / "err";
    const auto full = "(" + commandLine + ") >" + quote(outFile) + " 2>" + quote(errFile) + " </dev/null";
    const int raw = std::system(full.c_str());
    CommandResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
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
    const auto from = sourceDir() / "tests/fixtures" / gzName;
    auto to = dir / std::filesystem::path(gzName).stem();
    const auto r = run("gzip -dc " + quote(from) + " > " + quote(to));
    if (r.status != 0)
        throw std::runtime_error("cannot unpack " + gzName + ": " + r.err);
    return to;
}

std::string sha256File(const std::filesystem::path& file)
{
    const auto r = run("sha256sum " + quote(file));
    return r.out.substr(0, 64);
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

bool haveTool(const std::string& name)
{
    return run("command -v " + name).status == 0;
}

bool isRoot() { return ::geteuid() == 0; }

}  // namespace tallowin::test
