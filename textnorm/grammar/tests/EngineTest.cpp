// The engine: best path over the composition of the input with one grammar.
#include "TestGrammars.h"
#include "platform/core/Sanitizers.h"
#include "textnorm/grammar/Engine.h"
#include "textnorm/grammar/TokenText.h"
#include "textnorm/unicode/Utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace lexwright::fst {
namespace {

using testing::Machine;
using testing::string_map;

TEST(ApplyGrammar, AcceptedRejectedAndSilentTexts) {
    const auto g = testing::load(string_map({{"ab", "xy"}, {"", "empty"}, {"q", ""}}));
    EXPECT_EQ(apply_grammar(*g, "ab"), "xy");
    EXPECT_EQ(apply_grammar(*g, ""), "empty");
    EXPECT_EQ(apply_grammar(*g, "a"), std::nullopt);    // rejected: not a whole input
    EXPECT_EQ(apply_grammar(*g, "abc"), std::nullopt);  // rejected
    EXPECT_EQ(apply_grammar(*g, "q"), std::nullopt);    // accepted, writes nothing
    EXPECT_EQ(apply_grammar(*testing::load(string_map({{"x", "y"}})), ""), std::nullopt);
}

TEST(ApplyGrammar, FindsTheBestPathWithNegativeWeights) {
    const auto g = testing::load(string_map({{"7", "seven", 2.0f}, {"7", "SEVEN", -1000.0f}, {"7", "sieben", 0.0f}}));
    EXPECT_EQ(apply_grammar(*g, "7"), "SEVEN");
}

TEST(ApplyGrammar, EqualTotalsGoToTheLowerNumberedFinalState) {
    // Two paths of equal weight; the first pair's final state has the lower number.
    const auto g = testing::load(string_map({{"a", "first", 1.0f}, {"a", "second", 1.0f}}));
    EXPECT_EQ(apply_grammar(*g, "a"), "first");
}

TEST(ApplyGrammar, FinalWeightsCount) {
    Machine m;
    m.states.resize(3);
    m.states[0].arcs = {{'a', 'x', 0.0f, 1}, {'a', 'y', 1.0f, 2}};
    m.states[1].final = 5.0f;
    m.states[2].final = 0.0f;
    EXPECT_EQ(apply_grammar(*testing::load(m), "a"), "y");
}

TEST(ApplyGrammar, InvalidUtf8OutputBecomesReplacementCharacters) {
    Machine m;
    m.states.resize(3);
    m.states[0].arcs = {{'a', 'o', 0.0f, 1}};
    m.states[1].arcs = {{0, 0xC3, 0.0f, 2}};  // a lead byte with nothing after it
    m.states[2].final = 0.0f;
    EXPECT_EQ(apply_grammar(*testing::load(m), "a"), "o\xEF\xBF\xBD");
}

TEST(ApplyGrammar, NonNegativeLoopsThatReadNothingAreHarmless) {
    Machine m;
    m.states.resize(3);
    m.states[0].arcs = {{'a', 'x', 0.0f, 1}};
    m.states[1].arcs = {{0, 'l', 0.5f, 2}};
    m.states[1].final = 0.0f;
    m.states[2].arcs = {{0, 'm', 0.0f, 1}};
    EXPECT_EQ(apply_grammar(*testing::load(m), "a"), "x");
}

// Relaxing each state once leaves a cycle of back-pointers behind a loop of negative weight that
// reads nothing; the walk back must still end.
TEST(ApplyGrammar, NegativeLoopsThatReadNothingGiveNothingInsteadOfHanging) {
    Machine m;
    m.states.resize(3);
    m.states[0].arcs = {{'a', 'x', 0.0f, 1}};
    m.states[1].arcs = {{0, 'l', -5.0f, 2}};
    m.states[1].final = 0.0f;
    m.states[2].arcs = {{0, 'm', 1.0f, 1}};
    EXPECT_EQ(apply_grammar(*testing::load(m), "a"), std::nullopt);
}

// States that only write lead straight on: runs longer than the layout follows in one step, runs
// that several transitions enter at different places, and a loop of them.
TEST(ApplyGrammar, LongRunsOfStatesThatOnlyWriteAreSpokenWhole) {
    const std::string longer(150, 'w'), shorter = "short";
    std::string mixed;
    for (int i = 0; i < 100; ++i) mixed += static_cast<char>('a' + i % 26);
    const auto g = testing::load(string_map({{"a", longer}, {"b", shorter}, {"c", mixed}, {"ab", mixed + "!"}}));
    for (const char* text : {"a", "b", "c", "ab", "abc"}) {
        EXPECT_EQ(apply_grammar(*g, text), apply_grammar_by_composition(*g, text)) << text;
    }
    EXPECT_EQ(apply_grammar(*g, "a"), longer);
    EXPECT_EQ(apply_grammar(*g, "c"), mixed);
    EXPECT_EQ(apply_grammar(*g, "ab"), mixed + "!");

    // 0 -a:x-> 1, then 130 states writing "0".."9" in turn that transitions from 0 enter at every
    // tenth place, the last leading to a final state; and a loop of three that only write.
    Machine m;
    m.states.resize(134);
    m.states[0].arcs.push_back({'a', 'x', 0.0f, 1});
    for (std::uint32_t k = 1; k <= 130; ++k) {
        m.states[k].arcs = {{0, static_cast<std::uint32_t>('0' + k % 10), 0.0f, k + 1}};
    }
    for (std::uint32_t k = 1; k <= 130; k += 10) m.states[0].arcs.push_back({'b', 'y', static_cast<float>(k), k});
    m.states[131].final = 0.0f;
    m.states[131].arcs = {{'c', 'z', 0.0f, 132}};
    m.states[132].arcs = {{0, 'p', 0.0f, 133}};
    m.states[133].arcs = {{0, 'q', 0.0f, 132}};
    const auto runs = testing::load(m);
    for (const char* text : {"a", "b", "ac"}) {
        EXPECT_EQ(apply_grammar(*runs, text), apply_grammar_by_composition(*runs, text)) << text;
    }
    std::string digits;
    for (std::uint32_t k = 1; k <= 130; ++k) digits += static_cast<char>('0' + k % 10);
    EXPECT_EQ(apply_grammar(*runs, "a"), "x" + digits);
    EXPECT_EQ(apply_grammar(*runs, "b"), "y" + digits);
    EXPECT_EQ(apply_grammar(*runs, "ac"), std::nullopt);
}

// A state that reads every byte (some twice) and a position that holds more pairs waiting on
// transitions that read nothing than the short queue keeps: the search must still give the
// composition's answer for each byte.
TEST(ApplyGrammar, StatesThatReadManyBytesAndPositionsThatHoldManyPairs) {
    constexpr std::uint32_t kFan = 300, kFirstFan = 4, kLast = 3;
    Machine m;
    m.states.resize(kFirstFan + kFan);
    for (std::uint32_t b = 1; b < 256; ++b) {
        m.states[0].arcs.push_back({b, b, 0.0f, 1});
        if (b == 'm') m.states[0].arcs.push_back({b, 'N', -0.75f, 2});
    }
    // 1 fans out to kFan states, each leading on to the next and to the last state at its own cost.
    for (std::uint32_t k = 0; k < kFan; ++k) {
        m.states[1].arcs.push_back({0, 'a' + k % 26, 0.01f * static_cast<float>((k * 37) % kFan), kFirstFan + k});
        auto& fan = m.states[kFirstFan + k].arcs;
        fan.push_back({0, '0' + k % 10, 0.013f * static_cast<float>((k * 61) % kFan), kLast});
        if (k + 1 < kFan) fan.push_back({0, '-', 0.003f, kFirstFan + k + 1});
    }
    m.states[2].arcs = {{0, 'n', 0.5f, 1}};
    m.states[kLast].final = 0.0f;
    const auto g = testing::load(m);
    for (std::uint32_t b = 1; b < 256; ++b) {
        const std::string text(1, static_cast<char>(b));
        const auto found = apply_grammar(*g, text);
        ASSERT_TRUE(found.has_value()) << b;
        EXPECT_EQ(found, apply_grammar_by_composition(*g, text)) << b;
    }
    EXPECT_EQ(apply_grammar(*g, "m")->substr(0, 2), "Nn");
    EXPECT_EQ(apply_grammar(*g, "mm"), std::nullopt);
}

TEST(ApplyGrammar, AZeroByteInTheTextReadsAsNothing) {
    const auto g = testing::load(string_map({{"ab", "xy"}}));
    EXPECT_EQ(apply_grammar(*g, std::string("a\0b", 3)), "xy");
    EXPECT_EQ(apply_grammar(*g, std::string("a\0b", 3)), apply_grammar_by_composition(*g, std::string("a\0b", 3)));
}

// Two equally good ways into one state, one or both through states that only write a byte on
// the way: the composition keeps the way it relaxes first, from the pair whose walk ends later.
TEST(ApplyGrammar, EqualWaysThroughStatesThatOnlyWriteGoWhereTheCompositionGoes) {
    struct Case {
        const char* name;
        std::vector<testing::Arc> start;  // the start's transitions, all reading "a"
        const char* expected;
    };
    // State 1 writes "p" on to 3, state 2 writes "q" on to 3; 3 is final.
    const Case cases[] = {
        {"both ways through one", {{'a', 'x', 0.0f, 1}, {'a', 'y', 0.0f, 2}}, "yq"},
        {"through one, then straight", {{'a', 'x', 0.0f, 1}, {'a', 'y', 0.0f, 4}}, "yq"},
        {"straight, then through one", {{'a', 'y', 0.0f, 4}, {'a', 'x', 0.0f, 1}}, "xp"},
    };
    for (const auto& c : cases) {
        Machine m;
        m.states.resize(5);
        m.states[0].arcs = c.start;
        m.states[1].arcs = {{0, 'p', 0.0f, 3}};
        m.states[2].arcs = {{0, 'q', 0.0f, 3}};
        m.states[4].arcs = {{0, 'q', 0.0f, 3}, {'b', 'b', 0.0f, 3}};  // not one that only writes
        m.states[3].final = 0.0f;
        const auto g = testing::load(m);
        EXPECT_EQ(apply_grammar_by_composition(*g, "a"), c.expected) << c.name;
        EXPECT_EQ(apply_grammar(*g, "a"), c.expected) << c.name;
    }
}

// Small machines full of equal paths: transitions of weight 0 or 1, silent ones forward only,
// parallel ones to one state with the same or another output, states reached many ways, and
// states that only write a byte on the way (reached by one transition or by several). On every
// text of up to six bytes the search must take the path the composition takes.
TEST(ApplyGrammar, EqualPathsOnSmallMachinesGoWhereTheCompositionGoes) {
    std::mt19937 rng(20261229);
    const auto pick = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng); };
    std::vector<std::string> texts{""};
    for (std::size_t k = 0; k < texts.size() && texts[k].size() < 6; ++k) {
        for (const char c : {'a', 'b'}) texts.push_back(texts[k] + c);
    }
    constexpr int kMachines = platform::addressSanitized ? 40 : 300;
    for (int round = 0; round < kMachines; ++round) {
        Machine m;
        const std::uint32_t n = 3 + pick(10);
        m.states.resize(n);
        for (std::uint32_t q = 0; q < n; ++q) {
            auto& state = m.states[q];
            if (q > 0 && q + 1 < n && pick(3) == 0) {
                state.arcs.push_back({0, 'x' + pick(3), 0.0f, q + 1 + pick(n - q - 1)});
                continue;
            }
            // Distinct final weights leave one best final pair more often, so that the ties on
            // the way decide.
            if (pick(3) == 0) state.final = pick(2) == 0 ? 0.0f : 0.25f * static_cast<float>(q);
            for (std::uint32_t k = 0, arcs = pick(5); k < arcs; ++k) {
                const std::uint32_t olabel = 'x' + pick(3);
                const float weight = static_cast<float>(pick(2));
                if (q + 1 < n && pick(3) == 0) {
                    state.arcs.push_back({0, olabel, weight, q + 1 + pick(n - q - 1)});
                } else {
                    state.arcs.push_back({'a' + pick(2), olabel, weight, pick(n)});
                }
            }
            if (!state.arcs.empty() && pick(3) == 0) {
                state.arcs.push_back(state.arcs[pick(static_cast<std::uint32_t>(state.arcs.size()))]);
            }
            std::stable_sort(state.arcs.begin(), state.arcs.end(),
                             [](const auto& x, const auto& y) { return x.ilabel < y.ilabel; });
        }
        const auto g = testing::load(m);
        for (const auto& text : texts) {
            const auto composed = apply_grammar_by_composition(*g, text);
            ASSERT_EQ(apply_grammar(*g, text), composed) << "machine " << round << ", text \"" << text << '"';
            ASSERT_EQ(apply_grammar_as_composed(*g, text), composed) << "machine " << round << ", text \"" << text << '"';
        }
    }
}

