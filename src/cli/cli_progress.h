#pragma once
// The command line's progress: one line on standard error, redrawn in place, only when
// standard error is a terminal.
#include <cstdint>
#include <string>

#include "engine/scan_context.h"

namespace tallowin::cli {

class CliProgress final : public ScanProgress {
public:
    CliProgress();
    ~CliProgress() override;
    void percent(Sender, int percent, int barWidth) override;
    void foundTotal(Sender, std::uint64_t total) override;
    void categoryCount(int category, std::uint64_t count) override;
    void stepText(Sender, std::string_view text) override;
    // Ends the line so that what follows starts on a fresh one.
    void finish();

private:
    void draw();
    bool enabled_;
    bool drawn_ = false;
    int percent_ = 0;
    std::uint64_t found_ = 0;
    std::uint64_t categories_[7] {};
    std::string step_;
};

}  // namespace tallowin::cli
