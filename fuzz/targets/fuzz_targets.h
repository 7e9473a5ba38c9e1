#pragma once
// The fuzz entry points. Each takes any bytes and must neither crash, hang, read outside its
// buffers nor write outside its temporary save folder. The libFuzzer binaries call them, and the
// unit tests replay the committed reproducers of fuzz/crashes/ through them.
#include <cstddef>
#include <cstdint>

namespace tallowin::fuzz {

// The input as the first bytes of a volume: FAT boot sector, geometry and table load.
int fuzzFatBoot(const std::uint8_t* data, std::size_t size);
// The input as the root folder and the first data clusters of a small valid FAT16 volume:
// the directory scan and the deep scan.
int fuzzFatDirectory(const std::uint8_t* data, std::size_t size);
// The input as one file record: fixups, attribute walk, name, data size, decoding; then as a
// record of a small in-memory MFT run through the record scan.
int fuzzMftRecord(const std::uint8_t* data, std::size_t size);
// The input as a run list.
int fuzzRunList(const std::uint8_t* data, std::size_t size);
// The input as an LZNT1-compressed unit (its first byte picks the unit's size).
int fuzzLznt1(const std::uint8_t* data, std::size_t size);
// The input as the content of a file's attribute list, walked through the file's extension
// records (the input is also one of them), and the plans of the streams it gathers.
int fuzzAttributeList(const std::uint8_t* data, std::size_t size);
// The input as a language file.
int fuzzCatalog(const std::uint8_t* data, std::size_t size);
// The input as a whole FAT volume: quick scan, deep scan, and the restore of every find.
int fuzzFatImage(const std::uint8_t* data, std::size_t size);
// The input as a whole NTFS volume: record scan, deep scan, and the restore of every find.
int fuzzNtfsImage(const std::uint8_t* data, std::size_t size);
// The input as patches to the boot sector, table and folders of a small valid FAT volume
// (FAT16, or FAT32 when the input's first byte is odd): both scans and every restore.
int fuzzFatPatch(const std::uint8_t* data, std::size_t size);
// The input as patches to the boot sector and MFT of a small valid NTFS volume: both scans and
// every restore.
int fuzzNtfsPatch(const std::uint8_t* data, std::size_t size);

// The input as a disk: its partition table, and each partition read through its window.
int fuzzPartitionTable(const std::uint8_t* data, std::size_t size);

// How many finds the two scans of the patch targets' unpatched volumes restore whole: the
// tests check that the patches start from volumes the engines read.
std::size_t fatPatchBaseRestores(bool fat32);
std::size_t ntfsPatchBaseRestores();

}  // namespace tallowin::fuzz
