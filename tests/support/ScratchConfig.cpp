// Every window test keeps what the program remembers between runs in a
// folder of its own, fresh for each run, never in the user's configuration.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct ScratchConfig {
    std::filesystem::path folder;

    ScratchConfig()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumetra-config-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            folder = pattern;
            setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
        }
    }
    ~ScratchConfig()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
};

const ScratchConfig scratchConfig;

} // namespace
