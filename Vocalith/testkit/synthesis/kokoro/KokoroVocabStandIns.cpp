#include "Vocalith/testkit/synthesis/kokoro/KokoroVocabStandIns.h"

#include <array>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/Utf8Scalars.h"

namespace vocalith::test {

namespace {

// Marks every variant shares: the space between words, stress, length, and "T" and "t".
constexpr std::string_view common = " ˈˌːTt";

// English: the CMU-derived lexicon's alphabet (ARPAbet mapped one scalar per token), the possessive
// "ᵻz", and the punctuation the English manager allows.
constexpr std::string_view english =
    "ɑæʌəɔaʊɪɛɜɹeiou"             // vowels and the letters of the diphthongs
    "bʧdðfɡhʤklmnŋpsʃtθvwjzʒ"     // consonants, "ɡ" U+0261
    "ᵻ"
    ";:,.!?—…\"()“”'";

// Spanish: the letters the rules pass through as phones, the rules' segments, the diphthongs'
// capitals, the allophones, the "ʃ" of lexicon entries that write "ch" as "tʃ", and the pause and
// opening marks.
constexpr std::string_view spanish =
    "abcdefghijklmnopqrstuvwxyz"
    "ɛɪʊIAWO"
    "ʝʧθxɡŋʎɾɲβðɣʃ"
    ",.!?;:—…()«»\"“”¿¡";

// French: vowel and consonant classes, the nasal tilde (U+0303), "ɥ" of lexicon entries, and the
// punctuation that closes a stress group.
constexpr std::string_view french =
    "aeiouyøœɛɔɑəɜ\u0303"
    "bdfɡklmnpstvzʃʒʁjwɲŋɥ"
    ",.!?;:—…()«»\"“”";

// Japanese: the kana table's output, the moraic nasal, the glottal stop of small "っ", and the
// symbols the table writes for Japanese punctuation.
constexpr std::string_view japanese =
    "aiɯeo"
    "kɡʲsʣɕʥzɨtdʨʦnɲhbpçɸmjɾβvᵝɴʔŋ"
    ".,?!“”:;()[]—…«»";

// Mandarin: the 21 initials and the simple finals in bopomofo, the characters of the compound
// finals, the tone digits 1 to 5, and the punctuation the pipeline passes through.
constexpr std::string_view mandarin =
    "ㄅㄆㄇㄈㄉㄊㄋㄌㄍㄎㄏㄐㄑㄒㄓㄔㄕㄖㄗㄘㄙ"
    "ㄚㄛㄜㄝㄞㄟㄠㄡㄢㄣㄤㄥㄦㄧㄨㄩㄭ"
    "十月压言阳要阴应用又中穵外万王为文瓮我元云"
    "12345"
    ";:,.!?/—…\"()“”";

std::string_view variantSymbols(KokoroAneVariant variant) {
    switch (variant) {
        case KokoroAneVariant::english: return english;
        case KokoroAneVariant::spanish: return spanish;
        case KokoroAneVariant::french: return french;
        case KokoroAneVariant::japanese: return japanese;
        case KokoroAneVariant::mandarin: return mandarin;
    }
    return english;
}

std::vector<std::string> scalarsOnce(std::string_view text) {
    if (!allScalars(text, [](UChar32) { return true; }))
        throw std::logic_error("stand-in vocabulary symbols are not UTF-8");
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const char32_t c : decodeScalars(text)) {
        std::string symbol;
        appendUtf8(symbol, c);
        if (seen.insert(symbol).second) out.push_back(std::move(symbol));
    }
    return out;
}

}  // namespace

const std::vector<std::string>& kokoroStandInSymbols(KokoroAneVariant variant) {
    static const auto tables = [] {
        std::array<std::vector<std::string>, 5> out;
        for (KokoroAneVariant v : KokoroAneVariant::allCases()) {
            auto& symbols = out[static_cast<std::size_t>(static_cast<cases::KokoroAneVariant>(v))];
            symbols = scalarsOnce(std::string(variantSymbols(v)) + std::string(common));
            if (symbols.size() > static_cast<std::size_t>(kokoroStandInMaxId))
                throw std::logic_error("stand-in vocabulary of " + std::string(v.rawValue()) + " exceeds 177 ids");
        }
        return out;
    }();
    return tables[static_cast<std::size_t>(static_cast<cases::KokoroAneVariant>(variant))];
}

std::string kokoroStandInVocabJson(KokoroAneVariant variant) {
    nlohmann::json document = nlohmann::json::object();
    const auto& symbols = kokoroStandInSymbols(variant);
    for (std::size_t i = 0; i < symbols.size(); ++i) document[symbols[i]] = static_cast<std::int32_t>(i + 1);
    return document.dump(1);
}

std::filesystem::path writeKokoroStandInVocab(const std::filesystem::path& folder, KokoroAneVariant variant) {
    std::filesystem::create_directories(folder);
    const auto path = folder / "vocab.json";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kokoroStandInVocabJson(variant);
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

}  // namespace vocalith::test
