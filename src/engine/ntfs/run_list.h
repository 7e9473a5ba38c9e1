#pragma once
// The NTFS mapping-pairs encoding: the list of a non-resident attribute's extents.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/ntfs/ntfs_state.h"
#include "engine/volume/byte_reader.h"

namespace tallowin {

// Why the decoding stopped.
enum class RunListEnd {
    Terminator,   // a header byte of 0, or a header without a count field
    Sparse,       // a run without an offset field: it and everything after it are ignored
    EndOfBuffer,  // the buffer ended before a terminator, or in the middle of a run
    Malformed,    // a field wider than 8 bytes, an offset of eight 0xFF bytes, or a cluster out of range
};

struct RunList {
    std::vector<Extent> extents;  // in file order; runs of zero clusters are left out
    RunListEnd end = RunListEnd::Terminator;
    std::size_t consumed = 0;     // bytes of the buffer the decoding used
};

// Decodes the run list at the start of `bytes`; never reads past its end.
[[nodiscard]] RunList DecodeRunList(ByteSpan bytes);

// One run of a data attribute as the file sees it: `length` clusters that lie on the volume
// from `firstCluster` on, or a hole (a sparse run: no clusters, read as zeros).
struct DataRun {
    std::uint64_t firstCluster = 0;
    std::uint64_t length = 0;
    bool hole = false;
    bool operator==(const DataRun&) const = default;
};

struct DataRuns {
    std::vector<DataRun> runs;     // in file order; runs of zero clusters are left out
    std::uint64_t clusters = 0;    // the clusters of the file they map, holes included
    RunListEnd end = RunListEnd::Terminator;  // never Sparse: holes are runs here
};

// Decodes the run list at the start of `bytes` with its holes, as a reader of the data needs
// it; never reads past its end. Stops at a damaged run (Malformed, EndOfBuffer), keeping the
// runs before it.
[[nodiscard]] DataRuns decodeDataRuns(ByteSpan bytes);

// Whether every extent lies inside a volume of `clusterCount` clusters.
[[nodiscard]] bool extentsInsideVolume(const std::vector<Extent>& extents, std::uint64_t clusterCount);

}  // namespace tallowin
