/*
 * Derives frame counts, minimum lengths and punctuation token ids from the recognizer's constants.
 */
#include "Vocalith/ml/ASRConstants.h"

#include <cmath>

namespace vocalith::ASRConstants {

const std::set<std::string>& sentenceFinalPunctuation() {
    static const std::set<std::string> marks = {".", "?", "!", "\u3002", "\uFF1F", "\uFF01"};
    return marks;
}

// Rounds up so a partial frame counts: 1280 samples give 1, 1281 give 2, 0 gives 0.
int calculateEncoderFrames(std::int64_t samples) {
    return static_cast<int>(std::ceil(static_cast<double>(samples) / static_cast<double>(samplesPerEncoderFrame)));
}

int minimumRequiredSamples(int sampleRate) {
    return static_cast<int>(static_cast<double>(sampleRate) * minimumAudioDurationSeconds);
}

std::set<int> punctuationTokenIds(const std::unordered_map<int, std::string>& vocabulary) {
    std::set<int> ids;
    for (const auto& [id, text] : vocabulary) {
        std::string_view rest = text;
        if (rest.starts_with(sentencePieceWordBoundary))
            rest.remove_prefix(sentencePieceWordBoundary.size());
        else if (rest.starts_with(' '))
            rest.remove_prefix(1);
        if (sentenceFinalPunctuation().contains(std::string(rest))) ids.insert(id);
    }
    return ids;
}

}  // namespace vocalith::ASRConstants
