#pragma once
// Hashes the pieces of restored files on a thread of its own, so that a restore reads and writes
// its next piece while the last one is hashed: hashing costs more than reading and writing
// together, and a report wants every byte hashed. The pieces of one digest are hashed in the
// order they were handed over; at most a few are pending at a time, so memory stays bounded.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/volume/sha256.h"

namespace tallowin {

class HashWorker {
public:
    HashWorker() = default;
    ~HashWorker();
    HashWorker(const HashWorker&) = delete;
    HashWorker& operator=(const HashWorker&) = delete;

    // A buffer for the next piece, of `bytes` bytes: one whose piece is hashed already where
    // there is one, so that a long restore does not allocate for every piece.
    [[nodiscard]] std::vector<std::byte> buffer(std::size_t bytes);
    // Hands the bytes [begin, begin + length) of `piece` over to be hashed into `digest` after
    // everything handed over before. Waits while too many pieces are pending. `digest` must
    // stay alive until `wait()` has returned.
    void hash(Sha256& digest, std::vector<std::byte> piece, std::size_t begin, std::size_t length);
    // Returns once every piece handed over so far is hashed.
    void wait();

private:
    struct Piece {
        Sha256* digest = nullptr;
        std::vector<std::byte> bytes;
        std::size_t begin = 0;
        std::size_t length = 0;
    };
    void run();

    // Enough pieces in flight that neither side waits for the other while both are busy.
    static constexpr std::size_t kMaxPending = 4;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> pending_;
    std::vector<std::vector<std::byte>> spare_;
    bool hashing_ = false;  // the thread holds a piece outside `pending_`
    bool ending_ = false;
    std::thread thread_;  // started with the first piece
};

}  // namespace tallowin
