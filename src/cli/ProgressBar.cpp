/*
 * Redraws one line in place, starting with a carriage return, and skips a redraw when the
 * percentage has not changed. The destructor ends that line, so later messages start on a line of
 * their own.
 */
#include "cli/ProgressBar.h"

#include <algorithm>
#include <string>
#include <unistd.h>

namespace {

constexpr int Width = 50;

}  // namespace

ProgressBar::ProgressBar(FILE* stream)
    : stream_(stream), shown_(isatty(fileno(stream)) == 1)
{
}

ProgressBar::~ProgressBar()
{
    if (drawn_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
    }
}

void ProgressBar::set(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (!shown_ || percent == percent_)
        return;
    percent_ = percent;
    // Integer scaling: 37% fills 37 * 50 / 100 = 18 cells, and 100% fills all 50.
    const int filled = percent * Width / 100;
    const std::string line = "\r[" + std::string(static_cast<size_t>(filled), '#')
                           + std::string(static_cast<size_t>(Width - filled), ' ') + "] "
                           + std::to_string(percent) + "%";
    std::fputs(line.c_str(), stream_);
    std::fflush(stream_);
    drawn_ = true;
}
