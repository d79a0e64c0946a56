#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinBopomofoMap.h"

namespace vocalith {
namespace bopomofo_map_test {
namespace {

namespace B = MandarinBopomofoMap;

struct Case {
    const char* syllable;
    int tone;
    bool erhua;
    std::optional<std::string> expected;
};

TEST(MandarinBopomofoMap, EncodesSyllables) {
    const Case cases[] = {
        {"zhong", 1, false, "ㄓ中1"},
        {"ni", 3, false, "ㄋㄧ3"},
        {"hao", 3, false, "ㄏㄠ3"},
        // Apical vowels after the sibilants and retroflexes; a plain i elsewhere.
        {"shi", 4, false, "ㄕ十4"},
        {"zi", 4, false, "ㄗㄭ4"},
        {"ri", 4, false, "ㄖ十4"},
        {"ci", 2, false, "ㄘㄭ2"},
        {"ji", 1, false, "ㄐㄧ1"},
        // Syllables without an initial.
        {"yi", 1, false, "ㄧ1"},
        {"wo", 3, false, "我3"},
        {"yuan", 2, false, "元2"},
        {"er", 2, false, "ㄦ2"},
        {"a", 1, false, "ㄚ1"},
        // A written u after j, q and x is ü.
        {"ju", 4, false, "ㄐㄩ4"},
        {"que", 4, false, "ㄑ月4"},
        {"jun", 1, false, "ㄐ云1"},
        {"xuan", 1, false, "ㄒ元1"},
        {"lve", 4, false, "ㄌ月4"},
        // Abbreviated finals after an initial.
        {"gui", 4, false, "ㄍ为4"},
        {"dun", 4, false, "ㄉ文4"},
        {"liu", 2, false, "ㄌ又2"},
        // Erhua comes after the final, before the tone.
        {"hua", 1, true, "ㄏ穵ㄦ1"},
        {"na", 3, true, "ㄋㄚㄦ3"},
        // An initial with an empty final.
        {"m", 2, false, "ㄇ2"},
        // A tone outside 1 to 5 writes no digit.
        {"ma", 0, false, "ㄇㄚ"},
        {"ma", 6, false, "ㄇㄚ"},
        {"ma", -1, false, "ㄇㄚ"},
        // Finals without a symbol.
        {"ng", 2, false, std::nullopt},
        {"yo", 1, false, std::nullopt},
        {"lue", 4, false, std::nullopt},
        {"xyz", 1, false, std::nullopt},
        {"", 1, false, std::nullopt},
        {"", 1, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.syllable) + " " + std::to_string(c.tone));
        EXPECT_EQ(B::encode(c.syllable, c.tone, c.erhua), c.expected);
    }
}

TEST(MandarinBopomofoMap, AllowedPunctuation) {
    const auto& set = B::allowedPunctuation();
    EXPECT_EQ(set.size(), 15u);
    for (const auto& p : {";", ":", ",", ".", "!", "?", "/", "—", "…", "\"", "(", ")", "“", "”", " "})
        EXPECT_TRUE(set.contains(p)) << p;
    for (const auto& member : set) EXPECT_EQ(decodeScalars(member).size(), 1u) << member;
    EXPECT_FALSE(set.contains("\t"));
    EXPECT_FALSE(set.contains("，"));
}

}  // namespace
}  // namespace bopomofo_map_test
}  // namespace vocalith
