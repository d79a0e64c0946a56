/*
 * Loads the models, then takes audio through prepare(), which runs segmentation and embedding
 * extraction at the same time, and cluster(), which produces the result. The process() overloads
 * wrap their input in a sample source and chain the two. The workers share locals of prepare():
 * the channel that carries chunks from one to the other, and one optional result slot each. Models
 * are loaded on the first prepare() if nobody supplied them, while cluster() requires them to be
 * there.
 */
#include "Vocalith/diarization/offline/OfflineDiarizerManager.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>

#include "Vocalith/diarization/offline/OfflineClusteringStage.h"
#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/diarization/offline/OfflineEmbeddingExtractor.h"
#include "Vocalith/diarization/offline/OfflineSegmentationProcessor.h"
#include "Vocalith/diarization/offline/PLDATransform.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/download/RetryPolicy.h"
#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/ml/ZeroCopyFeatureProvider.h"
#include "platform/concurrency/Channel.h"
#include "platform/concurrency/TaskGroup.h"
#include "platform/concurrency/ThreadPool.h"

namespace fs = std::filesystem;

namespace vocalith {

using Clock = std::chrono::steady_clock;

// The pool is borrowed, not owned, so it must outlive the manager. A null pointer is kept as it is
// and resolved to the shared pool in prepare().
OfflineDiarizerManager::OfflineDiarizerManager(OfflineDiarizerConfig config, platform::ThreadPool* pool)
    : logger_("OfflineDiarizer"), config_(std::move(config)), pool_(pool) {}

// Replaces models set before. Once this has run, prepareModels() without forceRedownload returns
// at once.
void OfflineDiarizerManager::initialize(OfflineDiarizerModels models) {
    models_ = std::move(models);
    logger_.info("Offline diarizer models initialized");
}

void OfflineDiarizerManager::removeRepositoryFolder(const fs::path& directory) {
    const fs::path folder = directory / "speaker-diarization";
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link still counts as present and is
    // removed instead of being taken for a missing folder.
    if (!fs::exists(fs::symlink_status(folder, ec))) return;
    // This overload throws on failure; prepareModels() catches that and logs a warning.
    fs::remove_all(folder);
}

void OfflineDiarizerManager::prepareModels(const std::optional<fs::path>& directory,
                                           const std::optional<platform::ml::MLModelConfiguration>& configuration,
                                           bool forceRedownload) {
    // The early return ignores the arguments: a different directory or configuration has no effect
    // on models already held unless forceRedownload is set.
    if (!forceRedownload && models_) {
        logger_.debug("Offline diarizer models already prepared; skipping load");
        return;
    }
    // Tidies the path as text, without touching the disk: "a/./b/../c" becomes "a/c".
    const fs::path base = (directory ? *directory : OfflineDiarizerModels::defaultModelsDirectory()).lexically_normal();
    if (forceRedownload) {
        try {
            removeRepositoryFolder(base);
        } catch (const std::exception& e) {
            logger_.warning(std::string("Failed to purge diarizer cache during forced reload: ") + e.what());
        }
    }
    try {
        auto loaded = OfflineDiarizerModels::load(base, configuration);
        // Reached after the load has succeeded, so a failed load leaves models_ as it was,
        // including older models during a forced reload.
        initialize(std::move(loaded));
        prewarmModels();
        logger_.info("Offline diarizer models loaded from " + base.string());
        return;
    } catch (const std::exception& e) {
        logger_.error(std::string("Initial offline diarizer model load failed: ") + e.what());
        // The model cache has already decided to keep its folder for these; removing it here
        // would throw away a cache that cannot be fetched again now.
        const auto error = std::current_exception();
        // Rethrows the first error with the folder untouched. Other errors leave the catch block
        // and go on to the second attempt below.
        if (ModelHub::offlineMode || RetryPolicy::isCancellation(error) || RetryPolicy::isTransient(error)) throw;
    }
    logger_.info("Attempting fallback download and compilation");
    try {
        // Clears the files that just failed to load, so the second load does not pick them up
        // again. If the removal fails, the load is still tried.
        removeRepositoryFolder(base);
    } catch (const std::exception& e) {
        logger_.warning(std::string("Failed to remove cached diarizer repo before fallback: ") + e.what());
    }
    try {
        auto loaded = OfflineDiarizerModels::load(base, configuration);
        // Read before the models are moved away in the next step.
        const double seconds = loaded.compilationDuration;
        initialize(std::move(loaded));
        prewarmModels();
        logger_.info("Fallback download + compile completed in " + fixedDecimalText(seconds, 2) + "s at " + base.string());
    } catch (const std::exception& e) {
        logger_.error(std::string("Fallback offline diarizer model load failed: ") + e.what());
        // The caller sees the second error; the first one is in the log alone.
        throw;
    }
}

// Runs each model stack once on dummy input and discards the output, so that first-use cost falls
// here and not in the first recording. A standard exception from either run is logged at debug
// level and goes no further, so a failed warm-up does not set off the fallback load.
void OfflineDiarizerManager::prewarmModels() const {
    if (!models_) return;
    const auto& m = *models_;
    // prepareModels() can be called before validate() has seen the config, so the length is held
    // at 1 or more; a negative value cast to size_t below would ask for an enormous buffer.
    const int n = std::max(config_.samplesPerWindow(), 1);
    auto started = Clock::now();
    try {
        auto input = platform::ml::MLMultiArray::make({1, 1, n}, platform::ml::MLMultiArrayDataType::float32);
        m.segmentationModel->prediction(ZeroCopyDiarizerFeatureProvider({{"audio", input}}));
        logger_.debug("Segmentation model prewarmed in " + fixedDecimalText(secondsSince(started), 3) + "s");
    } catch (const std::exception& e) {
        logger_.debug(std::string("Segmentation prewarm skipped: ") + e.what());
    }
    started = Clock::now();
    try {
        const OfflineEmbeddingExtractor extractor(m.fbankModel, m.embeddingModel, PLDATransform(m.pldaRhoModel, m.pldaPsi),
                                                  config_);
        const ArrayAudioSampleSource zeros(std::vector<float>(static_cast<std::size_t>(n), 0.0f));
        // The smallest segmentation result that gives the extractor something to do: one chunk
        // with a single cell in each table. The window length is held at 0.001 s or more for the
        // same reason as the sample count.
        const SegmentationOutput one(std::vector<FrameTable>{FrameTable{{0.0f}}}, std::vector<FrameTable>{FrameTable{{1.0f}}},
                                     1, 1, 1, {0.0}, std::max(config_.segmentation.windowDurationSeconds, 0.001));
        extractor.extractEmbeddings(zeros, one);
        logger_.debug("Embedding stack prewarmed in " + fixedDecimalText(secondsSince(started), 3) + "s");
    } catch (const std::exception& e) {
        logger_.debug(std::string("Embedding prewarm skipped: ") + e.what());
    }
}

DiarizationResult OfflineDiarizerManager::process(const fs::path& file, const ProgressCallback& progress,
                                                  std::stop_token stop) {
    const AudioSourceFactory factory;
    auto made = factory.makeDiskBackedSource(file, config_.segmentation.sampleRate);
    // Shared ownership lets the prepared value hold the source while this function keeps its own
    // handle for the cleanup.
    auto source = std::make_shared<DiskBackedAudioSampleSource>(std::move(made.source));
    try {
        auto prepared = prepare(source, made.loadDuration, progress, stop);
        auto result = cluster(prepared);
        // Must come after cluster(), which may still read samples through the span embedder.
        source->cleanup();
        return result;
    } catch (...) {
        // Catches everything, not just standard exceptions, so that no failure leaves the
        // temporary file behind; the original exception then continues.
        source->cleanup();
        throw;
    }
}

DiarizationResult OfflineDiarizerManager::process(std::vector<float> audio, const ProgressCallback& progress,
                                                  std::stop_token stop) {
    return cluster(prepare(std::move(audio), progress, stop));
}

DiarizationResult OfflineDiarizerManager::process(std::shared_ptr<AudioSampleSource> audioSource,
                                                  double audioLoadingSeconds, const ProgressCallback& progress,
                                                  std::stop_token stop) {
    // The stop token reaches prepare() alone. Once clustering has begun, a stop request has no
    // effect.
    return cluster(prepare(std::move(audioSource), audioLoadingSeconds, progress, stop));
}

PreparedDiarization OfflineDiarizerManager::prepare(std::vector<float> audio, const ProgressCallback& progress,
                                                    std::stop_token stop) {
    // The samples are already in memory, so the loading time is 0.
    return prepare(std::make_shared<ArrayAudioSampleSource>(std::move(audio)), 0, progress, stop);
}

PreparedDiarization OfflineDiarizerManager::prepare(std::shared_ptr<AudioSampleSource> source,
                                                    double audioLoadingSeconds, const ProgressCallback& progress,
                                                    std::stop_token stop) {
    // Checked first, so a bad setting fails before any model is loaded or downloaded.
    config_.validate();
    if (!models_) prepareModels();
    if (!models_) throw OfflineDiarizationError::modelNotLoaded("offline-diarizer");
    // The workers use this local copy, not the member.
    const OfflineDiarizerModels models = *models_;
    const auto started = Clock::now();
    const std::int64_t step = std::max(config_.samplesPerStep(), 1);
    // Rounds up, for progress reports: 1000000 samples with a step of 32000 give 1031999 / 32000 =
    // 32. An empty recording gives 0, which is raised to 1.
    const int expected = static_cast<int>(std::max<std::int64_t>(1, (source->sampleCount() + step - 1) / step));

    platform::Channel<SegmentationChunk> chunks;  // unbounded: segmentation never waits
    std::optional<SegmentationOutput> segmentation;
    std::optional<std::vector<TimedEmbedding>> embeddings;
    double segmentationSeconds = 0, embeddingSeconds = 0;

    // Declared after the channel and the result slots that the tasks capture by reference, so it
    // is destroyed before them.
    platform::TaskGroup group(pool_ ? *pool_ : platform::ThreadPool::shared(), stop);
    group.add([&](std::stop_token token) {
        try {
            OfflineSegmentationProcessor processor;
            const auto t0 = Clock::now();
            auto output = processor.process(
                *source, *models.segmentationModel, config_,
                [&](SegmentationChunk chunk) {
                    // Counts from 1: chunk 0 reports 1. The index has to be read before the chunk
                    // is moved into the channel.
                    if (progress) progress(chunk.chunkIndex() + 1, expected);
                    return !chunks.push(std::move(chunk));
                },
                token);
            // Tells the embedding worker that no more chunks will come; without it that worker
            // could wait for another one forever.
            chunks.close();
            segmentationSeconds = secondsSince(t0);
            segmentation.emplace(std::move(output));
        } catch (...) {
            // Passes the error to the embedding worker through the channel, and the rethrow passes
            // it to the group.
            chunks.close(std::current_exception());
            throw;
        }
    });
    group.add([&](std::stop_token token) {
        const OfflineEmbeddingExtractor extractor(models.fbankModel, models.embeddingModel,
                                                  PLDATransform(models.pldaRhoModel, models.pldaPsi), config_);
        const auto t0 = Clock::now();
        // Reads the source while segmentation reads it too, so a source must allow concurrent
        // reads.
        auto list = extractor.extractEmbeddings(*source, chunks, token);
        // Includes time spent waiting for chunks, so it overlaps segmentationSeconds and the two
        // do not add up to the total.
        embeddingSeconds = secondsSince(t0);
        embeddings.emplace(std::move(list));
    });
    try {
        group.wait();
    } catch (...) {
        // The embedding task does not close the channel when it fails, so that is done here.
        chunks.close(std::current_exception());
        throw;
    }
    // Each slot is filled as the last step of its task, so an empty one means that the task did
    // not finish.
    if (!segmentation || !embeddings)
        throw OfflineDiarizationError::processingFailed("Offline preparation workers ended without complete results");
    logger_.debug("Segmentation completed in " + decimalText(segmentationSeconds) + "s (async)");
    logger_.debug("Embedding extraction produced " + std::to_string(embeddings->size()) + " vectors in " +
                  decimalText(embeddingSeconds) + "s (async)");
    // The source can be moved now because both workers, which read it through a reference, are
    // done.
    return PreparedDiarization(std::move(source), std::move(*segmentation), std::move(*embeddings),
                               audioLoadingSeconds, segmentationSeconds, embeddingSeconds, secondsSince(started));
}

DiarizationResult OfflineDiarizerManager::cluster(const PreparedDiarization& prepared) const {
    // Does not load models as prepare() does: this method is const and cannot set them.
    if (!models_) throw OfflineDiarizationError::modelNotLoaded("offline-diarizer");
    const OfflineDiarizerModels& m = *models_;
    OfflineClusteringStage::SpanEmbedder embedSpan;
    if (config_.zeroVoteReembed.enabled) {
        // Copies of the callback share one extractor through this pointer. It starts empty and is
        // built on the first span, so a recording that needs no re-embedding does not pay for it.
        auto extractor = std::make_shared<std::optional<OfflineEmbeddingExtractor>>();
        // Capturing m by value copies the models, so the callback does not depend on the manager's
        // member.
        embedSpan = [extractor, m, config = config_](const std::shared_ptr<AudioSampleSource>& source, double start,
                                                    double end) {
            if (!*extractor) extractor->emplace(m.fbankModel, m.embeddingModel, PLDATransform(m.pldaRhoModel, m.pldaPsi),
                                                config);
            return (*extractor)->embedSpan(*source, start, end);
        };
    }
    // The map is just a view of the vector; assigning it to a VectorXd makes a copy that owns its
    // values.
    const Eigen::VectorXd psi = Eigen::Map<const Eigen::VectorXd>(m.pldaPsi.data(), static_cast<Eigen::Index>(m.pldaPsi.size()));
    return OfflineClusteringStage(config_, psi, m.compilationDuration, std::move(embedSpan)).cluster(prepared);
}

}  // namespace vocalith
