#pragma once
// SHA-256 (FIPS 180-4), fed as the bytes go by: a restore hashes what it writes while it writes
// it, so the report's hash is of the bytes handed to the save folder, not of a read-back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tallowin {

class Sha256 {
public:
    Sha256();
    void update(std::span<const std::byte> bytes);
    // The digest as 64 lower-case hex digits; the object is spent afterwards.
    [[nodiscard]] std::string hexDigest();

private:
    void block(const std::uint8_t* p);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_ {};
    std::size_t pendingBytes_ = 0;
    std::uint64_t totalBytes_ = 0;
};

}  // namespace tallowin
