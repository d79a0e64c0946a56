#pragma once
// Scripted twins of the Mandarin polyphone model ("g2pw.mlmodelc"). The answering twins score
// `labelCount` labels: every score 0 but the one of label (token id at "target_position") modulo
// `labelCount`, which is 1, so a test knows each answer. The TorchScript stand-in written by
// make_g2pw_standins.py answers by the same rule.

#include <cstdint>
#include <filesystem>

namespace vocalith::test {

enum class G2pwTwin {
    answersFloat32,  // "logits" [1, labelCount] as float32
    answersFloat64,
    answersFloat16,
    fails,         // every prediction throws
    lacksLogits,   // "logits" is missing
};

// The compiled folder of `twin` at `folder` (a "g2pw.mlmodelc"). Registers the scripts on first use.
void writeG2pwTwin(const std::filesystem::path& folder, G2pwTwin twin, std::int64_t labelCount);

// The label the answering twins and the stand-in score highest for a target of token `tokenId`.
inline std::int64_t g2pwAnswer(std::int64_t tokenId, std::int64_t labelCount) { return tokenId % labelCount; }

}  // namespace vocalith::test
