#pragma once
// Synthetic "speech" for the rescorer's passes: a letter-level CTC tokenizer, and scenes in which
// the audio (CTC frames) says one thing while the transcript heard another, with word timings,
// token timings and frames that line up.

#include <cmath>
#include <string>
#include <vector>

#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"
#include "Vocalith/testkit/recognition/ctc/CtcStandIns.h"
#include "Vocalith/testkit/recognition/ctc/LetterTokenizer.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::testing {

using LetterTokenizer = testkit::LetterTokenizer;

// One stretch of audio: the words the transcript heard there and what was actually said
// (empty: what was heard).
struct Segment {
    std::vector<std::string> heard;
    std::string spoken;
};

struct Scene {
    std::string transcript;
    std::vector<VocabularyRescorer::WordTiming> words;
    std::vector<TokenTiming> tokens;
    CtcLogProbs logProbs;
};

inline constexpr double sceneFrame = 0.04;

struct SceneFixture {
    SceneFixture() {
        ::testsupport::writeFile(dir / "tokenizer.json",
                                 testkit::bpeTokenizerJson(LetterTokenizer::pieces(), LetterTokenizer::merges()));
        tokenizer = CtcTokenizer::load(dir.path());
    }

    std::vector<int> ids(const std::string& text) const { return tokenizer->encode(lowercasedText(text)); }

    CustomVocabularyTerm term(const std::string& text, std::optional<std::vector<std::string>> aliases = std::nullopt,
                              std::optional<float> minSimilarity = std::nullopt) const {
        return CustomVocabularyTerm(text, std::nullopt, std::move(aliases), std::nullopt, ids(text), minSimilarity);
    }

    VocabularyRescorer rescorer(std::vector<CustomVocabularyTerm> terms, bool spotterRescue = false) const {
        CustomVocabularyContext vocabulary;
        vocabulary.terms = std::move(terms);
        VocabularyRescorer::Config config;
        config.spotterRescueEnabled = spotterRescue;
        return VocabularyRescorer::create(CtcKeywordSpotter(CtcModels{}, LetterTokenizer::blank), vocabulary, config,
                                          dir.path());
    }

    // Each token of what was said dominates one frame, with a blank frame before and after.
    Scene scene(const std::vector<Segment>& segments, double frameDuration = sceneFrame) const {
        Scene s;
        const auto frame = [&](int token) {
            std::vector<float> row(LetterTokenizer::width, std::log(0.1f / (LetterTokenizer::width - 1)));
            row[static_cast<std::size_t>(token)] = std::log(0.9f);
            s.logProbs.push_back(std::move(row));
        };
        for (const auto& segment : segments) {
            std::string said = segment.spoken;
            if (said.empty())
                for (const auto& w : segment.heard) said += (said.empty() ? "" : " ") + w;
            const auto start = static_cast<int>(s.logProbs.size());
            frame(LetterTokenizer::blank);
            for (const int id : ids(said)) {
                frame(id);
                frame(LetterTokenizer::blank);
            }
            const auto length = static_cast<int>(s.logProbs.size()) - start;
            const auto count = static_cast<int>(segment.heard.size());
            for (int k = 0; k < count; ++k) {
                const double from = (start + k * length / count) * frameDuration;
                const double to = (start + (k + 1) * length / count) * frameDuration;
                const auto& word = segment.heard[static_cast<std::size_t>(k)];
                const int index = static_cast<int>(s.tokens.size());
                s.words.push_back({word, from, to, IndexRange{index, index + 1}});
                s.tokens.push_back({" " + word, 0, from, to, 1.0f});
                s.transcript += (s.transcript.empty() ? "" : " ") + word;
            }
        }
        return s;
    }

    ::testsupport::TempDir dir{"passes"};
    std::shared_ptr<const CtcTokenizer> tokenizer;
};

}  // namespace vocalith::testing
