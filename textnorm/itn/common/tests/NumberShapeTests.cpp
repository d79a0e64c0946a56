#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "textnorm/itn/common/NumberShape.h"

namespace lexwright::itn {
namespace {

// Words as steps: a number adds, "h" is a hundred, "k" a thousand, "m" a million, "b" a billion.
// The result is the number of steps taken before the first refusal (all of them when none).
std::size_t taken(std::string_view steps, NumberShapeRules rules = {}) {
    NumberShape shape(rules);
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < steps.size();) {
        std::size_t end = steps.find(' ', pos);
        if (end == std::string_view::npos) end = steps.size();
        const std::string word(steps.substr(pos, end - pos));
        pos = end + 1;
        bool ok;
        if (word == "h") ok = shape.hundred();
        else if (word == "k") ok = shape.scale(1000);
        else if (word == "m") ok = shape.scale(1000000);
        else if (word == "b") ok = shape.scale(1000000000);
        else ok = shape.add(std::stoi(word));
        if (!ok) return count;
        ++count;
    }
    return count;
}

TEST(NumberShape, AWordAddingToAFilledPlaceBeginsASecondNumber) {
    const struct {
        std::string_view steps;
        std::size_t taken;
    } rows[] = {
        // One number: every word fills places still free.
        {"1 h 20 3", 4},
        {"h 5", 2},
        {"19 h 80 4", 4},    // nineteen hundred eighty four
        {"25 h", 2},         // twenty five hundred
        {"2 m 3 h k", 5},    // two million three hundred thousand
        {"k 1", 2},          // thousand one
        {"0", 1},
        {"b 5 m 2 k 7", 6},
        // A second number starts at the word that does not fit.
        {"3 4", 1},
        {"10 11", 1},
        {"10 5", 1},         // ten is complete: "ten five" is two numbers
        {"20 20", 1},
        {"19 90", 1},
        {"1 h 23 5", 3},
        {"3 h 4 h", 3},
        {"1 h h", 2},
        {"h 1 h", 2},        // a group holding a hundred takes no second one
        {"2 k 3 k", 3},
        {"2 m 3 m", 3},
        {"2 m 3 b", 3},      // scales fall
        {"0 5", 1},
        {"0 h", 1},
        {"200 300", 1},
        {"5 200", 1},
        {"2 k 3 m", 3},      // a thousand stays below the larger scales
    };
    for (const auto& row : rows) EXPECT_EQ(taken(row.steps), row.taken) << row.steps;
}

TEST(NumberShape, LanguageRules) {
    const NumberShapeRules french{.ten_takes_units = true, .vigesimal = true};
    EXPECT_EQ(taken("10 7", french), 2u);        // dix sept
    EXPECT_EQ(taken("60 10 7", french), 3u);     // soixante dix sept
    EXPECT_EQ(taken("80 11", french), 2u);       // quatre vingt onze
    EXPECT_EQ(taken("20 10", french), 1u);       // only sixty and eighty count in twenties
    EXPECT_EQ(taken("60 20", french), 1u);
    EXPECT_EQ(taken("10 11", french), 1u);
    EXPECT_EQ(taken("5 k 300 m"), 3u);
    EXPECT_EQ(taken("5 k 300 m", {.thousands_before_larger_scale = true}), 4u);  // cinco mil trescientos millones
}

TEST(NumberShape, JoiningWordsFollowHundredsAndScales) {
    NumberShape shape;
    EXPECT_FALSE(shape.after_scale());
    ASSERT_TRUE(shape.add(1));
    EXPECT_FALSE(shape.after_scale());
    ASSERT_TRUE(shape.hundred());
    EXPECT_TRUE(shape.after_scale());
    ASSERT_TRUE(shape.add(5));
    EXPECT_FALSE(shape.after_scale());
    ASSERT_TRUE(shape.scale(1000));
    EXPECT_TRUE(shape.after_scale());
}

}  // namespace
}  // namespace lexwright::itn
