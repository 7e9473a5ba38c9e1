#pragma once
// The report of one recovery run: a CSV file for people and spreadsheets and a JSON-lines file
// beside it for scripts, one row per selected find, written as each find is done so that a run
// that ends early still leaves what it did. For every find: where it was, its name, size, date
// and state, what became of it and why, the name it was written under and the SHA-256 of the
// bytes written, hashed while they were written.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/volume/restore_target.h"
#include "results/result_rows.h"

namespace tallowin {

class Catalog;

class RecoveryReport {
public:
    // Creates `csvFile` and the JSON-lines file beside it ("x.csv" -> "x.jsonl"); neither may
    // exist yet. `saveDir` is what the written names are told relative to. isOpen() says whether
    // both could be created; error() says why not.
    RecoveryReport(const std::filesystem::path& csvFile, std::filesystem::path saveDir, const Catalog& catalog);
    ~RecoveryReport();
    RecoveryReport(const RecoveryReport&) = delete;
    RecoveryReport& operator=(const RecoveryReport&) = delete;

    // Creates the report in the save folder under a name of the run's time,
    // "tallowin-report-YYYYMMDD-HHMMSS.csv", with "(n)" added when that is taken.
    [[nodiscard]] static std::unique_ptr<RecoveryReport> inSaveFolder(const std::filesystem::path& saveDir,
                                                                      const Catalog& catalog);

    [[nodiscard]] bool isOpen() const { return csv_ && jsonl_; }
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] const std::filesystem::path& csvPath() const { return csvPath_; }
    [[nodiscard]] std::filesystem::path jsonlPath() const;

    // Whether the files of the run are hashed for the report (so by default). Without hashes
    // the restores copy through the system's own copy, faster, and the hash column stays empty.
    void setHashes(bool on) { hashes_ = on; }
    [[nodiscard]] bool hashes() const { return hashes_; }

    // Adds the row of one find. False once a write failed (error() says why).
    bool add(const ResultRow& row, const RestoreResult& result);
    // Closes both files; false when the last bytes could not be written.
    [[nodiscard]] bool close();

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    bool put(std::FILE* file, const std::string& text);

    std::filesystem::path csvPath_;
    std::filesystem::path saveDir_;
    const Catalog& catalog_;
    std::unique_ptr<std::FILE, Closer> csv_;
    std::unique_ptr<std::FILE, Closer> jsonl_;
    std::string error_;
    bool hashes_ = true;
};

// The outcome column's words: "restored", "incomplete", "not written".
[[nodiscard]] std::string_view outcomeName(RestoreStatus status);

// One CSV field as RFC 4180 writes it, with text that a spreadsheet would run as a formula
// (starting with = + - @ or a tab or return) led by a "'".
[[nodiscard]] std::string csvField(std::string_view text, bool isText = true);

}  // namespace tallowin
