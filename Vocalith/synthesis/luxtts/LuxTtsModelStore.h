#pragma once
// Where LuxTTS's models come from and how they are held: the repository is fetched into the
// synthesis model folder when a file is missing, the text encoder, the decoder and the tokenizer
// are loaded together, and each vocoder is loaded on first use.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/luxtts/LuxTtsTokenizer.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

namespace LuxTtsResourceDownloader {
// The repository folder ("luxtts" inside `directory`, or inside the synthesis model folder when
// none is given), fetched first unless every required file of `variant` is there. Any error of
// the fetch, a cancellation included, is LuxTtsError::downloadFailed with the error's text; an
// error making the synthesis model folder passes on unchanged.
std::filesystem::path ensureModels(const std::optional<std::filesystem::path>& directory, const std::string& variant,
                                   const DownloadProgressHandler& progressHandler = {}, std::stop_token stop = {});
}  // namespace LuxTtsResourceDownloader

// Calls into one store are serialised; the fetch and the model loads of loadIfNeeded() run
// outside the lock, so look-ups stay answered meanwhile.
class LuxTtsModelStore {
public:
    using Model = std::shared_ptr<platform::ml::MLModel>;

    LuxTtsModelStore(std::optional<std::filesystem::path> directory, std::string variant,
                     std::optional<platform::ml::MLComputeUnits> computeUnitsOverride = std::nullopt);
    LuxTtsModelStore(const LuxTtsModelStore&) = delete;
    LuxTtsModelStore& operator=(const LuxTtsModelStore&) = delete;

    // Fetches the repository when needed and loads the text encoder, the decoder and the
    // tokenizer. They are installed together once all three have loaded: a load that fails
    // leaves the store as it was, and the next call loads again.
    void loadIfNeeded(const DownloadProgressHandler& progressHandler = {}, std::stop_token stop = {});

    // The loaded pieces; LuxTtsError::notInitialized when absent.
    Model textEncoder() const;
    Model fmDecoder() const;
    std::shared_ptr<const LuxTtsTokenizer> tokenizer() const;
    // Null when not loaded.
    std::shared_ptr<const LuxTtsTokenizer> loadedTokenizer() const;
    // The vocoder of `bucket` (282 loads Vocoder282, any other bucket Vocoder555), loaded on first
    // use from the repository folder of the last load and kept under the bucket.
    Model vocoder(std::int64_t bucket);
    // Drops the models and the tokenizer; the repository folder is remembered.
    void unload();

    std::optional<std::filesystem::path> repoDirectory() const;
    const std::string& variant() const noexcept { return variant_; }
    // The compute units of the encoder and decoder, and of the vocoders.
    platform::ml::MLComputeUnits encoderDecoderComputeUnits() const noexcept;
    platform::ml::MLComputeUnits vocoderComputeUnits() const noexcept;

private:
    Model loadModel(const std::filesystem::path& repository, const std::string& relativePath,
                    const platform::ml::MLModelConfiguration& configuration) const;

    AppLogger logger_{"LuxTtsModelStore"};
    const std::optional<std::filesystem::path> directory_;
    const std::optional<platform::ml::MLComputeUnits> computeUnitsOverride_;
    const std::string variant_;

    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> repoDirectory_;
    Model textEncoderModel_;
    Model fmDecoderModel_;
    std::map<std::int64_t, Model> vocoderModels_;
    std::shared_ptr<const LuxTtsTokenizer> loadedTokenizer_;
};

}  // namespace vocalith
