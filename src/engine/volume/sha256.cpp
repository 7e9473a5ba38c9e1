/*
 * Computes a SHA-256 digest piece by piece behind the Sha256 pimpl. The constructor builds a
 * State, update feeds it byte spans in order, and hexDigest finishes the digest and returns it as
 * lower-case hex. With TALLOWIN_OPENSSL_SHA256 defined, State wraps an EVP digest context plus a
 * flag that turns false at the first failed library call; after that, updates are skipped and the
 * digest comes back empty. Otherwise State holds a PortableSha256, which buffers partial 64-byte
 * blocks and compresses each full one. In both builds hexDigest finalises the state, so nothing is
 * meant to be called after it.
 */
#include "engine/volume/sha256.h"

#include <cstring>

#if defined(TALLOWIN_OPENSSL_SHA256)
#include <openssl/evp.h>
#endif

namespace tallowin {

#if defined(TALLOWIN_OPENSSL_SHA256)

struct Sha256::State {
    // Deleter that makes the unique_ptr release the context with EVP_MD_CTX_free instead of
    // delete.
    struct Free {
        void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> ctx {EVP_MD_CTX_new()};
    // Initialised after ctx because of declaration order; false when allocation or digest setup
    // failed, and every later call checks it.
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}

void Sha256::update(std::span<const std::byte> bytes)
{
    // An empty span is skipped without a library call, and once ok is false it stays false.
    if (state_->ok && !bytes.empty())
        state_->ok = EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size()) == 1;
}

std::string Sha256::hexDigest()
{
    // Sized for the largest digest the library can produce; the check below still insists on
    // exactly 32 bytes, which gives 64 hex digits.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    // A digest the library could not make is no digest at all: an empty text, never a wrong one.
    if (!state_->ok || EVP_DigestFinal_ex(state_->ctx.get(), digest.data(), &length) != 1 || length != 32)
        return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Each byte gives two digits, high nibble first: 0x3c becomes "3c".
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0xF]);
    }
    return out;
}

#else
namespace {

// One constant per round, indexed by round number in block.
constexpr std::array<std::uint32_t, 64> kRound {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Rotates right by n; every caller passes n between 2 and 25, so neither shift reaches 32.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// FIPS 180-4, for builds without OpenSSL.
class PortableSha256 {
public:
    PortableSha256();
    void update(std::span<const std::byte> bytes);
    [[nodiscard]] std::string hexDigest();

private:
    void block(const std::uint8_t* p);

    // The eight hash words, set by the constructor and added into after every block.
    std::array<std::uint32_t, 8> state_;
    // Bytes of an unfinished block carried between update calls; only the first pendingBytes_ are
    // valid, and that count is below 64 whenever update returns.
    std::array<std::uint8_t, 64> pending_ {};
    std::size_t pendingBytes_ = 0;
    // Message length in bytes before any padding; hexDigest turns it into the bit length.
    std::uint64_t totalBytes_ = 0;
};

}  // namespace

PortableSha256::PortableSha256()
    : state_ {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
}

void PortableSha256::block(const std::uint8_t* p)
{
    std::array<std::uint32_t, 64> w {};
    // Reads the block as sixteen big-endian words, so bytes 01 02 03 04 give 0x01020304.
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<std::uint32_t>(p[4 * i]) << 24 | static_cast<std::uint32_t>(p[4 * i + 1]) << 16
               | static_cast<std::uint32_t>(p[4 * i + 2]) << 8 | p[4 * i + 3];
    // Extends the schedule to 64 words, each built from four earlier ones.
    for (int i = 16; i < 64; ++i) {
        const auto s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const auto s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // Works on copies of the hash words; only the additions after the rounds change state_.
    auto [a, b, c, d, e, f, g, h] = state_;
    for (int i = 0; i < 64; ++i) {
        const auto t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const auto t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state_[0] += a, state_[1] += b, state_[2] += c, state_[3] += d;
    state_[4] += e, state_[5] += f, state_[6] += g, state_[7] += h;
}

void PortableSha256::update(std::span<const std::byte> bytes)
{
    totalBytes_ += bytes.size();
    auto p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    // Tops up a partial block first; if the input still does not fill it, everything is kept for
    // later and nothing is hashed.
    if (pendingBytes_ > 0) {
        const auto take = std::min(left, pending_.size() - pendingBytes_);
        std::memcpy(pending_.data() + pendingBytes_, p, take);
        pendingBytes_ += take;
        p += take;
        left -= take;
        if (pendingBytes_ < pending_.size())
            return;
        block(pending_.data());
        pendingBytes_ = 0;
    }
    // Full blocks are hashed straight from the caller's bytes without copying them.
    for (; left >= 64; p += 64, left -= 64)
        block(p);
    if (left > 0)
        std::memcpy(pending_.data(), p, left);
    // Also resets the count to 0 when the input ended exactly on a block boundary.
    pendingBytes_ = left;
}

std::string PortableSha256::hexDigest()
{
    // Taken before the padding update below, which also adds to totalBytes_.
    const std::uint64_t bits = totalBytes_ * 8;
    std::array<std::byte, 72> tail {};
    tail[0] = std::byte {0x80};
    // Pads so the buffered bytes, the 0x80, the zeros and the 8-byte length end on a block
    // boundary. With 10 bytes pending, padding is 46 and the tail is 54, making one block; with 60
    // pending, padding is 60 and the tail is 68, making two blocks. The largest tail is 64 plus 8
    // at 56 pending, which is why tail holds 72.
    const std::size_t padding = (pendingBytes_ < 56 ? 56 : 120) - pendingBytes_;
    for (int i = 0; i < 8; ++i)
        tail[padding + static_cast<std::size_t>(i)] = std::byte(static_cast<std::uint8_t>(bits >> (56 - 8 * i)));
    update(std::span<const std::byte>(tail.data(), padding + 8));
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Each word gives eight hex digits, most significant nibble first, so the eight words give 64
    // digits.
    for (const auto word : state_)
        for (int shift = 28; shift >= 0; shift -= 4)
            out.push_back(kHex[(word >> shift) & 0xF]);
    return out;
}


// Without OpenSSL, State only wraps the portable hasher, whose digest is always 64 digits.
struct Sha256::State {
    PortableSha256 portable;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}

void Sha256::update(std::span<const std::byte> bytes) { state_->portable.update(bytes); }

std::string Sha256::hexDigest() { return state_->portable.hexDigest(); }

#endif

// Defined out of line, where State is complete in either build, so the unique_ptr can destroy it.
Sha256::~Sha256() = default;

}  // namespace tallowin