// Texts of every class the classifiers know, in every language's script, run together and apart,
// with stray bytes: the search must give what composing with the whole grammar gives, on the
// classifier, on the token texts it writes (the verbaliser's inputs) and on the spoken text (the
// post-processor's).
TEST(ApplyGrammar, EqualsTheBestPathOfTheCompositionOnTheEmbeddedGrammars) {
    static const char* const kPieces[] = {
        "3/5/2024", "2024-01-15", "3:30 pm", "9:05 a.m.", "12:00 PM EST", "$45.50", "\u00A30.05", "US$2.5m", "12",
        "-12,345", "1,000,000", "0", "1st", "22nd", "103rd", "3.14", ".5", "1.5 million", "2.5 K", "5 km", "-2.5 mi",
        "50%", "12 \u00B0C", "Dr.", "St.", "Mr", "the", "meeting", "costs", ",", ".", "!", "?", "(as agreed)",
        "\"quoted\"", "``q``", "-", "/", ":", "caf\u00E9", "\u4F60\u597D", "\u3053\u3093\u306B\u3061\u306F",
        "\u0928\u092E\u0938\u094D\u0924\u0947", "\u00BFQu\u00E9?", "Gr\u00FC\u00DFe", "007", "1/2", "\t", "  ",
    };
    const std::vector<std::vector<const Grammar*>> languages = {
        {&*de::CLASSIFY, &*de::VERBALIZE}, {&*en::CLASSIFY, &*en::VERBALIZE, &*en::POST},
        {&*es::CLASSIFY, &*es::VERBALIZE}, {&*fr::CLASSIFY, &*fr::VERBALIZE},
        {&*hi::CLASSIFY, &*hi::VERBALIZE, &*hi::POST}, {&*ja::CLASSIFY, &*ja::VERBALIZE},
        {&*zh::CLASSIFY, &*zh::VERBALIZE},
    };
    constexpr int kTexts = platform::addressSanitized ? 15 : 120;
    std::mt19937 rng(20261215);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const auto same = [](const Grammar& g, const std::string& text) {
        const auto got = apply_grammar(g, text);
        const auto composed = apply_grammar_by_composition(g, text);
        EXPECT_EQ(got, composed) << text;
        EXPECT_EQ(apply_grammar_as_composed(g, text), composed) << text;
        return got;
    };
    int spoken = 0;
    for (const auto& grammars : languages) {
        for (int t = 0; t < kTexts; ++t) {
            std::string text;
            for (std::size_t k = 0, n = 1 + pick(5); k < n; ++k) {
                if (k > 0 && pick(4) != 0) text += ' ';
                text += kPieces[pick(std::size(kPieces))];
            }
            if (pick(10) == 0) text.insert(pick(text.size() + 1), 1, static_cast<char>(1 + pick(255)));
            const auto tagged = same(*grammars[0], text);
            if (!tagged) continue;
            std::size_t pos = 0;
            const auto scalars = unicode::decode(*tagged);
            const auto fields = parse_fields(std::u32string(scalars.begin(), scalars.end()), pos);
            for (const auto& field : fields) {
                for (const auto& candidate : serialize_fields({field}, 4)) {
                    const auto words = same(*grammars[1], unicode::encode(candidate));
                    if (words && grammars.size() > 2) {
                        same(*grammars[2], *words);
                        ++spoken;
                    }
                }
            }
        }
    }
    EXPECT_GT(spoken, 0);
}

