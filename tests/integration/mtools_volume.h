#pragma once
// A small FAT volume made by mkfs.fat and changed by mtools, for tests that need what the real
// tools write.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tallowin::fattest {

// A small volume made by mkfs.fat and changed by mtools, as a user's tools would leave it.
class MtoolsVolume {
public:
    MtoolsVolume(const test::TempDir& dir, const std::string& mkfsOptions, int kib) : dir_(dir), image_(dir / "volume.img")
    {
        ok_ = sh("PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.fat -C " + mkfsOptions + " " + test::quote(image_) + " " + std::to_string(kib));
    }

    // Writes `size` bytes of deterministic noise to a host file and copies it onto the volume.
    std::filesystem::path put(const std::string& volumePath, std::size_t size, unsigned seed)
    {
        const auto host = dir_ / ("content-" + std::to_string(seed));
        std::mt19937 noise(seed);
        std::vector<std::byte> bytes(size);
        for (auto& b : bytes)
            b = static_cast<std::byte>(noise() & 0xFF);
        test::writeFile(host, bytes);
        ok_ = ok_ && sh("mcopy -i " + test::quote(image_) + " " + test::quote(host) + " " + test::quote("::" + volumePath));
        return host;
    }
    // The live files and folders copied out to the host: what a mount of the volume shows.
    std::filesystem::path extract()
    {
        const auto host = dir_ / "mounted";
        std::filesystem::create_directory(host);
        ok_ = ok_ && sh("mcopy -s -i " + test::quote(image_) + " '::/*' " + test::quote(host));
        return host;
    }
    void tool(const std::string& command, const std::string& volumePath, const std::string& second = {})
    {
        ok_ = ok_ && sh(command + " -i " + test::quote(image_) + " " + test::quote("::" + volumePath) +
                        (second.empty() ? "" : " " + test::quote("::" + second)));
    }

    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] const std::filesystem::path& image() const { return image_; }

private:
    bool sh(const std::string& command)
    {
        const auto r = test::run("MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 LANG=C.UTF-8 " + command);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
        return r.status == 0;
    }

    const test::TempDir& dir_;
    std::filesystem::path image_;
    bool ok_ = false;
};

}  // namespace tallowin::fattest
