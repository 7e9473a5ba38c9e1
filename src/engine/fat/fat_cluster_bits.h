#pragma once
// One bit per cluster: which clusters a file, a folder or a claim holds. The searches step a
// whole word at a time, so a run of a million clusters costs some sixteen thousand steps.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tallowin {

class ClusterBits {
public:
    ClusterBits() = default;
    explicit ClusterBits(std::uint64_t clusters) { resize(clusters); }

    // Every bit clear, `clusters` of them.
    void resize(std::uint64_t clusters)
    {
        size_ = clusters;
        words_.assign(static_cast<std::size_t>((clusters + kWordBits - 1) / kWordBits), 0);
    }
    [[nodiscard]] std::uint64_t size() const { return size_; }

    // Clusters outside the map read as clear; setting them does nothing.
    [[nodiscard]] bool test(std::uint64_t c) const
    {
        return c < size_ && (words_[static_cast<std::size_t>(c / kWordBits)] >> (c % kWordBits) & 1u) != 0;
    }
    void set(std::uint64_t c)
    {
        if (c < size_)
            words_[static_cast<std::size_t>(c / kWordBits)] |= std::uint64_t {1} << (c % kWordBits);
    }
    void reset(std::uint64_t c)
    {
        if (c < size_)
            words_[static_cast<std::size_t>(c / kWordBits)] &= ~(std::uint64_t {1} << (c % kWordBits));
    }
    // Sets [first, end).
    void setRange(std::uint64_t first, std::uint64_t end)
    {
        end = end < size_ ? end : size_;
        while (first < end) {
            const std::uint64_t bit = first % kWordBits;
            const std::uint64_t take = (kWordBits - bit) < (end - first) ? kWordBits - bit : end - first;
            const std::uint64_t mask = take == kWordBits ? ~std::uint64_t {0} : ((std::uint64_t {1} << take) - 1) << bit;
            words_[static_cast<std::size_t>(first / kWordBits)] |= mask;
            first += take;
        }
    }
    // The first set bit in [from, end), or `end` when there is none.
    [[nodiscard]] std::uint64_t nextSet(std::uint64_t from, std::uint64_t end) const { return next(from, end, 0); }
    // The first clear bit in [from, end), or `end` when there is none.
    [[nodiscard]] std::uint64_t nextClear(std::uint64_t from, std::uint64_t end) const { return next(from, end, ~std::uint64_t {0}); }
    // How many bits of [first, end) are set.
    [[nodiscard]] std::uint64_t count(std::uint64_t first, std::uint64_t end) const
    {
        end = end < size_ ? end : size_;
        std::uint64_t n = 0;
        while (first < end) {
            const std::uint64_t bit = first % kWordBits;
            const std::uint64_t take = (kWordBits - bit) < (end - first) ? kWordBits - bit : end - first;
            const std::uint64_t mask = take == kWordBits ? ~std::uint64_t {0} : ((std::uint64_t {1} << take) - 1) << bit;
            n += static_cast<std::uint64_t>(std::popcount(words_[static_cast<std::size_t>(first / kWordBits)] & mask));
            first += take;
        }
        return n;
    }

private:
    static constexpr std::uint64_t kWordBits = 64;

    // `flip` turns the search for a clear bit into one for a set bit.
    [[nodiscard]] std::uint64_t next(std::uint64_t from, std::uint64_t end, std::uint64_t flip) const
    {
        const std::uint64_t limit = std::min(end, size_);
        for (std::uint64_t at = from; at < limit;) {
            const std::uint64_t bit = at % kWordBits;
            const std::uint64_t word = (words_[static_cast<std::size_t>(at / kWordBits)] ^ flip) >> bit;
            if (word != 0) {
                const std::uint64_t hit = at + static_cast<std::uint64_t>(std::countr_zero(word));
                if (hit < limit)
                    return hit;
                break;
            }
            at += kWordBits - bit;
        }
        // Past the map every bit reads clear.
        if (flip != 0 && size_ < end)
            return std::max(from, size_);
        return end;
    }

    std::uint64_t size_ = 0;
    std::vector<std::uint64_t> words_;
};

}  // namespace tallowin
