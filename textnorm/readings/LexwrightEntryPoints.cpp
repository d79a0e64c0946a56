/*
 * Picks the library calls that read a corpus file from its name, and wraps each as a function from
 * text to an optional string. A name that does not fit gives an empty list, which the snapshot
 * tool turns into an error.
 */
#include "textnorm/readings/LexwrightEntryPoints.h"

#include "textnorm/core/lexwright.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace lexwright::readings {
namespace {

// Takes over the string p points to: it is copied before it is freed, and null becomes nothing.
std::optional<std::string> taken(char* p) {
    if (p == nullptr) return std::nullopt;
    std::string s(p);
    lexw_free_string(p);
    return s;
}

EntryPoint withLanguage(std::string name, char* (*entry)(const char*, const char*), std::string language) {
    // The lambda holds its own copy of the language because it outlives this call.
    return {std::move(name), [entry, language](const std::string& text) { return taken(entry(text.c_str(), language.c_str())); }};
}

}  // namespace

std::vector<EntryPoint> lexwrightEntryPoints(const std::filesystem::path& corpus) {
    static constexpr std::array<std::string_view, 7> kLanguages{"en", "de", "es", "fr", "hi", "ja", "zh"};
    const std::string name = corpus.stem().string();
    // The first dash splits the name: "de-written" gives "de" and "written", while
    // "en-spoken-extra" gives the direction "spoken-extra" and matches nothing.
    const auto dash = name.find('-');
    if (dash == std::string::npos) return {};
    const std::string language = name.substr(0, dash);
    const std::string_view direction = std::string_view(name).substr(dash + 1);
    if (std::find(kLanguages.begin(), kLanguages.end(), language) == kLanguages.end()) return {};
    if (direction == "written")
        return {withLanguage("lexw_tn_fst", lexw_tn_fst, language),
                withLanguage("lexw_tn_normalize_sentence_lang", lexw_tn_normalize_sentence_lang, language)};
    if (direction != "spoken") return {};
    std::vector<EntryPoint> entryPoints{withLanguage("lexw_normalize_sentence_lang", lexw_normalize_sentence_lang, language)};
    if (language == "en")
        entryPoints.push_back({"lexw_normalize", [](const std::string& text) { return taken(lexw_normalize(text.c_str())); }});
    return entryPoints;
}

}  // namespace lexwright::readings
