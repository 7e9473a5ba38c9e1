// tallowin-cli scan and recover.
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "cli/cli_progress.h"
#include "cli/commands.h"
#include "cli/session.h"
#include "platform/host_path.h"
#include "platform/system.h"
#include "results/outcome_text.h"
#include "results/recovery.h"
#include "results/recovery_report.h"
#include "results/result_rows.h"
#include "scan/scan_driver.h"

namespace tallowin::cli {
namespace {

// 128 plus SIGINT's number 2, the status shells report for a process ended by Ctrl-C.
constexpr int kExitInterrupted = 130;

// Ends the process without taking the scan's state apart: a large volume leaves millions of
// small strings behind, and handing them back one by one costs more than parsing the MFT did.
[[noreturn]] void endNow(int status)
{
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no destructors or atexit handlers, so every stream is flushed by hand first, or
    // buffered output would be lost.
    std::_Exit(status);
}

// Options shared by scan and recover. An empty mask and name with deep false make a plain quick
// scan.
struct ScanOptions {
    std::string source;
    std::string mask;
    std::string name;
    bool deep = false;
};

void addScanOptions(CLI::App* cmd, ScanOptions& o, DriveOptions& drives)
{
    // --partition writes into the shared DriveOptions, so resolveSource sees it beside the --drive
    // mappings.
    cmd->add_option("--partition", drives.partition, "The partition of the disk SOURCE names")->check(CLI::Range(1, 999));
    cmd->add_option("--mask", o.mask, "Only file names that fit this mask (*, ?, [a-c], [!x])");
    cmd->add_option("--name", o.name, "Only files of this name (replaces --mask)");
    cmd->add_flag("--deep", o.deep, "Deep scan: search the whole metadata area");
    cmd->add_option("SOURCE", o.source, "Image file, block device or drive letter; DISK#N for a partition")->required();
}

// Runs the scan; returns the exit status when the command must end now.
std::optional<int> runScan(CliSession& session, const DriveOptions& drives, const ScanOptions& o, CliProgress& progress,
                           bool& stopped)
{
    int status = kExitOk;
    if (!session.open(drives, o.source, status))
        return status;
    auto& app = session.app;
    // The progress object has to outlive the scan, and both callers declare it beside the session.
    app.progress = &progress;
    // Lets Ctrl-C clear ScanActive. interruptReceived later tells a scan ended this way from one
    // that ran to its end.
    platform::clearFlagOnInterrupt(&app.ScanActive);
    ScanRequest request;
    request.driveText = session.drive;
    // Any filter or a deep scan is sent as the advanced scan. The mode is Quick unless --deep is
    // given.
    request.sender = (o.mask.empty() && o.name.empty() && !o.deep) ? Sender::QuickScan : Sender::AdvancedScan;
    request.mode = o.deep ? ScanMode::Deep : ScanMode::Quick;
    request.mask = o.mask;
    request.name = o.name;
    const auto report = app.scan(request);
    // The progress line is ended before any message is printed, so messages start on a line of
    // their own.
    progress.finish();
    if (report.outcome == ScanOutcome::Refused) {
        std::cerr << report.message.english << '\n';
        return kExitSource;
    }
    // NoFinds only prints its message and goes on, so scan still prints a listing, an empty one.
    if (report.outcome == ScanOutcome::NoFinds)
        std::cerr << report.message.english << '\n';
    // A stopped scan still keeps its finds. scan lists them and exits 130, while recover returns
    // at once with 130.
    stopped = report.stopped || platform::interruptReceived();
    if (stopped)
        std::cerr << "Scan stopped; the finds so far follow.\n";
    return std::nullopt;
}

// Appends `text` as a JSON string: quotes, backslashes and control characters escaped, and any
// byte that is not part of valid UTF-8 replaced by U+FFFD, so that the output always parses.
void appendJsonString(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        // Plain printable ASCII goes out as it is, a run at a time.
        std::size_t plain = i;
        while (plain < text.size()) {
            const auto p = static_cast<unsigned char>(text[plain]);
            // The run stops at control bytes, the quote, the backslash and every byte of 0x80 or
            // more, which take the slower paths below.
            if (p < 0x20 || p >= 0x80 || p == '"' || p == '\\')
                break;
            ++plain;
        }
        if (plain > i) {
            out.append(text.substr(i, plain - i));
            i = plain;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        // The length a lead byte announces, and the range its second byte must fall in (which
        // refuses overlong forms and surrogates).
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        // 0xC0 and 0xC1 can only start overlong two-byte forms, and bytes from 0xF5 up would pass
        // U+10FFFF, so they keep length 0 and are replaced.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // After 0xE0 the second byte must be at least 0xA0, which refuses overlong three-byte
            // forms. After 0xED it must be at most 0x9F, which refuses the surrogates U+D800 to
            // U+DFFF.
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            // After 0xF0 a second byte of at least 0x90 refuses overlong four-byte forms. After
            // 0xF4 at most 0x8F keeps the code point at or below U+10FFFF.
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        }
        // A sequence cut short by the end of the text is invalid too.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = k == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
        }
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Only the lead byte is replaced and the scan resumes at the next byte, so C3 28
            // becomes U+FFFD followed by '('.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out += '"';
}

// Prints the finds as they come from the store, one at a time: a TAB line each, or one JSON
// object each inside the array. Nothing is gathered first, so the output costs no memory of
// its own however many finds there are.
// Appends a number in decimal, without a string of its own.
void appendNumber(std::string& out, std::uint64_t n)
{
    // 24 chars hold the 20 digits of the largest 64-bit value, so to_chars cannot run out of room
    // here.
    std::array<char, 24> digits {};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
    out.append(digits.data(), end);
}

void printFinds(const ResultsStore& store, bool json)
{
    // Lines are gathered and written a large piece at a time: a volume lists hundreds of
    // thousands of finds, and a write per line would cost more than the lines.
    constexpr std::size_t kFlushBytes = std::size_t {1} << 20;
    std::string out;
    // The reserve reaches past the flush threshold, so the line that crosses it usually fits
    // without the buffer growing.
    out.reserve(kFlushBytes + 4096);
    const auto flush = [&] {
        std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
        out.clear();
    };
    // first sets the JSON separators: no comma before the first object, and "[]" when there are no
    // finds at all.
    bool first = true;
    if (json)
        out += '[';
    // In the order forEachFind gives (the sections in order, their keys in order, then
    // OtherList), but straight from the store: no row is built for a find only to be printed.
    const auto print = [&](std::string_view section, int category, ResultsStore::FindIndex index) {
        const auto find = store.find(index);
        const std::string_view key = store.keyOf(index);
        if (json) {
            out += first ? "\n  {\"name\": " : ",\n  {\"name\": ";
            appendJsonString(out, key);
            out += ", \"section\": ";
            appendJsonString(out, section);
            out += ", \"category\": ";
            appendNumber(out, static_cast<std::uint64_t>(category));
            out += ", \"locator\": \"";
            // A recycled find prints "R" in place of its locator. The locator is quoted in both
            // cases, so the field is always a string.
            if (find.recycled())
                out += 'R';
            else
                appendNumber(out, find.locator);
            out += "\", \"path\": ";
            appendJsonString(out, slashPath(find.folder));
            out += ", \"date\": ";
            appendJsonString(out, find.date);
            out += ", \"size\": ";
            appendNumber(out, find.size);
            out += find.recycled() ? ", \"recycled\": true" : ", \"recycled\": false";
            out += ", \"state\": ";
            appendJsonString(out, stateName(find.state));
            out += '}';
        } else {
            // The TAB line holds section, name, folder, date, size and state. Category, locator
            // and the recycled flag appear only in JSON.
            out.append(section);
            out += '\t';
            out += key;
            out += '\t';
            out += slashPath(find.folder);
            out += '\t';
            out += find.date;
            out += '\t';
            appendNumber(out, find.size);
            out += '\t';
            out.append(stateName(find.state));
            out += '\n';
        }
        // Checked after each find, so a write happens once about 1 MiB has gathered. The remainder
        // goes out in the final flush.
        if (out.size() >= kFlushBytes)
            flush();
        first = false;
    };
    for (const auto& section : store.sections()) {
        const int category = categoryOfSection(section.name);
        for (const auto index : section.entries)
            print(section.name, category, index);
    }
    for (const auto index : store.otherList())
        print("OTHER", 6, index);
    if (json)
        out += first ? "]\n" : "\n]\n";
    flush();
    std::cout.flush();
}

}  // namespace

