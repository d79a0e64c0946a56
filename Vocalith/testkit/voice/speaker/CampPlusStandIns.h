#pragma once
// Stand-ins for the CAM++ embedder, run by the model layer's scripted backend:
//
//   preprocessor  "waveform" [1, N] -> "features" [1, 2]: the pitch in Hz from zero crossings
//                 and the largest waveform value
//   embedder      "feats" -> "embedding" [1, 8]: bumps over log-pitch bins, times `scale`
//
// Voices of one pitch give one direction, voices an octave apart nearly orthogonal ones.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vocalith::testkit {

struct CampPlusStandIns {
    std::string prefix = "campplus-stand-in";
    double scale = 3.0;              // the raw embedding's length is this times the bumps' norm
    bool packages = false;           // write .mlpackage folders in place of compiled ones
    bool withEmbeddingModel = true;  // false leaves "CamPlusPlus" out
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<double>> largestInputs = std::make_shared<std::vector<double>>();

    void registerAll() const;
    void writeRepository(const std::filesystem::path& folder) const;
};

}  // namespace vocalith::testkit
