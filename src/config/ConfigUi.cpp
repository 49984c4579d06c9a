/*
 * Supplies the default pause, which sleeps on the calling thread.
 */
#include "config/ConfigUi.h"

#include <chrono>
#include <thread>

void ConfigUi::pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
