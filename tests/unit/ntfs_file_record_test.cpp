/*
 * Tests of NTFS file-record decoding on records built by RecordBuilder: update-sequence fixups,
 * the attribute walk, reading file names and data sizes, whole-record decoding, and records
 * reassembled from the volume through the MFT's extents. Each test runs applyFixups before
 * collectAttributes or readFileName. The decoders report failure by returning an empty optional,
 * false, or a zero size. The last test sets the volume geometry and the MFT runs by hand instead
 * of reading them from a boot sector.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/ntfs/file_record.h"
#include "unit/ntfs_test_volume.h"

namespace tallowin {
namespace {

using test::RecordBuilder;
using test::putLE;

// Byte i is (7i + seed) & 0xFF, so seed 1 gives 1, 8, 15, and so on. Different seeds give
// different contents, so a record read from the wrong place does not compare equal.
std::vector<std::byte> dataOf(std::size_t n, int seed = 1)
{
    std::vector<std::byte> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::byte>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
    return out;
}

// Decodes a copy: the record itself stays as it is.
TMFTFile decoded(std::vector<std::byte> record)
{
    return decodeFileRecord(record);
}

TEST(NtfsFixups, PutsBackTheBlockEndsAndIsIdempotent)
{
    // A resident data attribute long enough to cross the end of the first block.
    auto content = dataOf(700);
    // The build argument 0xABCD is the update sequence number. It is stored little-endian over the
    // last two bytes of each 512-byte block, which is why byte 510 reads 0xCD and byte 511 reads
    // 0xAB. The 700 bytes of data are long enough to cover those two bytes.
    auto record = RecordBuilder(1).fileName(5, u"a.txt").residentData(content).build(0xABCD);
    EXPECT_EQ(record[510], std::byte {0xCD});
    EXPECT_EQ(record[511], std::byte {0xAB});
    ASSERT_TRUE(applyFixups(record));
    // A second pass over an already fixed record must succeed and change nothing, even though
    // bytes 510 and 511 now hold content.
    const auto once = record;
    ASSERT_TRUE(applyFixups(record));
    EXPECT_EQ(record, once);
    EXPECT_EQ(decoded(record).ResidentBuf, content);
}

TEST(NtfsFixups, RefusesArraysThatDoNotFitTheRecord)
{
    // Offset 0x04 holds the array's position and 0x06 its count. The count is one for the sequence
    // number plus one per 512-byte block, so a 1 KiB record takes 3. Offset 0x1FA with 3 entries
    // covers six bytes that reach the first block's last two bytes.
    struct Case { const char* what; std::uint16_t offset, count; };
    for (const auto& c : {Case {"count of a 2 KiB record in a 1 KiB one", 0x30, 5},
                          Case {"count of one", 0x30, 1},
                          Case {"count of zero", 0x30, 0},
                          Case {"array over the first block end", 0x1FA, 3},
                          Case {"array past the record", 0xFFF0, 3}}) {
        auto record = RecordBuilder(1).fileName(5, u"a.txt").build();
        putLE(record, 0x04, c.offset, 2);
        putLE(record, 0x06, c.count, 2);
        // A refused array must leave the record byte for byte as it was.
        const auto before = record;
        EXPECT_FALSE(applyFixups(record)) << c.what;
        EXPECT_EQ(record, before) << c.what;
    }
}

TEST(NtfsFixups, FourKiBRecordsHaveNineEntries)
{
    auto record = RecordBuilder(1, 4096).fileName(5, u"big.txt").residentData(dataOf(3000)).build();
    // 9 is 1 for the sequence number plus 4096 / 512 = 8 blocks.
    EXPECT_EQ(record[0x06], std::byte {9});
    ASSERT_TRUE(applyFixups(record));
    EXPECT_EQ(decoded(record).ResidentBuf, dataOf(3000));
}

TEST(NtfsAttributes, CollectsWhatTheScanNeeds)
{
    auto record = RecordBuilder(0)
                      .standardInformation(1)
                      .fileName(40, u"A~1.TXT", 2)
                      .fileName(40, u"a long name.txt")
                      .residentData(dataOf(10))
                      .residentData(dataOf(20))
                      .build();
    ASSERT_TRUE(applyFixups(record));
    // Attribute positions come back as offsets into the record, and 0 means the attribute was not
    // found.
    const auto attrs = collectAttributes(record);
    ASSERT_TRUE(attrs);
    EXPECT_FALSE(attrs->hasIndex);
    ASSERT_NE(attrs->fileName, 0u);
    const auto name = readFileName(record, attrs->fileName);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->name, "a long name.txt");  // the last file-name attribute
    EXPECT_EQ(name->parentRecord, 40u);        // the sequence number above 48 bits is dropped
    bool resident = false;
    EXPECT_EQ(dataAttributeSize(record, attrs->data, resident), 10u);  // the first data attribute
    EXPECT_TRUE(resident);
}

TEST(NtfsAttributes, MalformedChainsEndTheWalk)
{
    // 0x14 is the header's first-attribute offset, and 0x38 + 4 is the length field of the first
    // attribute in these built records.
    struct Case { const char* what; std::function<void(std::vector<std::byte>&)> damage; };
    const Case cases[] = {
        {"zero attribute length", [](auto& r) { putLE(r, 0x38 + 4, 0, 4); }},
        {"attribute past the record end", [](auto& r) { putLE(r, 0x38 + 4, 0x1000, 4); }},
        {"first attribute inside the header", [](auto& r) { putLE(r, 0x14, 0x08, 2); }},
        {"first attribute past the record", [](auto& r) { putLE(r, 0x14, 0x7000, 2); }},
        {"no end marker before the record end", [](auto& r) {
             // Fills 0x100 up to byte 1024 with 0x80-byte attributes of type 0x40, the last ending
             // exactly at 0x400. The next line stretches the first attribute to reach 0x100, so
             // the walk meets only plausible attributes and runs into the record end without an
             // end marker.
             for (std::size_t at = 0x100; at + 0x80 <= 1024; at += 0x80) {
                 putLE(r, at, 0x40, 4);
                 putLE(r, at + 4, 0x80, 4);
             }
             putLE(r, 0x38 + 4, 0x100 - 0x38, 4);
         }},
    };
    for (const auto& c : cases) {
        auto record = RecordBuilder(0).standardInformation(1).fileName(5, u"a.txt").residentData(dataOf(5)).build();
        ASSERT_TRUE(applyFixups(record));
        c.damage(record);
        // Each kind of damage must make the walk fail and must also leave the decoded file with no
        // size and no resident data.
        EXPECT_FALSE(collectAttributes(record)) << c.what;
        putLE(record, 0x04, 0x30, 2);
        const auto file = decoded(record);
        EXPECT_EQ(file.FSize, 0u) << c.what;
        EXPECT_FALSE(file.Resident) << c.what;
    }
}

TEST(NtfsAttributes, NameLengthPastTheAttributeIsRefused)
{
    auto record = RecordBuilder(0).standardInformation(1).fileName(5, u"a.txt").residentData(dataOf(5)).build();
    ASSERT_TRUE(applyFixups(record));
    const auto attrs = collectAttributes(record);
    ASSERT_TRUE(attrs);
    // fileName + 0x18 is where the attribute's content begins, and +0x40 within it is the name
    // length in characters. A length of 255 needs 510 bytes, far past this attribute.
    record[attrs->fileName + 0x18 + 0x40] = std::byte {0xFF};
    EXPECT_FALSE(readFileName(record, attrs->fileName));
    // A content length that leaves the attribute.
    record[attrs->fileName + 0x18 + 0x40] = std::byte {5};
    // Puts the name length back to 5 ("a.txt"), then gives the attribute a content length of
    // 0x400, which runs past the attribute itself.
    putLE(record, attrs->fileName + 0x10, 0x400, 4);
    EXPECT_FALSE(readFileName(record, attrs->fileName));
}

TEST(NtfsAttributes, EndMarkerLengthIsNotLookedAt)
{
    // Windows writes a length after the end marker, ntfs-3g writes 0: both end the walk.
    for (std::uint32_t length : {0u, 0x11477982u}) {
        test::RecordBuilder builder(0);
        builder.fileName(5, u"a.txt").residentData(dataOf(3));
        // position() is where the end marker goes, and end + 4 is the word that follows its type.
        const auto end = builder.position();
        auto record = builder.build();
        ASSERT_TRUE(applyFixups(record));
        putLE(record, end + 4, length, 4);
        const auto attrs = collectAttributes(record);
        ASSERT_TRUE(attrs) << length;
        // The data attribute is still found, so the walk got past it before stopping at the
        // marker.
        EXPECT_NE(attrs->data, 0u);
    }
}

TEST(NtfsAttributes, Utf16NamesKeepEveryCharacter)
{
    auto record = RecordBuilder(0).fileName(5, u"Grüße €\U0001F600.txt").build();
    ASSERT_TRUE(applyFixups(record));
    const auto attrs = collectAttributes(record);
    ASSERT_TRUE(attrs);
    EXPECT_EQ(readFileName(record, attrs->fileName)->name, "Grüße €\xF0\x9F\x98\x80.txt");
    std::string lone;
    // 0xD800 is a high surrogate with no low one after it. It becomes U+FFFD (EF BF BD), and the
    // 'A' after it is kept.
    appendUtf16leAsUtf8(test::bytesOf({0x00, 0xD8, 0x41, 0x00}), lone);
    EXPECT_EQ(lone, "\xEF\xBF\xBD" "A");
}

TEST(NtfsDecodeFileRecord, ResidentData)
{
    const auto file = decoded(RecordBuilder(0).standardInformation(1).fileName(5, u"a.txt").residentData(dataOf(37)).build());
    EXPECT_TRUE(file.Resident);
    EXPECT_EQ(file.ResidentLength, 37u);
    EXPECT_EQ(file.FSize, 37u);
    EXPECT_EQ(file.ResidentBuf, dataOf(37));
    // Resident data has no cluster runs.
    EXPECT_TRUE(file.ClusterList.empty());
}

TEST(NtfsDecodeFileRecord, NonResidentDataTakesTheFirstStream)
{
    const auto file = decoded(RecordBuilder(0)
                                  .standardInformation(1)
                                  .fileName(5, u"photo.jpg")
                                  .nonResidentData(5000, test::encodeRunList({{100, 2}}))
                                  .nonResidentData(26, test::encodeRunList({{200, 1}}))  // Zone.Identifier
                                  .build());
    EXPECT_FALSE(file.Resident);
    EXPECT_EQ(file.FSize, 5000u);
    EXPECT_EQ(file.ClusterList, (std::vector<Extent> {{100, 2}}));
    EXPECT_EQ(decoded(RecordBuilder(0).fileName(5, u"nodata.txt").build()).FSize, 0u);
}

// Records read again from the volume through the MFT's extents: with 512-byte clusters a 1 KiB
// record may begin in one extent and end in another, far away on the volume.
TEST(NtfsReadImageRecord, PutsARecordTogetherAcrossExtents)
{
    auto data = std::make_shared<test::VolumeBytes>();
    // A volume of 64 clusters of 512 bytes. The geometry is set below by hand instead of being
    // read from a boot sector.
    data->bytes.resize(64 * 512);
    test::NtfsHarness h(data);
    auto& v = h.volume.state;
    v.BytesPerSector = 512;
    v.SectorPerCluster = 1;
    v.BytesPerCluster = 512;
    v.ClusterCount = 64;
    h.ntfs.MFTRecordSize = 1024;
    // The image: clusters 10-12, then 40-41, then 20: records 0 and 1 lie in the first extent's
    // clusters 10 and 11 (record 0) and 12 then 40 (record 1); record 2 is 41 then 20.
    h.ntfs.MFTRunStart = {10, 40, 20};
    h.ntfs.MFTRunLength = {3, 2, 1};
    // The volume cluster that holds each 512-byte half of records 0 to 2, following the three runs
    // in order.
    const std::vector<std::uint64_t> clusterOfHalf {10, 11, 12, 40, 41, 20};
    const auto records = std::vector<std::vector<std::byte>> {
        RecordBuilder(0).fileName(5, u"zero.txt").residentData(dataOf(100, 1)).build(),
        RecordBuilder(0).fileName(5, u"one.txt").residentData(dataOf(700, 2)).build(),
        RecordBuilder(0).fileName(5, u"two.txt").residentData(dataOf(600, 3)).build()};
    for (std::size_t r = 0; r < records.size(); ++r)
        for (std::size_t half = 0; half < 2; ++half)
            std::copy_n(records[r].begin() + static_cast<std::ptrdiff_t>(half * 512), 512,
                        data->bytes.begin() + static_cast<std::ptrdiff_t>(clusterOfHalf[2 * r + half] * 512));
    const auto volumeBefore = data->bytes;
    for (std::size_t r = 0; r < records.size(); ++r) {
        // The argument is a byte offset into the MFT image, so record r lies at r * 1024.
        const auto read = readImageRecord(h.volume, h.ntfs, r * 1024);
        ASSERT_TRUE(read) << r;
        EXPECT_EQ(*read, records[r]) << r;
    }
    DecodeFileRecord(h.ntfs, h.volume, 1024);
    EXPECT_EQ(h.ntfs.MFTFile.ResidentBuf, dataOf(700, 2));
    // Offsets whose record does not lie wholly inside the extents give nothing.
    for (const std::uint64_t offset : {std::uint64_t {3 * 1024}, std::uint64_t {2 * 1024 + 512}, UINT64_MAX - 10}) {
        EXPECT_FALSE(readImageRecord(h.volume, h.ntfs, offset)) << offset;
        // Sets FSize to 99 beforehand, so the check shows that DecodeFileRecord cleared it.
        h.ntfs.MFTFile.FSize = 99;
        DecodeFileRecord(h.ntfs, h.volume, offset);
        EXPECT_EQ(h.ntfs.MFTFile.FSize, 0u) << offset;
    }
    // A read that fails gives nothing either; nothing was ever written to the volume.
    data->failing.push_back({40 * 512, 41 * 512});
    EXPECT_FALSE(readImageRecord(h.volume, h.ntfs, 1024));
    EXPECT_EQ(data->bytes, volumeBefore);
}

}  // namespace
}  // namespace tallowin
