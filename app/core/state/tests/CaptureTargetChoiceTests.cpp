/*
 * Checks the choice of what to film against hand-made lists of windows, displays and applications.
 * chooseFilmTarget gets such a list, an optional call, the capture mode and a FilmContext, and its
 * answer is compared whole: filter kind, id, processes left out and label. ContentTargetPicker is
 * then checked on top: it fetches list and context through two functions and passes the choice on
 * as a CaptureTarget.
 */
#include <gtest/gtest.h>

#include "app/core/state/CaptureTargetChoice.h"
#include "platform/core/Error.h"

namespace ostrel {
namespace {

constexpr int self = 100;
const ShareableApplication firefox{200, "org.mozilla.firefox", "Firefox"};
const ShareableApplication zoom{300, "us.zoom.xos", "zoom.us"};
const ShareableApplication ostrel{self, "com.trelisk.Ostrel", "Ostrel"};

// Takes the size before the title and layer, unlike the fields of ShareableWindow, so that plain
// windows can leave those two out.
ShareableWindow window(std::uint32_t id, std::optional<ShareableApplication> owner, double w, double h,
                       std::optional<std::string> title = std::nullopt, int layer = 0) {
    return {id, std::move(owner), std::move(title), layer, w, h};
}

DetectedCall browserCall(std::optional<std::string> tab) {
    DetectedCall c;
    c.platform = Platform::meet;
    c.appBundleID = "org.mozilla.firefox";
    c.tabTitle = std::move(tab);
    return c;
}

TEST(StateFilmChoice, WindowOfTheCall) {
    ShareableContent content;
    // Among Firefox's layer 0 windows the areas are 480,000, 1,080,000 and 307,200, so window 3
    // can win by its title alone and window 2 by its size. Window 4 would win both ways if its
    // layer did not rule it out.
    content.windows = {
        window(1, firefox, 800, 600, "Inbox - Mail"),
        window(2, firefox, 1200, 900, "Docs"),
        window(3, firefox, 640, 480, "Meet - abc-defg-hij \xE2\x80\x94 Firefox"),
        window(4, firefox, 2000, 2000, "Meet - abc-defg-hij", 3),  // not layer 0
        window(5, zoom, 1500, 1000, "Zoom Meeting"),
        window(6, zoom, 1500, 1000, "Zoom Meeting 2"),              // same area: the earlier wins
        window(7, zoom, 200, 1000, "thin"),                         // exactly 200 wide: not a candidate
        window(8, zoom, 1000, 150, "flat"),
        window(9, ostrel, 3000, 3000, "Ostrel"),
        window(10, std::nullopt, 900, 700, "ownerless"),
    };
    // We are both the frontmost application and the menu bar's owner here, so a window chosen with
    // this context must come from the call.
    FilmContext context{self, ostrel, ostrel, 1};
    DetectedCall zoomCall;
    zoomCall.appBundleID = "us.zoom.xos";
    struct Case {
        const char* name;
        std::optional<DetectedCall> call;
        FilmContext context;
        std::optional<FilmChoice> want;
    } cases[] = {
        {"tab title in a window title", browserCall("Meet - abc-defg-hij"), context,
         FilmChoice{{FilmFilter::Kind::window, 3, {}}, "Firefox window"}},
        {"no title matches: the largest", browserCall("Other meeting"), context,
         FilmChoice{{FilmFilter::Kind::window, 2, {}}, "Firefox window"}},
        {"no tab title: the largest", browserCall(std::nullopt), context,
         FilmChoice{{FilmFilter::Kind::window, 2, {}}, "Firefox window"}},
        {"equal areas: the earlier", zoomCall, context, FilmChoice{{FilmFilter::Kind::window, 5, {}}, "zoom.us window"}},
        {"no call: the frontmost application", std::nullopt, FilmContext{self, zoom, firefox, 1},
         FilmChoice{{FilmFilter::Kind::window, 5, {}}, "zoom.us window"}},
        {"no call, we are in front: the menu bar's owner", std::nullopt, FilmContext{self, ostrel, firefox, 1},
         FilmChoice{{FilmFilter::Kind::window, 2, {}}, "Firefox window"}},
        {"no application at all: windows without one", std::nullopt, FilmContext{self, std::nullopt, std::nullopt, 1},
         FilmChoice{{FilmFilter::Kind::window, 10, {}}, "call window"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseFilmTarget(content, c.call, CaptureMode::window, c.context), c.want) << c.name;

    // A call whose application has no window gives nothing: the large windows of other
    // applications do not stand in for it.
    DetectedCall teams;
    teams.appBundleID = "com.microsoft.teams2";
    EXPECT_EQ(chooseFilmTarget(content, teams, CaptureMode::window, context), std::nullopt);
    // Our own windows are never filmed, even when we own the menu bar.
    ShareableContent ours;
    ours.windows = {window(9, ostrel, 3000, 3000)};
    EXPECT_EQ(chooseFilmTarget(ours, std::nullopt, CaptureMode::window, FilmContext{self, ostrel, ostrel, 1}), std::nullopt);
}

TEST(StateFilmChoice, TheMainDisplayWithoutOurWindows) {
    ShareableContent content;
    // The main display is listed second, so display 1 can be chosen by its id but not by its
    // place. With 99 as the main display no id matches and the first entry, 7, is taken.
    content.displays = {{7, 1920, 1080}, {1, 2560, 1440}};
    content.applications = {firefox, ostrel, zoom};
    FilmChoice want{{FilmFilter::Kind::display, 1, {self}}, "the whole screen"};
    EXPECT_EQ(chooseFilmTarget(content, std::nullopt, CaptureMode::screen, FilmContext{self, {}, {}, 1}), want);
    want.filter.id = 7;
    EXPECT_EQ(chooseFilmTarget(content, std::nullopt, CaptureMode::screen, FilmContext{self, {}, {}, 99}), want)
        << "no main display listed: the first";
    content.displays.clear();
    EXPECT_EQ(chooseFilmTarget(content, std::nullopt, CaptureMode::screen, FilmContext{self, {}, {}, 1}), std::nullopt);
}

TEST(StateFilmChoice, ContentThatCannotBeFetchedGivesNothing) {
    // The picker has to swallow this error and return no target; letting it through would fail the
    // test.
    ContentTargetPicker refused([]() -> ShareableContent { throw platform::Error("Capture", 1, "not permitted"); },
                                [] { return FilmContext{}; });
    EXPECT_FALSE(refused.choose(std::nullopt, CaptureMode::screen));
    ContentTargetPicker picker([] { return ShareableContent{{}, {{1, 800, 600}}, {}}; }, [] { return FilmContext{self, {}, {}, 1}; });
    // The filter travels as a pointer to const void, so whoever reads it must cast it back to
    // FilmFilter, the type the picker stored.
    auto target = picker.choose(std::nullopt, CaptureMode::screen);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->label, "the whole screen");
    // Ours are left out though none of our windows is listed.
    EXPECT_EQ(*std::static_pointer_cast<const FilmFilter>(target->filter), (FilmFilter{FilmFilter::Kind::display, 1, {self}}));
}

}  // namespace
}  // namespace ostrel
