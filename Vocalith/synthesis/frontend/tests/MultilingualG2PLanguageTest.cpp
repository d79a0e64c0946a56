// The multilingual grapheme-to-phoneme model's languages: their codes and tags, creation from a
// raw value and the language of a Kokoro voice; the model's error texts.

#include <gtest/gtest.h>

#include "Vocalith/synthesis/frontend/MultilingualG2PModel.h"

using namespace vocalith;
using L = MultilingualG2PLanguage;

TEST(MultilingualG2PLanguage, CodesAndPrefixesInDeclarationOrder) {
    const std::vector<std::pair<L, std::string>> expected{
        {L::americanEnglish, "<eng-us>: "}, {L::britishEnglish, "<eng-uk>: "}, {L::spanish, "<spa>: "},
        {L::french, "<fra>: "},             {L::hindi, "<hin>: "},             {L::italian, "<ita>: "},
        {L::japanese, "<jpn>: "},           {L::brazilianPortuguese, "<por-bz>: "}, {L::mandarinChinese, "<cmn>: "},
    };
    const auto all = L::allCases();
    ASSERT_EQ(all.size(), expected.size());
    // The order of the table is part of the check, because the cases are compared index by index.
    // A prefix is the code in angle brackets followed by a colon and a blank, so "fra" gives
    // "<fra>: ".
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(all[i], expected[i].first);
        EXPECT_EQ(all[i].prefix(), expected[i].second);
        EXPECT_EQ("<" + std::string(all[i].charsiuCode()) + ">: ", all[i].prefix());
        EXPECT_EQ(L::fromRawValue(all[i].rawValue()), all[i]);
    }
    // A raw value has to match exactly, including case, length and blanks. "eng" names no
    // language, although two codes begin with it.
    for (const char* other : {"fr", "FRA", "Fra", "fra ", "", "eng"}) EXPECT_EQ(L::fromRawValue(other), std::nullopt) << other;
}

TEST(MultilingualG2PLanguage, FromKokoroVoiceByTheFirstTwoCharacters) {
    // Both characters count, and so does their case: "af" and "am" give the same language, while
    // "kf" and "Ff" give none. Two characters are enough without a name after them. The accented
    // literal is split in two because a hex escape takes every hex digit that follows, so an "f"
    // right after \x81 would become part of it.
    const std::vector<std::pair<std::string, std::optional<L>>> cases{
        {"ff_siwis", L::french},   {"jf_alpha", L::japanese},        {"ef_dora", L::spanish},
        {"af_heart", L::americanEnglish}, {"af", L::americanEnglish}, {"am_adam", L::americanEnglish},
        {"bm_george", L::britishEnglish}, {"hf_alpha", L::hindi},     {"im_nicola", L::italian},
        {"pm_alex", L::brazilianPortuguese}, {"zf_xiaobei", L::mandarinChinese},
        {"f", std::nullopt},       {"", std::nullopt},              {"xx_voice", std::nullopt},
        {"Ff_siwis", std::nullopt}, {"kf_x", std::nullopt},
        {"f\xCC\x81" "f_x", std::nullopt},  // "f" + accent is one character: the first two are "f́f"
    };
    for (const auto& [voice, expected] : cases) EXPECT_EQ(L::fromKokoroVoice(voice), expected) << voice;
}

TEST(MultilingualG2PError, Descriptions) {
    // The texts contain the word "multilingual", which tells these errors from those of the
    // English model.
    EXPECT_EQ(MultilingualG2PError::modelLoadFailed("x").errorDescription(),
              "Failed to load multilingual G2P CoreML model: x");
    EXPECT_EQ(MultilingualG2PError::encoderPredictionFailed().errorDescription(),
              "Multilingual G2P encoder prediction failed.");
    EXPECT_EQ(MultilingualG2PError::decoderPredictionFailed().errorDescription(),
              "Multilingual G2P decoder prediction failed.");
}
