#pragma once
// The open tabs of Chromium-family browsers, read from the session files they keep in each
// profile's "Sessions" folder ("Session_<time>", a log of commands the browser appends to).
// Reading only: the files are never opened for writing or locked.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct BrowserTab {
    std::string url;
    std::string title;
    bool operator==(const BrowserTab&) const = default;
};

// The open tabs a session file describes, window by window and tab by tab; none when the bytes
// are not a session file we can read. A file cut off in the middle of a command (the browser is
// writing it) gives the tabs of the commands before the cut. The work is linear in the file: one
// step per command and one per tab a closed window takes with it; `work`, when given, receives
// the count.
std::optional<std::vector<BrowserTab>> parseSessionFile(std::string_view bytes, std::size_t* work = nullptr);

struct SessionTabs {
    std::vector<BrowserTab> tabs;
    std::optional<std::string> error;  // set when no profile could be read
    bool denied = false;               // ...because the system refused access to the first of them
    bool late = false;                 // the read gave no answer in time: the tabs are unknown
};

// The tabs of every profile under the given browser folders (folders that do not exist are
// skipped): per profile its newest session file that reads, profiles with the newest file first.
SessionTabs readSessionTabs(const std::vector<std::filesystem::path>& browserFolders);

}  // namespace ostrel
