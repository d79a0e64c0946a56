// The settings file as found on disk, and every typed read of its values.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/defaults/UserDefaults.h"
#include "platform/testsupport/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so all inputs in a process share one directory and each run overwrites the same
    // file.
    static const testsupport::TempDir dir("ostrel-fuzz-defaults");
    const auto file = dir / "defaults.json";
    // An earlier input that was no JSON object was moved to this name by the constructor.
    std::filesystem::remove(dir / "defaults.json.broken");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // The stream's scope ends before the constructor runs, so the bytes are flushed to the
        // file it reads.
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    platform::defaults::UserDefaults defaults(file);
    if (auto all = defaults.persistentObject("")) (void)all;
    // A file moved aside leaves nothing to open here; the parse then gives no object and the typed
    // reads are skipped.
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
