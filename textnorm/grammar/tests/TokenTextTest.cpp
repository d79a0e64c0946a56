// Token text: parsing and the candidate texts of a field list.
#include "textnorm/grammar/TokenText.h"

#include <gtest/gtest.h>

namespace lexwright::fst {
namespace {

std::vector<Field> parse(const std::u32string& t) {
    std::size_t pos = 0;
    return parse_fields(t, pos);
}

Field text(std::u32string name, std::u32string value) { return {std::move(name), Text{std::move(value)}}; }
Field block(std::u32string name, std::vector<Field> fields) { return {std::move(name), Block{std::move(fields)}}; }
Field marker() { return {U"preserve_order", OrderMarker{}}; }

TEST(ParseFields, ReadsTheLayoutOfTokenText) {
    struct Case {
        std::u32string in;
        std::vector<Field> want;
    } cases[] = {
        {U"", {}},
        {U"tokens { name: \"Hello,\" } tokens { name: \"world\" }",
         {block(U"tokens", {text(U"name", U"Hello,")}), block(U"tokens", {text(U"name", U"world")})}},
        {U"tokens { money { integer: \"three\" preserve_order: true currency: \"dollars\" } }",
         {block(U"tokens", {block(U"money", {text(U"integer", U"three"), marker(), text(U"currency", U"dollars")})})}},
        // A quote not followed by a blank belongs to the value.
        {U"name: \"say \"hi\"there\" ", {text(U"name", U"say \"hi\"there")}},
        // A closing quote followed by "}" does not close: the value runs on.
        {U"tokens { name: \"a\"} x: \"b\" }", {block(U"tokens", {text(U"name", U"a\"} x: \"b")})}},
        // No closing quote: the rest of the text.
        {U"name: \"open", {text(U"name", U"open")}},
        // A name without ":" or "{" opens a block at once.
        {U"outer inner: \"v\" }", {block(U"outer", {text(U"inner", U"v")})}},
        // Stops at a character that cannot start a name.
        {U"a: \"1\" ## b: \"2\"", {text(U"a", U"1")}},
        // Unicode white space between fields.
        {U"a:\u3000\"x\" \u00A0b: \"y\"", {text(U"a", U"x"), text(U"b", U"y")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.in), c.want);
    }
}

TEST(ParseFields, StopsAtAClosingBraceWithoutConsumingIt) {
    std::size_t pos = 0;
    const std::u32string t = U"a: \"1\" } b: \"2\"";
    EXPECT_EQ(parse_fields(t, pos), std::vector<Field>{text(U"a", U"1")});
    EXPECT_EQ(t[pos], U'}');
}

TEST(ParseFields, DeepNestingEndsTheParseInsteadOfTheStack) {
    std::u32string deep;
    for (int i = 0; i < 200000; ++i) deep += U"a { ";
    const auto fields = parse(deep);
    ASSERT_EQ(fields.size(), 1u);
    std::size_t depth = 0;
    const std::vector<Field>* level = &fields;
    while (!level->empty()) {
        ++depth;
        level = &std::get<Block>(level->front().value).fields;
    }
    EXPECT_LE(depth, kMaxNesting + 1);
}

TEST(SerializeFields, WritesTheTokenLayout) {
    EXPECT_EQ(serialize_fields({block(U"tokens", {text(U"name", U"v")})}),
              std::vector<std::u32string>{U" tokens { name: \"v\"  } "});
    EXPECT_EQ(serialize_fields({block(U"tokens", {})}), std::vector<std::u32string>{U" tokens {  } "});
    EXPECT_EQ(serialize_fields({}), std::vector<std::u32string>{U""});
}

TEST(SerializeFields, AnOrderMarkerKeepsTheGivenOrder) {
    EXPECT_EQ(serialize_fields({text(U"b", U"2"), marker(), text(U"a", U"1")}),
              std::vector<std::u32string>{U"b: \"2\" preserve_order: true a: \"1\" "});
}

TEST(SerializeFields, ThreeFieldsWithoutAMarkerInSixOrders) {
    const auto a = text(U"a", U"1"), b = text(U"b", U"2"), c = text(U"c", U"3");
    EXPECT_EQ(permute_fields({a, b, c}), (std::vector<std::vector<Field>>{
                                             {a, b, c}, {a, c, b}, {b, a, c}, {b, c, a}, {c, a, b}, {c, b, a}}));
    const auto written = serialize_fields({a, b, c});
    ASSERT_EQ(written.size(), 6u);
    EXPECT_EQ(written[1], U"a: \"1\" c: \"3\" b: \"2\" ");
    // Equal fields are not merged.
    EXPECT_EQ(permute_fields({a, a}).size(), 2u);
}

TEST(SerializeFields, NestedVariantsFollowTheirPrefix) {
    const auto tokens = block(U"t", {block(U"m", {text(U"x", U"1"), text(U"y", U"2")}), text(U"z", U"3")});
    const auto written = serialize_fields({tokens});
    EXPECT_EQ(written, (std::vector<std::u32string>{
                           U" t {  m { x: \"1\" y: \"2\"  } z: \"3\"  } ",
                           U" t {  m { y: \"2\" x: \"1\"  } z: \"3\"  } ",
                           U" t { z: \"3\"  m { x: \"1\" y: \"2\"  }  } ",
                           U" t { z: \"3\"  m { y: \"2\" x: \"1\"  }  } ",
                       }));
}

// n fields would be n! orderings: a crafted token must not exhaust time or memory.
TEST(SerializeFields, CandidatesAreCapped) {
    std::vector<Field> many;
    for (char32_t c = U'a'; c <= U'z'; ++c) many.push_back(text(std::u32string(1, c), U"v"));
    const auto nested = block(U"t", {block(U"x", many), block(U"y", many)});
    const auto written = serialize_fields({nested});
    EXPECT_EQ(written.size(), kMaxCandidates);
    EXPECT_EQ(permute_fields(many).size(), kMaxCandidates);
}

}  // namespace
}  // namespace lexwright::fst
