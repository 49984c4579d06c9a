#pragma once
// The download's progress bar, drawn on standard error when that is a
// terminal and left out otherwise, so logs and pipes get no control codes.
#include <cstdio>

class ProgressBar {
public:
    // Shown when `stream` is a terminal.
    explicit ProgressBar(FILE* stream);
    ~ProgressBar();  // ends the bar's line, if one was drawn

    void set(int percent);  // 0 to 100, as the dialog's bar

private:
    FILE* stream_;
    bool shown_;
    bool drawn_ = false;
    int percent_ = -1;
};
