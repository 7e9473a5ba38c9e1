/*
 * Shows scan progress as one line on standard error, rewritten in place with a carriage return,
 * and draws nothing unless standard error is a terminal. Each callback stores its value and
 * redraws. finish ends the line only if one was drawn, and the destructor calls it, so an early
 * return still leaves the cursor on a fresh line.
 */
#include "cli/cli_progress.h"

#include <cstdio>

#include "platform/system.h"

namespace tallowin::cli {

CliProgress::CliProgress() : enabled_(platform::stderrIsTerminal()) {}

CliProgress::~CliProgress() { finish(); }

void CliProgress::percent(Sender, int percent, int)
{
    if (percent == percent_)
        return;
    percent_ = percent;
    draw();
}

void CliProgress::foundTotal(Sender, std::uint64_t total)
{
    found_ = total;
    draw();
}

void CliProgress::categoryCount(int category, std::uint64_t count)
{
    // Categories run from 1 to 6, so slot 0 of the seven-slot array stays unused.
    if (category < 1 || category > 6)
        return;
    categories_[category] = count;
    std::uint64_t sum = 0;
    for (int k = 1; k <= 6; ++k)
        sum += categories_[k];
    // Redraw at most every 50 finds: a terminal line per find would slow a big scan.
    if (sum / 50 != found_ / 50) {
        found_ = sum;
        draw();
    }
}

void CliProgress::stepText(Sender, std::string_view text)
{
    step_ = std::string(text);
    draw();
}

void CliProgress::draw()
{
    if (!enabled_)
        return;
    std::fprintf(stderr, "\r%3d %%  %llu found  %-40.40s", percent_, static_cast<unsigned long long>(found_), step_.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void CliProgress::finish()
{
    if (enabled_ && drawn_) {
        std::fputc('\n', stderr);
        drawn_ = false;
    }
}

}  // namespace tallowin::cli
