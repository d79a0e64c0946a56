#pragma once
// The application's information dictionary: a JSON object in "Info.json" installed beside the executable, read once.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::bundle {

class Bundle {
public:
    // An empty dictionary.
    Bundle() = default;
    // Reads the JSON object in `infoFile`. A missing file gives an empty dictionary; a file that
    // is not a JSON object gives an empty one too, and is logged.
    static Bundle fromFile(const std::filesystem::path& infoFile);

    // The bundle of the running application: "Info.json" beside the executable.
    static std::shared_ptr<const Bundle> main();
    // Replaces the main bundle (tests); returns the previous one.
    static std::shared_ptr<const Bundle> setMain(std::shared_ptr<const Bundle> bundle);
    static std::filesystem::path mainInfoFile();

    // The value under `key` when it is a string; none when it is missing or of another type.
    std::optional<std::string> string(std::string_view key) const;

private:
    std::map<std::string, std::string, std::less<>> strings_;
};

}  // namespace platform::bundle
