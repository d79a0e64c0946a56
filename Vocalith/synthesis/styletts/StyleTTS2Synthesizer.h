#pragma once
// One piece of StyleTTS2 input (token ids and a reference mel) to 24 kHz samples: the eight model
// stages in order, with the padding, noise, style blend, alignment and frame expansion between
// them. Calls keep their data to themselves, so several may run at once.

#include <cstdint>
#include <memory>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/styletts/StyleTTS2ModelStore.h"

namespace vocalith {

class StyleTTS2Synthesizer {
public:
    explicit StyleTTS2Synthesizer(std::shared_ptr<StyleTTS2ModelStore> store);

    // `referenceMel` holds 80 × referenceMelFrames values, band-major. Throws StyleTTS2Error (the
    // store's errors pass unchanged); nothing is returned in part.
    std::vector<float> synthesize(const std::vector<std::int32_t>& tokenIds, const std::vector<float>& referenceMel,
                                  std::int64_t referenceMelFrames, float alpha, float beta,
                                  std::uint64_t noiseSeed) const;

    const std::shared_ptr<StyleTTS2ModelStore>& store() const noexcept { return store_; }

private:
    AppLogger logger_;
    std::shared_ptr<StyleTTS2ModelStore> store_;
};

}  // namespace vocalith
