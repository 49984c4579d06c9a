#pragma once
// The fixed waits the printer needs between the steps of a command.
#include <chrono>
#include <thread>

inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
