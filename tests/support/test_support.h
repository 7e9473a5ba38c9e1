#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tallowin::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

[[nodiscard]] std::filesystem::path sourceDir();
// tests/fixtures/NAME.gz decompressed into `dir`; returns the path of the result.
[[nodiscard]] std::filesystem::path unpackFixture(const std::string& gzName, const std::filesystem::path& dir);

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs a shell command line; its standard output and error are captured.
[[nodiscard]] CommandResult run(const std::string& commandLine);
// The three counts `tallowin-cli recover` prints on its standard output.
struct RecoveryCounts {
    std::uint64_t restored = 0;
    std::uint64_t incomplete = 0;
    std::uint64_t notWritten = 0;
};
[[nodiscard]] RecoveryCounts recoveryCounts(const std::string& out);

// Runs tallowin-cli with the given arguments (already quoted as needed).
[[nodiscard]] CommandResult runCli(const std::string& arguments);
[[nodiscard]] std::string quote(const std::filesystem::path& p);

// Whether a file in a save folder is a recovery run's report (CSV or JSON lines), not a recovered file.
[[nodiscard]] inline bool isReportFile(const std::filesystem::path& file)
{
    return file.filename().string().starts_with("tallowin-report-");
}

[[nodiscard]] std::string sha256File(const std::filesystem::path& file);
[[nodiscard]] std::vector<std::byte> readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::vector<std::byte>& bytes);
[[nodiscard]] bool haveTool(const std::string& name);
[[nodiscard]] bool isRoot();

// `n` bytes of a fixed pseudo-random sequence: file content that differs from seed to seed.
[[nodiscard]] std::vector<std::byte> randomBytes(std::size_t n, std::uint32_t seed);

// Unmounts the file system at `at` when it goes, while `mounted` is set.
struct Unmount {
    std::filesystem::path at;
    bool mounted = false;
    Unmount() = default;
    explicit Unmount(std::filesystem::path where, bool isMounted = false) : at(std::move(where)), mounted(isMounted) {}
    Unmount(const Unmount&) = delete;
    Unmount& operator=(const Unmount&) = delete;
    ~Unmount()
    {
        if (mounted)
            (void)run("umount " + quote(at));
    }
};

}  // namespace tallowin::test
