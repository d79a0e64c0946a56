#pragma once
// The choice of what to film: the call's window (the browser window showing the meeting tab, else
// the application's largest window) or the main display without this application's own windows.
// Works on a description of the shareable content, so the screen-capture layer only has to list
// what is on screen and turn the chosen filter into a stream.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/detection/DetectedCall.h"
#include "app/core/meetings/Meeting.h"
#include "app/core/state/StateServices.h"

namespace ostrel {

struct ShareableApplication {
    int processID = 0;
    std::optional<std::string> bundleID;
    std::string name;
};

struct ShareableWindow {
    std::uint32_t windowID = 0;
    std::optional<ShareableApplication> owner;
    std::optional<std::string> title;
    int layer = 0;
    double width = 0, height = 0;  // points
};

struct ShareableDisplay {
    std::uint32_t displayID = 0;
    double width = 0, height = 0;
};

// On-screen windows in the order the system lists them, with desktop windows.
struct ShareableContent {
    std::vector<ShareableWindow> windows;
    std::vector<ShareableDisplay> displays;
    std::vector<ShareableApplication> applications;
};

// A filter for one window, or for one display without the listed processes' windows.
struct FilmFilter {
    enum class Kind { window, display };
    Kind kind = Kind::window;
    std::uint32_t id = 0;
    std::vector<int> excludedProcessIDs;
    bool operator==(const FilmFilter&) const = default;
};

struct FilmChoice {
    FilmFilter filter;
    std::string label;
    bool operator==(const FilmChoice&) const = default;
};

// Who is asking and what is in front, for the choice without a call.
struct FilmContext {
    int ownProcessID = 0;
    std::optional<ShareableApplication> frontmost;
    std::optional<ShareableApplication> menuBarOwner;
    std::uint32_t mainDisplayID = 0;
};

std::optional<FilmChoice> chooseFilmTarget(const ShareableContent& content, const std::optional<DetectedCall>& call,
                                           CaptureMode mode, const FilmContext& context);

// The state's picker over a screen-capture layer: `fetch` lists the content (and throws when it
// cannot), `context` says who is in front at that moment. The target's filter is a FilmFilter.
class ContentTargetPicker final : public CaptureTargetPicker {
public:
    ContentTargetPicker(std::function<ShareableContent()> fetch, std::function<FilmContext()> context);
    std::optional<CaptureTarget> choose(const std::optional<DetectedCall>& call, CaptureMode mode) override;

private:
    std::function<ShareableContent()> fetch_;
    std::function<FilmContext()> context_;
};

}  // namespace ostrel
