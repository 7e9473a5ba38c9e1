/*
 * Writes a run's report as two files with the same stem: a CSV and a JSON Lines file, each with
 * one line per counted row. inSaveFolder picks a free timestamped name pair. The constructor
 * leaves both files open or neither. add formats one row into both, and put writes and flushes
 * each line, keeping the first error; after that, every write is refused. close closes both files
 * and tells whether everything succeeded.
 */
#include "results/recovery_report.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/host_path.h"
#include "platform/new_file.h"
#include "results/outcome_text.h"

namespace tallowin {
namespace {

constexpr const char* kCsvHeader =
    "original_path,name,size,date,state,outcome,reason,written_as,sha256\r\n";

// On failure, error gets the path followed by the system's text for the code returned.
std::FILE* createReportFile(const std::filesystem::path& path, std::string& error)
{
    int code = 0;
    std::FILE* f = platform::createNewFile(path, code);
    if (!f)
        error = platform::utf8FromPath(path) + ": " + std::strerror(code);
    return f;
}

// Example: folder "Docs\" with name "a.txt" gives "Docs\a.txt".
std::string originalPath(const Find& find)
{
    // A recycle-bin find's folder is the path of its copy in the bin; its own name is the original.
    return find.recycled() ? find.name : find.folder + find.name;
}

}  // namespace

// Any status other than restored or incomplete reads as "not written".
std::string_view outcomeName(RestoreStatus status)
{
    switch (status) {
    case RestoreStatus::Restored: return "restored";
    case RestoreStatus::Incomplete: return "incomplete";
    case RestoreStatus::NotWritten: break;
    }
    return "not written";
}

std::string csvField(std::string_view text, bool isText)
{
    std::string value;
    // A text field starting with =, +, -, @, tab or CR gets a leading apostrophe so spreadsheets
    // do not read it as a formula; for example, "-5" becomes "'-5".
    if (isText && !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        value.push_back('\'');
    value.append(text);
    // A field holding a comma, quote, CR or LF is wrapped in quotes, with each inner quote
    // doubled. Example: say "hi" becomes "say ""hi""".
    if (value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"')
            quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

RecoveryReport::RecoveryReport(const std::filesystem::path& csvFile, std::filesystem::path saveDir, const Catalog& catalog)
    : csvPath_(csvFile), saveDir_(std::move(saveDir)), catalog_(catalog)
{
    // The CSV is created first. If the JSON Lines file fails, the CSV is closed and removed so no
    // lone half remains, and error_ keeps the second file's message.
    csv_.reset(createReportFile(csvPath_, error_));
    if (!csv_)
        return;
    jsonl_.reset(createReportFile(jsonlPath(), error_));
    if (!jsonl_) {
        csv_.reset();
        std::error_code ec;
        std::filesystem::remove(csvPath_, ec);
        return;
    }
    // A byte-order mark: spreadsheets read the names as UTF-8 only with it; CSV parsers skip it.
    (void)put(csv_.get(), "\xEF\xBB\xBF");
    (void)put(csv_.get(), kCsvHeader);
}

RecoveryReport::~RecoveryReport() = default;

std::unique_ptr<RecoveryReport> RecoveryReport::inSaveFolder(const std::filesystem::path& saveDir, const Catalog& catalog)
{
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local {};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = std::string("tallowin-report-") + stamp;
    std::unique_ptr<RecoveryReport> report;
    // Tries base, then base(1) up to base(999). If every pair is taken, the result is null; if
    // every free pair failed to open, the result is the last, unopened attempt.
    for (int n = 0; n < 1000; ++n) {
        const auto name = n == 0 ? base : base + "(" + std::to_string(n) + ")";
        std::error_code ec;
        // Both names must be free: the pair is told apart by its stem.
        if (std::filesystem::exists(saveDir / (name + ".csv"), ec) || std::filesystem::exists(saveDir / (name + ".jsonl"), ec))
            continue;
        report = std::make_unique<RecoveryReport>(saveDir / (name + ".csv"), saveDir, catalog);
        if (report->isOpen())
            return report;
    }
    return report;
}

std::filesystem::path RecoveryReport::jsonlPath() const
{
    auto path = csvPath_;
    path.replace_extension(".jsonl");
    return path;
}

bool RecoveryReport::put(std::FILE* file, const std::string& text)
{
    // After the first error every put is refused, so one failed write stops both files.
    if (!file || !error_.empty())
        return false;
    // Flushing after each line keeps the file on disk current with the rows written so far.
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) {
        error_ = std::strerror(errno);
        return false;
    }
    return true;
}

bool RecoveryReport::add(const ResultRow& row, const RestoreResult& result)
{
    if (!isOpen())
        return false;
    const auto& find = row.find;
    std::string writtenAs;
    if (!result.target.empty()) {
        std::error_code ec;
        // written_as is relative to the save folder, with forward slashes. When that fails or
        // comes out empty, the full target path is used.
        const auto relative = std::filesystem::relative(result.target, saveDir_, ec);
        writtenAs = platform::utf8FromPath(ec || relative.empty() ? result.target : relative);
        std::replace(writtenAs.begin(), writtenAs.end(), '\\', '/');
    }
    const auto reason = reasonSentence(result, catalog_);
    const auto outcome = std::string(outcomeName(result.status));
    const auto state = std::string(stateName(find.state));
    std::string line;
    line += csvField(originalPath(find)) + ',' + csvField(find.name) + ',' + std::to_string(find.size) + ','
            + csvField(find.date) + ',' + csvField(state) + ',' + csvField(outcome) + ',' + csvField(reason) + ','
            + csvField(writtenAs) + ',' + csvField(result.sha256, false) + "\r\n";
    const nlohmann::json json {{"original_path", originalPath(find)}, {"name", find.name}, {"size", find.size},
                               {"date", find.date}, {"state", state}, {"outcome", outcome}, {"reason", reason},
                               {"written_as", writtenAs}, {"sha256", result.sha256}};
    const bool csvOk = put(csv_.get(), line);
    // The JSON line is attempted even when the CSV write failed. Invalid UTF-8 is replaced rather
    // than thrown.
    return put(jsonl_.get(), json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n") && csvOk;
}

bool RecoveryReport::close()
{
    bool ok = error_.empty();
    for (auto* file : {&csv_, &jsonl_}) {
        // release hands the pointer to fclose, so the owner does not close it again. The first
        // close error is the one kept.
        if (*file && std::fclose(file->release()) != 0) {
            if (error_.empty())
                error_ = std::strerror(errno);
            ok = false;
        }
    }
    return ok;
}

}  // namespace tallowin