// Texts made of the characters that give equally good parses in each language's grammars (times
// and ratios, addresses, brackets, dates and amounts in Chinese and Japanese, German hours): every
// text of up to three of them, then longer ones at random, and a long run of each shape. The
// search must take the path the composition takes, whichever way it settles the ties.
TEST(ApplyGrammar, TextsOfEquallyGoodParsesInEveryLanguageGoWhereTheCompositionGoes) {
    struct Language {
        std::vector<const Grammar*> grammars;
        std::vector<std::string> pieces;
    };
    const std::vector<std::string> common = {"1", "2", "0", ":", ".", "@", "(", " ", "a", "-", "/"};
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), common.begin(), common.end());
        return more;
    };
    const std::vector<Language> languages = {
        {{&*en::CLASSIFY, &*en::VERBALIZE}, with({"$", ",", "pm"})},
        {{&*de::CLASSIFY, &*de::VERBALIZE}, with({"Std.", "Uhr", ","})},
        {{&*es::CLASSIFY, &*es::VERBALIZE}, with({"h", ","})},
        {{&*fr::CLASSIFY, &*fr::VERBALIZE}, with({"h", ","})},
        {{&*hi::CLASSIFY, &*hi::VERBALIZE}, with({"\u20B9", ","})},
        {{&*ja::CLASSIFY, &*ja::VERBALIZE}, with({"\u5E74", "\u6708", "\u65E5", "\u6642", "\u5206", "\u79D2", "\u5186"})},
        {{&*zh::CLASSIFY, &*zh::VERBALIZE}, with({"\u5E74", "\u6708", "\u65E5", "\u70B9", "\u5206", "\u79D2", "\u5143"})},
    };
    std::mt19937 rng(20261229);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const auto same = [](const Grammar& g, const std::string& text) {
        const auto got = apply_grammar(g, text);
        EXPECT_EQ(got, apply_grammar_as_composed(g, text)) << text;
        return got;
    };
    constexpr int kRandom = platform::addressSanitized ? 20 : 150;
    for (const auto& language : languages) {
        const auto& pieces = language.pieces;
        std::vector<std::string> texts;
        for (const auto& a : pieces) {
            texts.push_back(a);
            for (const auto& b : pieces) {
                texts.push_back(a + b);
                if (!platform::addressSanitized) {
                    for (const auto& c : pieces) texts.push_back(a + b + c);
                }
            }
        }
        for (int t = 0; t < kRandom; ++t) {
            std::string text;
            for (std::size_t k = 0, n = 4 + pick(12); k < n; ++k) text += pieces[pick(pieces.size())];
            texts.push_back(text);
        }
        for (const std::string shape : {"1:", "1:2", "a@b.", "(", "12:05 "}) {
            std::string text;
            while (text.size() < 600) text += shape;
            texts.push_back(text);
        }
        for (const auto& text : texts) {
            const auto tagged = same(*language.grammars[0], text);
            if (!tagged || pick(8) != 0) continue;
            // What the classifier wrote, as the verbaliser reads it.
            std::size_t pos = 0;
            const auto scalars = unicode::decode(*tagged);
            for (const auto& field : parse_fields(std::u32string(scalars.begin(), scalars.end()), pos)) {
                for (const auto& candidate : serialize_fields({field}, 4)) same(*language.grammars[1], unicode::encode(candidate));
            }
        }
    }
}

}  // namespace
}  // namespace lexwright::fst
