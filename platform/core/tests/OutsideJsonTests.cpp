/*
 * Checks the JSON entry points for bytes that come from outside the program. The tests cover three
 * rules: one value must fill the input, a SAX reader must be told when it does not, and depth and
 * value limits must stop a document. Failures are told apart by exception type, parse_error for
 * bad syntax and OutsideJsonBoundExceeded for a limit.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/OutsideJson.h"

using platform::parseOutsideJson;

// The value must fill the bytes: the parser on its own stops at a NUL and would load the first two.
TEST(OutsideJson, TheValueFillsTheBytesExactly) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        bool loads;
    };
    // The s suffix takes the length from the literal, so a NUL and what follows it stay in the
    // string. Converted from a plain char pointer, the text would end at the NUL and the third
    // case would be valid JSON.
    const std::vector<Case> cases{
        {"{\"a\": 1}"s, true},
        {" \n{\"a\": [1, 2]}\t\r\n "s, true},
        {"{\"a\": 1}\0junk"s, false},
        {"{\"a\": 1}\0"s, false},
        {"{\"a\": \"x\0y\"}"s, false},
        {"\0{\"a\": 1}"s, false},
        {"{\"a\": 1} x"s, false},
        {"{\"a\": 1}{}"s, false},
        {""s, false},
    };
    for (const auto& c : cases) {
        // PrintToString escapes the NUL, so a failure message shows the whole input.
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        if (c.loads) {
            EXPECT_TRUE(parseOutsideJson(c.bytes).is_object());
        } else {
            EXPECT_THROW(parseOutsideJson(c.bytes), nlohmann::json::parse_error);
        }
    }
}

TEST(OutsideJson, ASaxReaderHearsOfTheNul) {
    using namespace std::string_literals;
    // Accepts every event, so nothing but a parse error can end the read early. That callback
    // records the failure and returns false to stop.
    struct Reader : nlohmann::json_sax<nlohmann::json> {
        bool failed = false;
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override { return true; }
        bool key(string_t&) override { return true; }
        bool end_object() override { return true; }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
            failed = true;
            return false;
        }
    };
    Reader good, bad;
    EXPECT_TRUE(platform::parseOutsideJsonSax("[1, 2]"s, &good));
    EXPECT_FALSE(good.failed);
    // The part before the NUL is a complete array, so success here would mean the rest was
    // silently dropped.
    EXPECT_FALSE(platform::parseOutsideJsonSax("[1, 2]\0[3]"s, &bad));
    EXPECT_TRUE(bad.failed);
}

// Bounds are checked before the tree is built; a document past one is refused as malformed JSON is.
TEST(OutsideJson, BoundsRefuseDocumentsBeforeTheirTreeIsBuilt) {
    // Both limits are inclusive. The first case just fits: two objects or arrays inside the outer
    // object make depth 3, and three containers plus three numbers make 6 values, keys not
    // counted. The second case nests four deep; the last two hold 7 values each, the outer
    // container included.
    const platform::OutsideJsonBounds bounds{.maximumDepth = 3, .maximumValues = 6};
    struct Case {
        std::string bytes;
        std::optional<platform::OutsideJsonBoundExceeded::Bound> refused;
    };
    using Bound = platform::OutsideJsonBoundExceeded::Bound;
    const std::vector<Case> cases{
        {R"({"a": [[1, 2]], "b": 3})", std::nullopt},
        {R"({"a": [[[1]]]})", Bound::depth},
        {R"([{}, {}, {}, {}, {}, {}])", Bound::values},
        {R"({"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6})", Bound::values},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        if (!c.refused) {
            EXPECT_NO_THROW(parseOutsideJson(c.bytes, bounds));
            continue;
        }
        try {
            parseOutsideJson(c.bytes, bounds);
            // Reached only when nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << "loaded";
        } catch (const platform::OutsideJsonBoundExceeded& e) {
            EXPECT_EQ(e.bound, *c.refused);
        }
    }
    // A syntax error stays the parser's own, whatever the bounds.
    EXPECT_THROW(parseOutsideJson("[1, ", bounds), nlohmann::json::parse_error);
    // A 15 MB file of empty objects would take some 600 MB as a tree.
    std::string many = "[";
    while (many.size() < (15u << 20)) many += "{},";
    // Closes the list after its trailing comma, so the text is valid JSON of some 5.2 million
    // objects and only the default limits can refuse it.
    many += "{}]";
    EXPECT_THROW(parseOutsideJson(many), platform::OutsideJsonBoundExceeded);
}
