/*
 * Runs digest updates on a thread that is started with the first piece. hash() queues a piece,
 * waiting while kMaxPending are queued; run() takes pieces in order and returns each buffer to a
 * spare list that buffer() reuses. wait() blocks until the queue is empty and no piece is in hand.
 * One mutex and one condition variable cover all of this state.
 */
#include "engine/volume/hash_worker.h"

#include <span>
#include <utility>

namespace tallowin {

HashWorker::~HashWorker()
{
    {
        std::lock_guard lock(mutex_);
        // The thread returns only once the queue is empty, so pieces still pending are hashed
        // before the join completes.
        ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

std::vector<std::byte> HashWorker::buffer(std::size_t bytes)
{
    std::vector<std::byte> out;
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            out = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    out.resize(bytes);
    return out;
}

void HashWorker::hash(Sha256& digest, std::vector<std::byte> piece, std::size_t begin, std::size_t length)
{
    {
        std::unique_lock lock(mutex_);
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
        changed_.wait(lock, [this] { return pending_.size() < kMaxPending; });
        pending_.push_back({&digest, std::move(piece), begin, length});
    }
    changed_.notify_all();
}

void HashWorker::wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_.empty() && !hashing_; });
}

void HashWorker::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !pending_.empty() || ending_; });
        if (pending_.empty())
            return;
        Piece piece = std::move(pending_.front());
        pending_.pop_front();
        hashing_ = true;
        lock.unlock();
        changed_.notify_all();  // room for one more piece
        piece.digest->update(std::span<const std::byte>(piece.bytes).subspan(piece.begin, piece.length));
        lock.lock();
        hashing_ = false;
        if (spare_.size() < kMaxPending + 1)
            spare_.push_back(std::move(piece.bytes));
        lock.unlock();
        changed_.notify_all();  // a waiter may find everything hashed now
        lock.lock();
    }
}

}  // namespace tallowin
