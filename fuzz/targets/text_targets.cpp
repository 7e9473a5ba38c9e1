// Targets of the parsers that take text or short byte strings: the language file and the
// run list.
#include <limits>
#include <string_view>

#include "engine/ntfs/run_list.h"
#include "fuzz_targets.h"
#include "settings/catalog.h"

namespace tallowin::fuzz {

int fuzzCatalog(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto catalog = Catalog::parse(text);
    for (const auto& section : catalog.sections())
        for (const auto& entry : section.entries)
            (void)catalog.ReadString(section.name, entry.name, "fallback");
    (void)catalog.ReadString("Drive", "Message3", "Drive not found!");
    return 0;
}

int fuzzRunList(const std::uint8_t* data, std::size_t size)
{
    const auto list = DecodeRunList(ByteSpan(reinterpret_cast<const std::byte*>(data), size));
    if (list.consumed > size)
        __builtin_trap();
    (void)extentsInsideVolume(list.extents, 4096);
    (void)extentsInsideVolume(list.extents, std::numeric_limits<std::uint64_t>::max());
    return 0;
}

}  // namespace tallowin::fuzz
