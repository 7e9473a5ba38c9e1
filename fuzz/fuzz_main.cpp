// The libFuzzer entry of one harness; TALLOWIN_FUZZ_ENTRY names its target function.
#include <cstddef>
#include <cstdint>

#include "targets/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return tallowin::fuzz::TALLOWIN_FUZZ_ENTRY(data, size);
}
