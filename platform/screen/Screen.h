#pragma once
// The screen as the recorder sees it: the displays and on-screen windows that can be filmed (the
// window's owner process, title and frame), and a filming stream of one window or one display
// handing out frames as media buffers on the host clock. X11Screen is the one implementation; it
// needs an X server (Wayland sessions through XWayland show only XWayland's windows).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/media/MediaTime.h"
#include "platform/media/SampleBuffer.h"

namespace platform::screen {

inline constexpr std::string_view screenErrorDomain = "Screen";

enum class ScreenErrorCode : std::int64_t {
    noDisplay = 1,          // no X server to talk to
    contentUnavailable = 2,  // the display or window named by a filter is not there
    captureFailed = 3,       // the server refused the capture or went away
};

// Points on the screen; on X11 a point is a pixel.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct Display {
    std::uint32_t displayID = 0;
    Rect frame;
    bool operator==(const Display&) const = default;
};

struct RunningApplication {
    std::int32_t processID = 0;
    std::string applicationName;
    bool operator==(const RunningApplication&) const = default;
};

// A normal (application) window that is on screen.
struct Window {
    std::uint64_t windowID = 0;
    std::optional<std::int32_t> processID;  // the owner, when the window says
    std::string applicationName;            // the owner's class name, when the window says
    std::string title;
    Rect frame;                              // on the screen, without decorations
    bool operator==(const Window&) const = default;
};

struct ShareableContent {
    std::vector<Display> displays;
    std::vector<Window> windows;  // front to back when the desktop tells the stacking order
    std::vector<RunningApplication> applications;  // owners of the windows, once each
};

// What a filming stream films: one window, or one display without the windows of some processes.
struct ContentFilter {
    enum class Style { window, display };
    Style style = Style::display;
    std::uint64_t windowID = 0;
    std::uint32_t displayID = 0;
    std::vector<std::int32_t> excludedProcessIDs;
    Rect contentRect;            // the filtered content, in points
    double pointPixelScale = 1;  // pixels per point

    static ContentFilter window(const Window& window);
    static ContentFilter display(const Display& display, std::vector<std::int32_t> excludingProcessIDs = {});
};

struct StreamConfiguration {
    // Frames are scaled to this size by whoever encodes them; the capture hands out the content's own size.
    std::int64_t width = 2;
    std::int64_t height = 2;
    platform::media::MediaTime minimumFrameInterval = platform::media::MediaTime::make(1, 15);
    bool showsCursor = true;
};

// A running filming stream. Frames (packed BGRA, complete) arrive in order on the stream's own
// thread, at most one per minimum frame interval. When the capture breaks (the window closed, the
// X server went away) the failure handler is called once on that thread and no frame follows.
// Neither handler may destroy the stream. Destroying it stops it.
class ScreenStream {
public:
    virtual ~ScreenStream() = default;
};

class Screen {
public:
    using FrameHandler = std::function<void(platform::media::SampleBuffer)>;
    using FailureHandler = std::function<void(const platform::Error&)>;

    virtual ~Screen() = default;
    // Throws noDisplay when the X server is gone.
    virtual ShareableContent shareableContent() = 0;
    virtual std::uint32_t mainDisplayID() = 0;
    // Throws contentUnavailable when the filtered window or display is not there, captureFailed
    // when the server refuses; nothing runs then.
    virtual std::unique_ptr<ScreenStream> startStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                                      FrameHandler onFrame, FailureHandler onFailure) = 0;
};

// Lets the window `windowID` of DISPLAY's server take the pointer only inside `region` (rectangles
// in the window's own pixels): elsewhere clicks and motion reach the windows below it, as if it
// were not there; an empty region lets all of them through. Drawing is not clipped. False when
// there is no server or it has no input shapes. Called from one thread only.
bool setInputShape(std::uint64_t windowID, const std::vector<Rect>& region);
// Whether a compositing manager runs on DISPLAY's server: without one, what a window leaves
// transparent shows black, not what lies below it.
bool hasCompositor();

// The X server named by DISPLAY (or `displayName`). Throws noDisplay, saying why, when there is
// none to open.
std::unique_ptr<Screen> openX11Screen(std::optional<std::string> displayName = std::nullopt);

}  // namespace platform::screen