void addScanCommands(CLI::App& app, DriveOptions& drives, int& status)
{
    {
        auto* cmd = app.add_subcommand("scan", "List the deleted files of a volume");
        // The options live in shared_ptrs that the callback holds, because CLI11 writes into them
        // during parse, after this function has returned.
        auto o = std::make_shared<ScanOptions>();
        auto json = std::make_shared<bool>(false);
        addScanOptions(cmd, *o, drives);
        cmd->add_flag("--json", *json, "Print the finds as a JSON array");
        cmd->callback([&drives, &status, o, json] {
            CliSession session;
            CliProgress progress;
            bool stopped = false;
            // A value from runScan means the command failed before any listing. The callback
            // returns, and main returns that status.
            if (auto end = runScan(session, drives, *o, progress, stopped)) {
                status = *end;
                return;
            }
            printFinds(session.app.results(), *json);
            // Leaves through endNow, so the scan's state is never taken apart. The status is 130
            // if the scan was stopped.
            endNow(stopped ? kExitInterrupted : kExitOk);
        });
    }
    {
        auto* cmd = app.add_subcommand("recover", "Scan a volume and copy its deleted files into a folder");
        auto o = std::make_shared<ScanOptions>();
        auto match = std::make_shared<std::string>();
        auto to = std::make_shared<std::string>();
        auto reportFile = std::make_shared<std::string>();
        auto keepFolders = std::make_shared<bool>(false);
        auto noHashes = std::make_shared<bool>(false);
        addScanOptions(cmd, *o, drives);
        cmd->add_flag("--keep-folders", *keepFolders,
                      "Write each file into its original folder path inside the save folder");
        cmd->add_option("--report", *reportFile,
                        "Write the report here (CSV, with the JSON lines beside it as .jsonl) instead of into the save folder");
        cmd->add_flag("--no-hashes", *noHashes,
                      "Leave the SHA-256 of each file out of the report: the files are copied by the system, "
                      "faster, without a record of their bytes");
        cmd->add_option("--match", *match, "Only the finds the results search lists for this pattern");
        cmd->add_option("--to", *to, "The folder to write the recovered files into")->required();
        cmd->callback([&drives, &status, o, match, to, reportFile, noHashes, keepFolders] {
            CliSession session;
            CliProgress progress;
            bool stopped = false;
            if (auto end = runScan(session, drives, *o, progress, stopped)) {
                status = *end;
                return;
            }
            // Unlike scan, which lists a stopped scan's partial finds, recover copies nothing
            // after a stop.
            if (stopped) {
                status = kExitInterrupted;
                return;
            }
            auto& app = session.app;
            // Nothing is written onto the volume being recovered, nor any folder made there.
            if (saveDirOnScannedVolume(*app.session, *to)) {
                std::cerr << "The save folder is on the drive being recovered. Choose a folder on another drive.\n";
                status = kExitSaveDir;
                return;
            }
            // Checked only after the volume test above, so the save folder is never created on the
            // scanned volume.
            if (!ensureSaveDir(*to)) {
                std::cerr << "Folder to save restored files does not exists!\n";
                status = kExitSaveDir;
                return;
            }
            const Catalog english;
            std::unique_ptr<RecoveryReport> report;
            if (!reportFile->empty()) {
                const auto file = platform::pathFromUtf8(*reportFile);
                // A report path given by the user is held to the same rule as the save folder.
                if (saveDirOnScannedVolume(*app.session, file)) {
                    std::cerr << "The report file is on the drive being recovered. Choose a place on another drive.\n";
                    status = kExitSaveDir;
                    return;
                }
                report = std::make_unique<RecoveryReport>(file, platform::pathFromUtf8(*to), english);
            } else {
                report = RecoveryReport::inSaveFolder(platform::pathFromUtf8(*to), english);
            }
            // Either kind of report may fail to open, and inSaveFolder may give none. Nothing has
            // been copied yet, so the run ends with status 4.
            if (!report || !report->isOpen()) {
                std::cerr << "The report cannot be created (nothing is replaced): " << (report ? report->error() : std::string {})
                          << '\n';
                status = kExitSaveDir;
                return;
            }
            report->setHashes(!*noHashes);
            // --match limits the rows to what the results search lists for the pattern. Without it
            // every find is recovered.
            const auto finds = match->empty() ? allFinds(app.results()) : searchFinds(app.results(), *match);
            std::vector<ResultRow> rows;
            rows.reserve(finds.size());
            for (const auto& f : finds)
                rows.push_back(f.row);
            // Re-armed for the copy, which gets the same ScanActive flag, so Ctrl-C also stops the
            // recovery.
            platform::clearFlagOnInterrupt(&app.ScanActive);
            const auto recovery = RecoverRows(*app.session, rows, *to, app.ScanActive, *app.pump,
                                              [&](std::size_t i, std::size_t n) {
                                                  const int p = recoveryPercent(i, n);
                                                  // Recovery drives only the percent on the scan's
                                                  // line. The found count and step text from the scan
                                                  // stay as they were.
                                                  progress.percent(Sender::QuickScan, p, p * 5);
                                              },
                                              report.get(), RecoveryOptions {*keepFolders});
            progress.finish();
            // The report is closed before the source is checked, so that both of its files exist
            // and can be removed.
            const bool reportWritten = report->close();
            if (recovery.source != SourceCheck::Same) {
                // Nothing was read: a report of no rows would only mislead.
                std::error_code ec;
                std::filesystem::remove(report->csvPath(), ec);
                std::filesystem::remove(report->jsonlPath(), ec);
                std::cerr << messages::DriveGone.english << '\n';
                status = kExitSource;
                return;
            }
            const auto& tally = recovery.tally;
            std::size_t passedOver = 0;
            for (const auto& note : tally.notes) {
                // The rows a stop passed over are counted, not named one by one.
                if (note.result.status == RestoreStatus::NotWritten && note.result.reason == RestoreReason::Stopped) {
                    ++passedOver;
                    continue;
                }
                std::cerr << outcomeLine(note.row.name, note.result, english) << '\n';
            }
            if (passedOver > 0)
                std::cerr << passedOver << " file(s) were passed over when the recovery was stopped.\n";
            std::cout << tally.restored << " file(s) restored!\n";
            std::cout << tally.incomplete << " file(s) came out incomplete.\n";
            std::cout << tally.notWritten << " file(s) could not be written.\n";
            if (reportWritten)
                std::cout << "Report: " << platform::utf8FromPath(report->csvPath()) << '\n';
            else
                std::cerr << "The report could not be written whole: " << report->error() << '\n';
            // Exits 130 after a stop, 0 when every row was restored and 5 otherwise, skipping
            // teardown as scan does.
            endNow(tally.stopped ? kExitInterrupted : tally.allRestored() ? kExitOk : kExitShort);
        });
    }
}

}  // namespace tallowin::cli
