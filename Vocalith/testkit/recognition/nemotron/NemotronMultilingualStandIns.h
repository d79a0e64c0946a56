#pragma once
// Scripted stand-ins of the multilingual Nemotron family at the real tensor shapes, for timing the
// recognizer (the TorchScript family of make_nemotron_standins.py follows the same rule on small
// shapes, for the whole road):
//
//   encoder                  "mel" [1, 128, N], "mel_length", "cache_len", "prompt_id",
//                            "cache_channel" [1, 24, 56, 1024], "cache_time" [1, 24, 1024, 8]
//                            -> "encoded" [1, 1024, T], "encoder_proj" [1, T, 640], the caches' "_out"
//   decoder_joint            "token", "token_length", "h_in"/"c_in" [2, 1, 640], "encoder" [1, 1024, 1]
//                            -> "logits" [1, 1, 1, 13088], "h_out", "c_out"
//   decoder_joint_argmax     the same -> "token_id" [1], "h_out", "c_out"
//   decoder_joint_noencproj  "encoder_proj" [1, 1, 640] for "encoder" -> as decoder_joint
//   decoder, joint           the bare pair ("decoder_out" [1, 640, 1]; "encoder", "decoder" -> "logits")
//   joint_noencproj_batched  "encoder_proj" [1, K, 640], "decoder" -> "logits" [1, K, 1, 13088]
//
// Element 0 of frame t is the token whose tone is loudest in it (see nemotronToneCode), always 0
// (silence) at zero cost, when the encoder also skips copying its caches. Every decoder
// side emits the frame's token unless it is silence or the token fed, else the blank 13087. Each
// encoder call and each decoder-side call can be given a cost: a busy wait on its thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ml {
class ScriptedCall;
}

namespace vocalith::testkit {

inline constexpr std::int64_t nemotronMultilingualBlank = 13087;

struct NemotronMultilingualStandIns {
    std::string prefix = "nemotron-multilingual";
    bool zeroCost = false;
    // Runs at every call of a decode model (not the encoder's), with the model's name
    // ("decoder_joint", "joint", ...), on the predicting thread, before the model's own work.
    std::function<void(std::string_view model)> onDecodeCall;
    // Runs at every encoder call with its inputs, on the predicting thread, before the encoder's
    // own work.
    std::function<void(const platform::ml::ScriptedCall& call)> onEncoderCall;
    std::chrono::microseconds encoderCost{0}, stepCost{0};  // per encoder / decoder-side call
    std::int64_t batchedK = 8;

    // Registers "<prefix>-encoder" and one script per decode model.
    void registerAll() const;
    // A model folder of the chunk length (560 or 1120 ms): "metadata.json", "tokenizer.json" (tokens
    // 1 ... 30 are "w1" ... "w30"), the encoder and the named decode models.
    void writeFolder(const std::filesystem::path& folder, std::int64_t chunkMs,
                     const std::vector<std::string>& decodeModels) const;
};

}  // namespace vocalith::testkit
