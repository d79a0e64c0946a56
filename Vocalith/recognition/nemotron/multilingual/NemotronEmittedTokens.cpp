/*
 * Books one accepted token. acceptEmittedToken appends the id to both lists, lets
 * recordEmittedToken inform the bias and add the timing, then hands the step's outputs to the
 * decoder state and looks for the stream's first language. The shared stream and state are changed
 * in place without locking.
 */
#include "Vocalith/recognition/nemotron/multilingual/NemotronEmittedTokens.h"

#include <utility>

namespace vocalith {

void recordEmittedToken(NemotronStreamTokens& stream, std::int64_t tokenId, std::int64_t frame,
                        const NemotronTokenContext& context) {
    // Comes before the tag check, so the bias observes language tags as well.
    if (context.bias) context.bias->observe(tokenId);
    if (context.langTagTokenIds.contains(tokenId)) return;
    // With a base of 100, frame 5 starts at 105 x 0.08 = 8.4 s and ends at 8.48 s.
    const double start = static_cast<double>(stream.absoluteFrameBase + frame) * nemotronFrameDuration;
    stream.accumulatedTokenTimings.push_back(
        {context.tokenizer.rawToken(tokenId).value_or(""), tokenId, start, start + nemotronFrameDuration, 1.0f});
}

std::optional<std::string> languageTagText(std::int64_t tokenId, const NemotronMultilingualTokenizer& tokenizer) {
    const std::int64_t ids[] = {tokenId};
    auto decoded = tokenizer.decode(ids);
    // The decoder strips the angle brackets from a tag, so they are put back: "de-DE" becomes
    // "<de-DE>".
    if (decoded.detectedLanguage) return "<" + *decoded.detectedLanguage + ">";
    if (!decoded.text.empty()) return std::move(decoded.text);
    return std::nullopt;
}

void acceptEmittedToken(NemotronStreamTokens& stream, std::vector<std::int64_t>& chunkTokens,
                        NemotronDecoderState& state, std::int64_t tokenId, std::int64_t frame,
                        std::shared_ptr<platform::ml::MLMultiArray> hOut,
                        std::shared_ptr<platform::ml::MLMultiArray> cOut, const NemotronTokenContext& context) {
    chunkTokens.push_back(tokenId);
    stream.accumulatedTokenIds.push_back(tokenId);
    recordEmittedToken(stream, tokenId, frame, context);
    state.lastToken = static_cast<std::int32_t>(tokenId);
    // The references are moved and no tensor is copied; lastToken, h and c must stay from the same
    // step.
    state.h = std::move(hOut);
    state.c = std::move(cOut);
    // A tag that yields no text leaves the language unset, so a later tag can still fill it.
    if (!context.langTagTokenIds.contains(tokenId) || stream.firstDetectedLanguage) return;
    if (const auto text = languageTagText(tokenId, context.tokenizer))
        stream.firstDetectedLanguage = NemotronMultilingualTokenizer::languageTag(*text);
}

}  // namespace vocalith
