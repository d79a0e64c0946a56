// The English front end's text: tokenizing, word normalisation and the whole phonemizer over a
// small lexicon. The neural model is left without files and CI is set, so that every word nothing
// covers is skipped and the rest of the text is still walked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/english/KokoroAneEnglishPhonemizer.h"
#include "platform/testsupport/TempDir.h"

namespace {

const vocalith::KokoroAneEnglishPhonemizer& phonemizer() {
    static const vocalith::KokoroAneEnglishPhonemizer instance = [] {
        static const testsupport::TempDir home("english-fuzz");
        ::setenv("XDG_CACHE_HOME", home.path().c_str(), 1);
        ::setenv("CI", "true", 1);
        vocalith::AppLogger::setMinimumLevel(vocalith::AppLogger::Level::fault);
        return vocalith::KokoroAneEnglishPhonemizer(
            {{"cat", {"k", "ˈæ", "t"}}, {"x-ray", {"ˈɛ", "k", "s", "ɹ", "ˌe", "ɪ"}}, {"'twas", {"t", "w", "ˈʌ", "z"}},
             {"empty", {}}},
            {{"A", {"ˈe", "ɪ"}}, {"I", {"ˈa", "ɪ"}}, {"S", {"ˈɛ", "s"}}, {"U", {"j", "ˈu"}}, {"É", {"ˈe"}}},
            {{"dog", "dˈɔɡ"}, {"bare", ""}}, {",", ".", "!", "-", "'"});
    }();
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto& p = phonemizer();
    vocalith::KokoroAneEnglishPhonemizer::normalizeWordCharacters(text);
    vocalith::KokoroAneEnglishPhonemizer::tokenizeEnglish(text);
    p.phonemizeWord(text, false);
    try {
        p.phonemize(text);
    } catch (const vocalith::KokoroAneError&) {
    }
    return 0;
}
