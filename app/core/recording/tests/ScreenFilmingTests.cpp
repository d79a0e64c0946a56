/*
 * Hands filmingFilter a made-up list of displays and applications and compares the filter it
 * returns with the one it was given. A display filter is moved to a listed display whose size
 * equals its contentRect, and the process id passed in is left out of the picture. When no size
 * matches, or the filter is for a window, the given filter comes back as it was.
 */
#include <gtest/gtest.h>

#include "app/core/recording/ScreenFilming.h"

using namespace ostrel;
namespace screen = platform::screen;

TEST(FilmingFilterTest, ADisplayIsRefilmedOnTheFirstDisplayOfItsSizeWithoutOurWindows) {
    const std::int32_t own = 77;
    screen::ShareableContent content;
    content.displays = {{1, {0, 0, 1920, 1080}}, {2, {1920, 0, 2560, 1440}}, {3, {4480, 0, 1920, 1080}}};
    content.applications = {{12, "Browser"}, {own, "Ostrel"}};
    screen::ContentFilter sized;
    sized.style = screen::ContentFilter::Style::display;
    // No listed display has the id 9, so an answer of 1 or 2 must come from the size match.
    sized.displayID = 9;
    struct Case {
        const char* name;
        screen::ContentFilter::Style style;
        double width, height;
        std::uint32_t filmed;  // 0: the filter stays as given
    };
    for (const Case& c : {Case{"the one display of that size", screen::ContentFilter::Style::display, 2560, 1440, 2},
                          Case{"two of that size: the first listed", screen::ContentFilter::Style::display, 1920, 1080, 1},
                          Case{"no display of that size", screen::ContentFilter::Style::display, 800, 600, 0},
                          Case{"a window is never rebuilt", screen::ContentFilter::Style::window, 2560, 1440, 0}}) {
        SCOPED_TRACE(c.name);
        screen::ContentFilter given = sized;
        given.style = c.style;
        given.contentRect = {0, 0, c.width, c.height};
        // The match uses contentRect without this scale: 2560 by 1440 at scale 2 finds display 2,
        // although in pixels that would be 5120 by 2880.
        given.pointPixelScale = 2;
        const auto chosen = filmingFilter(content, given, own);
        if (!c.filmed) {
            EXPECT_EQ(chosen.displayID, given.displayID);
            EXPECT_EQ(chosen.style, given.style);
            EXPECT_EQ(chosen.pointPixelScale, 2);
            EXPECT_TRUE(chosen.excludedProcessIDs.empty());
            continue;
        }
        EXPECT_EQ(chosen.style, screen::ContentFilter::Style::display);
        EXPECT_EQ(chosen.displayID, c.filmed);
        EXPECT_EQ(chosen.excludedProcessIDs, std::vector<std::int32_t>{own});
        EXPECT_EQ(chosen.contentRect, (screen::Rect{0, 0, c.width, c.height}));
    }
    content.applications = {{12, "Browser"}};
    EXPECT_EQ(filmingFilter(content, [&] {
                  auto f = sized;
                  f.contentRect = {0, 0, 2560, 1440};
                  return f;
              }(), own).excludedProcessIDs, std::vector<std::int32_t>{own})
        << "ours are left out while no window of ours is listed (a pop-up, or one opened later)";
}
