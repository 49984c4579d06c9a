/*
 * Provides WaitUntil, a sleep-and-check loop against a steady-clock deadline, and TempDir, which
 * creates a uniquely named folder under the temporary directory and deletes it with its contents
 * on destruction.
 */
#include "TestSupport.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // done is tested before the deadline, so a condition that becomes true during the last
        // sleep still counts.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TempDir::TempDir()
{
    // create_directory reports whether it made the folder, so two tests never share one.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // 48 random bits give twelve hex digits; if the name is taken, create_directory returns
        // false and the next attempt draws another.
        std::snprintf(name, sizeof name, "lumetra-test-%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        const auto candidate = std::filesystem::temp_directory_path() / name;
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Errors are swallowed so that the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}
