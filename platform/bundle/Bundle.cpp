/*
 * Loads string entries from a JSON file into a lookup table and keeps one process-wide instance
 * behind a mutex. The first request for that instance reads the file beside the executable; later
 * requests share the result until it is replaced.
 */
#include "platform/bundle/Bundle.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/log/Log.h"

namespace platform::bundle {

namespace {

std::mutex mainMutex;
// Callers hold mainMutex while they use the returned reference.
std::shared_ptr<const Bundle>& mainSlot() {
    static std::shared_ptr<const Bundle> slot;
    return slot;
}

}  // namespace

Bundle Bundle::fromFile(const std::filesystem::path& infoFile) {
    Bundle bundle;
    std::ifstream in(infoFile, std::ios::binary);
    if (!in) return bundle;
    std::ostringstream text;
    text << in.rdbuf();
    // With exceptions off, malformed text yields a discarded value, which fails the is_object()
    // check just as an array does.
    auto info = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (!info.is_object()) {
        log::Logger("bundle").error("Ignoring " + infoFile.string() + ": not a JSON object");
        return bundle;
    }
    for (const auto& [key, value] : info.items())
        if (value.is_string()) bundle.strings_.emplace(key, value.get<std::string>());
    return bundle;
}

std::filesystem::path Bundle::mainInfoFile() {
    std::error_code ec;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without the link, the relative path resolves against the working directory.
    if (ec) return "Info.json";
    return executable.parent_path() / "Info.json";
}

std::shared_ptr<const Bundle> Bundle::main() {
    std::lock_guard lock(mainMutex);
    auto& slot = mainSlot();
    if (!slot) slot = std::make_shared<const Bundle>(fromFile(mainInfoFile()));
    return slot;
}

// Passing null empties the slot, so the next main() loads from disk again.
std::shared_ptr<const Bundle> Bundle::setMain(std::shared_ptr<const Bundle> bundle) {
    std::lock_guard lock(mainMutex);
    auto previous = std::move(mainSlot());
    mainSlot() = std::move(bundle);
    return previous;
}

std::optional<std::string> Bundle::string(std::string_view key) const {
    if (auto it = strings_.find(key); it != strings_.end()) return it->second;
    return std::nullopt;
}

}  // namespace platform::bundle
