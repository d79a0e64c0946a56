#pragma once
// Mandarin text to the phoneme string the Mandarin Kokoro model reads: numbers spelled out,
// punctuation folded to ASCII, characters cut into words by the phrase table, the user's lexicon
// and the word segmenter, every character given its pinyin (a polyphone possibly chosen by the
// neural model), erhua and tone sandhi applied per stretch, and every syllable spelled in the
// model's bopomofo alphabet with its tone digit.
//
// A value: copies share the tables and the polyphone model. `phonemize` keeps no state between
// calls, so any number of threads may call it on one value or on copies.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Vocalith/synthesis/g2p/mandarin/MandarinCustomLexicon.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinG2pwModel.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinJiebaHmm.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinPinyinDict.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinPinyinNormalizer.h"

namespace vocalith {

class MandarinG2P {
public:
    // A character whose reading the polyphone model is asked to choose.
    struct PolyphoneTarget {
        std::int64_t segmentIdx = 0;  // its one-character pinyin segment
        std::int64_t charPos = 0;     // its index in the characters handed to the model
        bool operator==(const PolyphoneTarget&) const = default;
    };

    // The pieces one call cuts its text into.
    struct Pinyin {  // a dictionary phrase, or one character with its default reading
        std::vector<std::string> readings;  // tone-marked, one per character
        std::string word;
        bool operator==(const Pinyin&) const = default;
    };
    struct Syllables {  // the pinyin tokens of a custom-lexicon entry
        std::vector<MandarinPinyinNormalizer::Syllable> syllables;
        bool operator==(const Syllables&) const = default;
    };
    struct Punctuation {  // one character the model reads as it is
        std::string character;
        bool operator==(const Punctuation&) const = default;
    };
    struct Literal {  // text passed through unchanged
        std::string text;
        bool operator==(const Literal&) const = default;
    };
    struct BopomofoOverride {  // the polyphone model's reading of one character, ready for the model
        std::string symbols;
        bool operator==(const BopomofoOverride&) const = default;
    };
    using Segment = std::variant<Pinyin, Syllables, Punctuation, Literal, BopomofoOverride>;

    struct Segments {
        std::vector<Segment> segments;
        std::vector<PolyphoneTarget> targets;
    };

    // Without a segmenter every character not in a phrase is a word of its own; without a
    // polyphone model every polyphone keeps its first reading.
    MandarinG2P(MandarinPinyinDict dict, std::optional<MandarinJiebaHmm> jiebaHmm,
                std::shared_ptr<MandarinG2pwModel> g2pw);
    MandarinG2P(MandarinPinyinDict dict, MandarinCustomLexicon customLexicon);

    const MandarinPinyinDict& dict() const noexcept { return dict_; }
    const MandarinJiebaHmm* jiebaHmm() const noexcept { return jiebaHmm_.get(); }
    const std::shared_ptr<MandarinG2pwModel>& g2pw() const noexcept { return g2pw_; }
    const MandarinCustomLexicon& customLexicon() const noexcept { return customLexicon_; }
    // Applies from the next call of `phonemize`.
    void setCustomLexicon(MandarinCustomLexicon lexicon) { customLexicon_ = std::move(lexicon); }

    // The phoneme string of `text`. Throws KokoroAneError::inputProcessingFailed when nothing is
    // left after normalisation ("(empty input)") or nothing comes out. A failing polyphone model
    // is logged and its characters keep their first readings.
    std::string phonemize(std::string_view text) const;

    // The steps of `phonemize`, in order after the number reader.
    static std::string normalizePunctuation(std::string_view text);
    Segments buildSegments(const std::vector<std::string>& chars) const;
    static std::string assemble(const std::vector<Segment>& segments);

    // A polyphone label of the model's catalogue (standard bopomofo, "ㄓㄨㄥˋ") in the spelling
    // of every other syllable ("ㄓ中4"): read back to toneless pinyin and spelled by the bopomofo
    // encoder with its tone digit. A label that does not read back keeps its own letters with the
    // tone as a digit.
    static std::string overrideSymbols(std::string_view label);

    // Whether `text` holds at least one Chinese ideograph.
    static bool looksLikeHanzi(std::string_view text);
    static bool containsHanziScalar(std::string_view text);

private:
    struct PhraseIndex;

    MandarinPinyinDict dict_;
    std::shared_ptr<const MandarinJiebaHmm> jiebaHmm_;
    std::shared_ptr<MandarinG2pwModel> g2pw_;
    MandarinCustomLexicon customLexicon_;
    std::shared_ptr<const PhraseIndex> phrases_;
};

}  // namespace vocalith
