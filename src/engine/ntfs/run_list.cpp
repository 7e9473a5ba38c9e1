/*
 * Decodes NTFS mapping pairs in two ways. DecodeRunList keeps only the extents on the volume and
 * stops at the first sparse run. decodeDataRuns keeps holes as runs, merges neighbours and counts
 * every mapped cluster. In both, each header's low nibble is the count width and its high nibble
 * the offset width, and signed offsets add to a running cluster number.
 */
#include "engine/ntfs/run_list.h"

namespace tallowin {

RunList DecodeRunList(ByteSpan bytes)
{
    RunList result;
    std::int64_t cluster = 0;  // the running cluster number: offsets are relative to the previous run
    std::size_t pos = 0;
    for (;;) {
        if (pos >= bytes.size()) {
            result.end = RunListEnd::EndOfBuffer;
            break;
        }
        const auto header = std::to_integer<std::uint8_t>(bytes[pos]);
        if (header == 0) {
            ++pos;
            result.end = RunListEnd::Terminator;
            break;
        }
        // Example: header 0x21 means a one-byte count and a two-byte offset, so the run takes four
        // bytes.
        const unsigned countWidth = header & 0x0Fu;
        const unsigned offsetWidth = header >> 4;
        if (countWidth > 8 || offsetWidth > 8) {
            result.end = RunListEnd::Malformed;
            break;
        }
        // Both fields are checked before either is read, so a run cut off by the buffer's end is
        // never partly decoded.
        if (!fits(bytes, pos + 1, std::uint64_t {countWidth} + offsetWidth)) {
            result.end = RunListEnd::EndOfBuffer;
            break;
        }
        const std::uint64_t count = uN(bytes, pos + 1, countWidth);
        if (offsetWidth == 0) {
            // A sparse run: no clusters on the volume. The list is not followed past it.
            pos += 1 + countWidth;
            result.end = RunListEnd::Sparse;
            break;
        }
        const auto offsetAt = pos + 1 + countWidth;
        if (offsetWidth == 8 && uN(bytes, offsetAt, 8) == UINT64_MAX) {
            result.end = RunListEnd::Malformed;
            break;
        }
        const std::int64_t offset = sN(bytes, offsetAt, offsetWidth);
        // The running number never goes below cluster 0 nor past what 63 bits hold.
        if ((offset > 0 && cluster > INT64_MAX - offset) || cluster + offset < 0) {
            result.end = RunListEnd::Malformed;
            break;
        }
        cluster += offset;
        pos += 1 + countWidth + offsetWidth;
        // Such a run still moves the running cluster and uses up its bytes before the list ends.
        if (countWidth == 0) {
            result.end = RunListEnd::Terminator;
            break;
        }
        if (count > 0)
            result.extents.push_back({static_cast<std::uint64_t>(cluster), count});
    }
    // On Malformed or EndOfBuffer this stops at the header of the failed run. After a terminator
    // byte it includes that byte.
    result.consumed = pos;
    return result;
}

DataRuns decodeDataRuns(ByteSpan bytes)
{
    DataRuns result;
    std::int64_t cluster = 0;  // the running cluster number; a hole leaves it where it is
    std::size_t pos = 0;
    for (;;) {
        if (pos >= bytes.size()) {
            result.end = RunListEnd::EndOfBuffer;
            break;
        }
        const auto header = std::to_integer<std::uint8_t>(bytes[pos]);
        if (header == 0) {
            result.end = RunListEnd::Terminator;
            break;
        }
        const unsigned countWidth = header & 0x0Fu;
        const unsigned offsetWidth = header >> 4;
        // Here a missing count field is damage, not a terminator.
        if (countWidth == 0 || countWidth > 8 || offsetWidth > 8) {
            result.end = RunListEnd::Malformed;
            break;
        }
        if (!fits(bytes, pos + 1, std::uint64_t {countWidth} + offsetWidth)) {
            result.end = RunListEnd::EndOfBuffer;
            break;
        }
        const std::uint64_t count = uN(bytes, pos + 1, countWidth);
        if (count > UINT64_MAX - result.clusters) {
            result.end = RunListEnd::Malformed;
            break;
        }
        DataRun run;
        run.length = count;
        if (offsetWidth == 0) {
            run.hole = true;
        } else {
            const std::int64_t offset = sN(bytes, pos + 1 + countWidth, offsetWidth);
            if ((offset > 0 && cluster > INT64_MAX - offset) || cluster + offset < 0) {
                result.end = RunListEnd::Malformed;
                break;
            }
            cluster += offset;
            run.firstCluster = static_cast<std::uint64_t>(cluster);
        }
        pos += 1 + countWidth + offsetWidth;
        // A zero-length run still moves the running cluster but adds no run.
        if (count == 0)
            continue;
        result.clusters += count;
        // Neighbouring holes are one hole, and runs that follow on, one run.
        if (!result.runs.empty()) {
            auto& last = result.runs.back();
            if (last.hole && run.hole) {
                last.length += count;
                continue;
            }
            // Example: 10 clusters at 100 followed by a run at 110 become one run at 100. The
            // first test keeps the end sum from wrapping.
            if (!last.hole && !run.hole && last.length <= UINT64_MAX - last.firstCluster
                && last.firstCluster + last.length == run.firstCluster) {
                last.length += count;
                continue;
            }
        }
        result.runs.push_back(run);
    }
    return result;
}

bool extentsInsideVolume(const std::vector<Extent>& extents, std::uint64_t clusterCount)
{
    // Equal to first plus count at most clusterCount, without overflow: on 100 clusters an extent
    // at 90 may hold 10 clusters, not 11.
    for (const auto& e : extents)
        if (e.firstCluster > clusterCount || e.clusterCount > clusterCount - e.firstCluster)
            return false;
    return true;
}

}  // namespace tallowin
