#pragma once
// SHA-256 (FIPS 180-4), fed as the bytes go by: a restore hashes what it writes while it writes
// it, so the report's hash is of the bytes handed to the save folder, not of a read-back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tallowin {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(std::span<const std::byte> bytes);
    // The digest as 64 lower-case hex digits; the object is spent afterwards.
    [[nodiscard]] std::string hexDigest();

private:
    // OpenSSL's digest where the build has it (it uses the processor's SHA instructions, several
    // times faster than portable code, and a restore hashes every byte it writes); a portable
    // one elsewhere.
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tallowin
