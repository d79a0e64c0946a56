/*
 * Gives the readings snapshot its named normaliser functions for one corpus, chosen by file name
 * alone; other names get an empty list.
 */
#include "Vocalith/synthesis/luxtts/readings/EnglishFrontEndReadings.h"

#include "Vocalith/synthesis/frontend/EnglishTextNormalizer.h"
#include "Vocalith/synthesis/luxtts/LuxTtsEnglishNormalizer.h"

namespace vocalith::readings {

std::vector<lexwright::readings::EntryPoint> englishFrontEndEntryPoints(const std::filesystem::path& corpus) {
    if (corpus.filename() != "en.txt") return {};
    return {
        {"EnglishTextNormalizer", [](const std::string& text) { return EnglishTextNormalizer::normalize(text); }},
        {"LuxTtsEnglishNormalizer",
         [](const std::string& text) {
             // Expansion needs the digits: "1 ft" becomes "1 foot" before the 1 is spelled out.
             return LuxTtsEnglishNormalizer::normalize(LuxTtsEnglishNormalizer::expandAbbreviations(text));
         }},
    };
}

}  // namespace vocalith::readings
