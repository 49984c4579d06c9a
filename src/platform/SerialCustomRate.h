#pragma once
// Rates that termios has no constant for (56000 baud), through termios2.
// Kept apart because the kernel's termios2 header clashes with <termios.h>.
#include <cstdint>

// Sets both directions of the open tty to `rate`, keeping every other setting.
bool SetCustomLineRate(int fd, uint32_t rate);
// The output rate of the open tty as termios2 reports it; 0 on failure.
uint32_t ReadLineRate(int fd);
