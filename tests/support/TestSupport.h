#pragma once
// Small helpers shared by the tests.
#include <chrono>
#include <functional>
#include <string>

// Polls `done` every few milliseconds until it holds or `timeoutMs` passes.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// A fresh empty directory under the system's temporary folder, removed at exit of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
