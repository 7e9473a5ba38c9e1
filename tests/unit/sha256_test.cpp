// The hash a recovery report gives each written file, fed in the pieces a restore writes, and
// the CSV fields the report is made of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/volume/sha256.h"
#include "results/recovery_report.h"

namespace tallowin {
namespace {

// A byte view of the string's own storage; the string must outlive the span.
std::span<const std::byte> bytesOf(const std::string& text)
{
    return std::as_bytes(std::span(text.data(), text.size()));
}

TEST(Sha256, KnownDigestsInAnyPieces)
{
    struct Vector {
        std::string input;
        const char* digest;
    };
    const std::vector<Vector> vectors {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& v : vectors) {
        // Piece sizes sit around the 64-byte block: single bytes, 55, exactly one block and many
        // blocks, and size + 1 passes the whole input in one update.
        for (const std::size_t piece : {std::size_t {1}, std::size_t {55}, std::size_t {64}, std::size_t {1000}, v.input.size() + 1}) {
            // Hashing the million-byte input one byte at a time is skipped to keep the test quick.
            if (piece == 1 && v.input.size() > 10000)
                continue;
            Sha256 hash;
            // The empty input never calls update, so its digest is that of no data at all.
            for (std::size_t at = 0; at < v.input.size(); at += piece)
                hash.update(bytesOf(v.input).subspan(at, std::min(piece, v.input.size() - at)));
            EXPECT_EQ(hash.hexDigest(), v.digest) << v.input.size() << " bytes in pieces of " << piece;
        }
    }
}

// Fields holding a comma, quote or newline are quoted, with inner quotes doubled. A leading =, +,
// - or @ gets an apostrophe first, and both rules apply together.
TEST(RecoveryReportCsv, FieldsAreQuotedAndFormulasDisarmed)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        {"plain.txt", "plain.txt"},
        {"a,b.txt", "\"a,b.txt\""},
        {"say \"hi\".txt", "\"say \"\"hi\"\".txt\""},
        {"new\nline", "\"new\nline\""},
        {"=SUM(1+1)", "'=SUM(1+1)"},
        {"+44", "'+44"},
        {"-x", "'-x"},
        {"@home", "'@home"},
        {"=a,b", "\"'=a,b\""},
        {"", ""},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(csvField(text), field) << text;
    // With false as the second argument, the apostrophe is not added.
    EXPECT_EQ(csvField("-5", false), "-5");
}

}  // namespace
}  // namespace tallowin
