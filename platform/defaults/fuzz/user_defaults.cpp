// The settings file as found on disk, and every typed read of its values.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/defaults/UserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("ostrel-fuzz-defaults-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    const auto file = dir / "defaults.json";
    std::filesystem::remove(dir / "defaults.json.broken");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    platform::defaults::UserDefaults defaults(file);
    if (auto all = defaults.persistentObject("")) (void)all;
    std::ifstream in(file, std::ios::binary);
    auto parsed = nlohmann::json::parse(in, nullptr, false);
    if (parsed.is_object()) {
        for (const auto& [key, value] : parsed.items()) {
            (void)defaults.string(key);
            (void)defaults.boolean(key);
            (void)defaults.integer(key);
            (void)defaults.doubleValue(key);
        }
    }
    return 0;
}
