#pragma once
// What a long loop of an engine needs besides its data: the run flag it polls, the pump that
// keeps the window alive, the progress it reports and the sink it hands its finds to. Engines
// never touch a widget or the results store; the layers above implement these.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "engine/find.h"

namespace tallowin {

class VolumeAccess;
class VolumeFiles;

// Which panel started the scan: decides which labels and bar the progress goes to.
enum class Sender { QuickScan, AdvancedScan };

// "Process pending window messages". The window implements it with a cheap time check in
// front of the event loop; the command line does nothing.
class Pump {
public:
    virtual ~Pump() = default;
    virtual void pump() = 0;
};

class NullPump final : public Pump {
public:
    void pump() override {}
};

// The parts of a scan that read for a while before any count moves; the window names each
// from its first read on, so a slow drive is seen to be working.
enum class ScanStep : std::uint8_t {
    ReadFileTable,   // the FAT, or the MFT, read into memory
    ReadFolders,     // the folders of a FAT volume read one by one
    ReadRecords,     // the file records of the MFT examined
    SearchClusters,  // every cluster of a FAT volume looked at for the start of a folder
};

class ScanProgress {
public:
    virtual ~ScanProgress() = default;
    // The percentage label ("P %") and the bar width in pixels (500 = 100 %).
    virtual void percent(Sender, int /*percent*/, int /*barWidth*/) {}
    // Only the bar.
    virtual void bar(Sender, int /*barWidth*/) {}
    // Entries or records examined ("Files scanned:").
    virtual void scanned(Sender, std::uint64_t /*count*/) {}
    // The total of finds.
    virtual void foundTotal(Sender, std::uint64_t /*total*/) {}
    // The quick-scan panel's counter of one category (1..6).
    virtual void categoryCount(int /*category*/, std::uint64_t /*count*/) {}
    // The deep scans' step text.
    virtual void stepText(Sender, std::string_view /*text*/) {}
    // A step of the scan begins: called at its first read.
    virtual void step(Sender, ScanStep) {}
};

// What the sink tells an engine about a find it has just taken: the counts the engine's
// live labels show.
struct FindCounts {
    std::uint64_t found = 0;          // finds of this scan so far
    int category = 6;                 // 1 documents .. 6 other
    std::uint64_t categoryCount = 0;  // finds of that category so far
    std::uint64_t total = 0;          // the sum of the category counts
};

// Where the engines put what they find. The scan's name filter is the sink's: an engine asks
// before it takes a file, so a filtered name costs nothing further.
class FindSink {
public:
    virtual ~FindSink() = default;
    // Whether a file of this name passes the scan's name filter.
    [[nodiscard]] virtual bool wants(std::string_view name) const = 0;
    // Counts, classifies and keeps one find.
    virtual FindCounts add(Find find) = 0;
    // One more entry or record examined; returns how many so far.
    virtual std::uint64_t scanned() = 0;
};

// What one engine run works with.
struct ScanContext {
    VolumeAccess& volume;
    FindSink& finds;
    std::atomic<bool>& ScanActive;
    Pump& pump;
    ScanProgress& progress;
    const VolumeFiles& files;

    // Pumps and tells whether the run may go on.
    [[nodiscard]] bool pumpAndCheck()
    {
        pump.pump();
        return ScanActive.load(std::memory_order_relaxed);
    }
};

// What a restore or a preview works with: the volume and the run it belongs to.
struct ReadContext {
    VolumeAccess& volume;
    std::atomic<bool>& ScanActive;
    Pump& pump;

    [[nodiscard]] bool pumpAndCheck()
    {
        pump.pump();
        return ScanActive.load(std::memory_order_relaxed);
    }
};

}  // namespace tallowin
