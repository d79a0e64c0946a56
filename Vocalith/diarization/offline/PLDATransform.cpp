/*
 * Turns speaker embeddings into rho vectors by running them through a model in batches, and
 * compares two such vectors by cosine. The public batch call checks every row length, warms the
 * model up and then sends slices to the batch helper, which trusts those lengths when it copies.
 * The single-embedding overload goes through the same path as a batch of one. The psi vector takes
 * no part in these calculations; it is only held for whoever asks for it.
 */
#include "Vocalith/diarization/offline/PLDATransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/ml/ZeroCopyFeatureProvider.h"
#include "platform/concurrency/Cancellation.h"

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

PLDATransform::PLDATransform(std::shared_ptr<platform::ml::MLModel> pldaRhoModel, std::vector<double> psi)
    : pldaRhoModel_(std::move(pldaRhoModel)),
      psi_(std::move(psi)),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()),
      logger_("OfflinePLDA") {}

// Runs the model once on a row of zeros. Failure is only logged, since the result is not needed: a
// real fault shows up again, and is thrown, in the first proper batch.
void PLDATransform::warmUp() const {
    try {
        auto input = memoryOptimizer_->getPooledBuffer("offline_plda_warmup_embedding_" + std::to_string(embeddingDimension),
                                                       {1, embeddingDimension}, MLMultiArrayDataType::float32);
        std::fill_n(input->data<float>(), embeddingDimension, 0.0f);
        pldaRhoModel_->prediction(ZeroCopyDiarizerFeatureProvider({{"embeddings", input}}));
    } catch (const std::exception& e) {
        logger_.debug(std::string("PLDA warmup skipped due to error: ") + e.what());
    }
}

// Converts one slice of at most maxBatchSize rows. Precondition: each row holds exactly
// embeddingDimension values. The copy below does not check this, and a longer row would run into
// the next one or past the buffer, so transform validates first.
std::vector<std::vector<double>> PLDATransform::transformBatch(std::span<const std::vector<float>> rows) const {
    const auto n = static_cast<std::int64_t>(rows.size());
    if (n == 0) return {};
    if (n > maxBatchSize)
        throw OfflineDiarizationError::invalidBatchSize("PldaRho batch size must be <= " + std::to_string(maxBatchSize) +
                                                        ", got " + std::to_string(n));
    // A local allocator gives each call its own input array, so calls on copies of this object do
    // not write embeddings into the memory optimizer they share.
    ANEMemoryOptimizer aligned;
    auto input = aligned.createAlignedArray({n, embeddingDimension}, MLMultiArrayDataType::float32);
    float* in = input->data<float>();
    for (std::int64_t i = 0; i < n; ++i) std::copy(rows[i].begin(), rows[i].end(), in + i * embeddingDimension);
    const auto output = pldaRhoModel_->prediction(ZeroCopyDiarizerFeatureProvider({{"embeddings", input}}));
    const auto value = output->featureValue("rho");
    const auto& rho = value ? value->multiArrayValue() : nullptr;
    if (!rho) throw OfflineDiarizationError::processingFailed("PldaRho model did not produce rho output");
    // Read straight from storage: a contiguous float32 array holding at least n rows.
    if (rho->dataType() != MLMultiArrayDataType::float32 || !rho->isContiguous() || rho->count() < n * rhoDimension)
        throw OfflineDiarizationError::processingFailed("PldaRho output " + rho->description() + " does not hold " +
                                                        std::to_string(n) + " rows of " + std::to_string(rhoDimension));
    const float* out = rho->data<float>();
    std::vector<std::vector<double>> result(static_cast<std::size_t>(n));
    // Copies each row out and widens it from float to double, so the result does not depend on the
    // model's output storage. Row i covers values i × 128 up to (i + 1) × 128.
    for (std::int64_t i = 0; i < n; ++i) result[i].assign(out + i * rhoDimension, out + (i + 1) * rhoDimension);
    return result;
}

std::vector<std::vector<double>> PLDATransform::transform(const std::vector<std::vector<float>>& embeddings,
                                                          std::stop_token stop) const {
    if (embeddings.empty()) return {};
    // All rows are checked before the first model call, so one bad length rejects the whole input
    // without any work being done.
    for (const auto& row : embeddings)
        if (row.size() != static_cast<std::size_t>(embeddingDimension))
            throw OfflineDiarizationError::invalidConfiguration("Expected " + std::to_string(embeddingDimension) +
                                                                "-dim embeddings, got " + std::to_string(row.size()));
    warmUp();
    std::vector<std::vector<double>> result;
    result.reserve(embeddings.size());
    const std::span<const std::vector<float>> all(embeddings);
    // Slices of 32 keep the input order: 70 embeddings go out as 32, 32 and 6. The minimum keeps
    // the last slice inside the span. A cancellation between slices throws, and the rows gathered
    // so far are dropped.
    for (std::size_t begin = 0; begin < all.size(); begin += maxBatchSize) {
        platform::checkCancellation(stop);
        auto batch = transformBatch(all.subspan(begin, std::min<std::size_t>(maxBatchSize, all.size() - begin)));
        for (auto& row : batch) result.push_back(std::move(row));
    }
    return result;
}

// Checks the length itself so that the message speaks of one embedding. Each call includes a
// warm-up prediction, so many embeddings are cheaper through the batch overload.
std::vector<double> PLDATransform::transform(const std::vector<float>& embedding, std::stop_token stop) const {
    if (embedding.size() != static_cast<std::size_t>(embeddingDimension))
        throw OfflineDiarizationError::invalidConfiguration("Expected " + std::to_string(embeddingDimension) +
                                                            "-dim embedding, got " + std::to_string(embedding.size()));
    auto rows = transform(std::vector<std::vector<float>>{embedding}, stop);
    return rows.empty() ? std::vector<double>{} : std::move(rows.front());
}

double PLDATransform::score(std::span<const double> a, std::span<const double> b) const {
    if (a.size() != static_cast<std::size_t>(rhoDimension) || b.size() != a.size()) return 0;
    double dot = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    // Taking the two roots separately avoids overflow or underflow in the product of the squared
    // norms. Vectors starting 3, 4 and 4, 3 with zeros after give 24 / (5 × 5) = 0.96. A NaN norm
    // fails the comparison below and scores 0, as a zero norm does.
    const double d = std::sqrt(aa) * std::sqrt(bb);
    return d > 0 ? dot / d : 0;
}

}  // namespace vocalith
