#pragma once
// What a long loop needs besides its data: the run flag it polls, the pump that keeps the
// window alive, and the progress it reports. Engines never touch a widget; they call these.
#include <atomic>
#include <cstdint>
#include <string_view>

namespace tallowin {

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
};

class ResultsStore;
class VolumeAccess;
class VolumeFiles;

// What one engine run works with, all owned by the application state.
struct ScanContext {
    VolumeAccess& volume;
    ResultsStore& results;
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

}  // namespace tallowin
