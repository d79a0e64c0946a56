#pragma once
// What every decode loop of the multilingual recognizer does with an accepted (non-blank) token:
// the chunk's and the stream's token lists, the vocabulary bias's tail, the token's time stamp,
// the decoder state fed to the next step, and the stream's first language tag.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Vocalith/recognition/asr/ASRResult.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualTokenizer.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronVocabularyBias.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

// Seconds of audio per encoder frame.
inline constexpr double nemotronFrameDuration = 0.08;

// The stream's record of emitted tokens.
struct NemotronStreamTokens {
    std::vector<std::int64_t> accumulatedTokenIds;
    std::vector<TokenTiming> accumulatedTokenTimings;  // language tags get none
    std::optional<std::string> firstDetectedLanguage;
    std::int64_t absoluteFrameBase = 0;  // the stream index of the current chunk's first encoder frame
};

// The input of the next decoder step; a blank step leaves it as it is.
struct NemotronDecoderState {
    std::int32_t lastToken = 0;
    std::shared_ptr<platform::ml::MLMultiArray> h, c;
};

struct NemotronTokenContext {
    const NemotronMultilingualTokenizer& tokenizer;
    const std::set<std::int64_t>& langTagTokenIds;
    NemotronVocabularyBias* bias = nullptr;
};

// The bias sees the token; a token that is not a language tag gets the time of its frame
// (frame f of the chunk spans (base + f) x 0.08 s for 0.08 s) and its raw piece (empty without one).
void recordEmittedToken(NemotronStreamTokens& stream, std::int64_t tokenId, std::int64_t frame,
                        const NemotronTokenContext& context);

// "<code>" for a tag piece the tokenizer decodes as a language, else the decoded text, else none.
std::optional<std::string> languageTagText(std::int64_t tokenId, const NemotronMultilingualTokenizer& tokenizer);

// Every step of accepting token `tokenId` at `frame` of the chunk, in order: the chunk's list, the
// stream's list, the record, the decoder state (h and c from the step that produced the token),
// and the stream's first language when the token is a tag.
void acceptEmittedToken(NemotronStreamTokens& stream, std::vector<std::int64_t>& chunkTokens,
                        NemotronDecoderState& state, std::int64_t tokenId, std::int64_t frame,
                        std::shared_ptr<platform::ml::MLMultiArray> hOut,
                        std::shared_ptr<platform::ml::MLMultiArray> cOut, const NemotronTokenContext& context);

}  // namespace vocalith
