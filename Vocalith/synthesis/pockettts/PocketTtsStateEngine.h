#pragma once
// The key-value cache of the state placement: it lives in one model state shared by the two
// functions of the multifunction model, as 2 × L float16 buffers "k_cache<i>" and "v_cache<i>" of
// 512 × 1024 elements. The engine conditions it in blocks, steps it, and saves and restores it as
// half-precision snapshots so that one voice conditioning serves every chunk. Calls are serialised.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Vocalith/synthesis/pockettts/PocketTtsConstantsBundle.h"
#include "Vocalith/synthesis/pockettts/PocketTtsModelStore.h"
#include "platform/core/Error.h"

namespace platform::ml {
class MLMultiArray;
class MLState;
}  // namespace platform::ml

namespace vocalith {

class PocketTtsStateEngine {
public:
    struct Fp16Snapshot {
        std::vector<std::vector<std::uint16_t>> kBuffers;
        std::vector<std::vector<std::uint16_t>> vBuffers;
        float position = 0;
        bool operator==(const Fp16Snapshot&) const = default;
    };

    class StateError : public platform::ErrorKind<StateError> {
    public:
        enum class Case { stateBufferMismatch, unsupportedStateLayout, missingOutput };
        static constexpr const char* domainName = "Vocalith.PocketTtsStateEngine.StateError";

        static StateError stateBufferMismatch(std::string name, std::int64_t expected, std::int64_t actual) {
            return {Case::stateBufferMismatch, std::move(name), expected, actual};
        }
        static StateError unsupportedStateLayout(std::string name) { return {Case::unsupportedStateLayout, std::move(name), 0, 0}; }
        static StateError missingOutput(std::string name) { return {Case::missingOutput, std::move(name), 0, 0}; }

        Case errorCase() const noexcept { return case_; }
        const std::string& name() const noexcept { return name_; }
        std::int64_t expected() const noexcept { return expected_; }
        std::int64_t actual() const noexcept { return actual_; }

    private:
        StateError(Case c, std::string name, std::int64_t expected, std::int64_t actual)
            : ErrorKind(domainName, static_cast<std::int64_t>(c), name), case_(c), name_(std::move(name)),
              expected_(expected), actual_(actual) {}
        Case case_;
        std::string name_;
        std::int64_t expected_, actual_;
    };

    static constexpr std::int64_t bufferElements = 512 * 1024;

    PocketTtsStateEngine(PocketTtsStateModels models, std::int64_t layers);

    float position() const;
    std::int64_t layers() const noexcept { return layers_; }

    void reset();
    void restore(const Fp16Snapshot& snapshot);
    Fp16Snapshot snapshot() const;
    // `count` rows of 1024 floats in blocks of up to 256; rows past the end of `embeddings` are 0.
    void prefill(std::span<const float> embeddings, std::int64_t count);
    // The end-of-speech value and the 32-value latent; both inputs must hold 32 values.
    std::pair<float, std::vector<float>> generate(std::span<const float> sequence, std::span<const float> latentInit);

    // A voice's cache snapshot as engine buffers, without running a model. Throws
    // PocketTTSError::processingFailed.
    static Fp16Snapshot makeFp16Snapshot(const PocketTtsVoiceCacheSnapshot& voice, std::int64_t cacheSeqLen,
                                         std::int64_t modelLayers);

    // The first `count` values of output `name`, element by element with conversion; a shorter
    // output is missingOutput(name).
    static std::vector<float> readFloats(const platform::ml::MLMultiArray& array, std::int64_t count,
                                         const std::string& name);
    // One state buffer from or into row-major half bits, through its strides of any rank.
    static void writeStateArray(platform::ml::MLMultiArray& buffer, const std::string& name,
                                std::span<const std::uint16_t> source);
    static std::vector<std::uint16_t> readStateArray(const platform::ml::MLMultiArray& buffer, const std::string& name);

private:
    void writeStateBuffer(const std::string& name, std::span<const std::uint16_t> source);
    std::vector<std::uint16_t> readStateBuffer(const std::string& name) const;

    const PocketTtsStateModels models_;
    const std::shared_ptr<platform::ml::MLState> mlState_;
    const std::int64_t layers_;
    mutable std::mutex mutex_;
    float position_ = 0;
};

}  // namespace vocalith
