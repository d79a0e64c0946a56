#pragma once
// Projects 256-value speaker embeddings to 128-value PLDA features ("rho") through the PldaRho
// model, in batches of at most 32 rows, and carries the PLDA psi vector that VBx reads.

#include <memory>
#include <span>
#include <stop_token>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/ANEMemoryOptimizer.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

class PLDATransform {
public:
    PLDATransform(std::shared_ptr<platform::ml::MLModel> pldaRhoModel, std::vector<double> psi);

    // One rho row per embedding, in order; empty input gives empty output without a model call.
    // Throws OfflineDiarizationError (invalidConfiguration for a row that is not 256 long,
    // processingFailed for a missing or short "rho" output), CancellationError between batches,
    // or the model's error.
    std::vector<std::vector<double>> transform(const std::vector<std::vector<float>>& embeddings,
                                               std::stop_token stop = {}) const;
    std::vector<double> transform(const std::vector<float>& embedding, std::stop_token stop = {}) const;

    // Cosine of two rho vectors; 0 unless both have rhoDimension entries and a non-zero norm.
    double score(std::span<const double> a, std::span<const double> b) const;

    const std::shared_ptr<platform::ml::MLModel>& pldaRhoModel() const noexcept { return pldaRhoModel_; }
    const std::vector<double>& psi() const noexcept { return psi_; }

    static constexpr int embeddingDimension = 256;
    static constexpr int rhoDimension = 128;
    static constexpr int maxBatchSize = 32;

private:
    void warmUp() const;
    std::vector<std::vector<double>> transformBatch(std::span<const std::vector<float>> rows) const;

    std::shared_ptr<platform::ml::MLModel> pldaRhoModel_;
    std::vector<double> psi_;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;  // shared by copies: only the warm-up's zeros
    AppLogger logger_;
};

}  // namespace vocalith
