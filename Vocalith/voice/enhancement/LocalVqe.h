#pragma once
// The LocalVQE voice enhancer: a recurrent model that enhances a 16 kHz mono microphone signal
// against a reference signal. `LocalVqeStream` feeds it block by block and returns enhanced
// samples aligned with the input; `LocalVqeManager` obtains the model and runs whole signals.
//
// A stream serialises its operations in arrival order: a caller waits for the one before it, and
// a waiter whose stop token fires leaves the queue with a cancellation error.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/registry/LocalVqeVariant.h"
#include "platform/core/Error.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

struct LocalVqeConfig {
    LocalVqeVariant variant = LocalVqeVariant::v13;
    LocalVqeChunk chunk = LocalVqeChunk::batch256ms;
    platform::ml::MLComputeUnits computeUnits = platform::ml::MLComputeUnits::cpuOnly;
};

class LocalVqeError : public platform::ErrorKind<LocalVqeError> {
public:
    enum class Case { modelLoadingFailed, lengthMismatch, modelProcessingFailed, notInitialized };
    static constexpr const char* domainName = "Vocalith.LocalVqeError";

    static LocalVqeError modelLoadingFailed(std::string message);
    static LocalVqeError lengthMismatch(std::int64_t mic, std::int64_t reference);
    static LocalVqeError modelProcessingFailed(std::string message);
    static LocalVqeError notInitialized();

    Case errorCase() const noexcept { return case_; }
    const std::string& message() const noexcept { return message_; }

private:
    LocalVqeError(Case c, std::string message, std::string description);
    Case case_;
    std::string message_;
};

class LocalVqeStream {
public:
    // Checks the model's "mic"/"ref" inputs and its "in_"/"out_" state pairs.
    LocalVqeStream(std::shared_ptr<platform::ml::MLModel> model, int samplesPerCall);

    std::size_t stateCount() const noexcept { return stateNames_.size(); }

    // The enhanced samples that have become available; over a signal ended by flush() the outputs
    // hold exactly as many samples as were fed, sample i belonging to input sample i.
    std::vector<float> enhance(std::span<const float> mic, std::span<const float> reference, std::stop_token stop = {});
    // The samples still owed; the stream is fresh afterwards.
    std::vector<float> flush(std::stop_token stop = {});
    void reset(std::stop_token stop = {});
    // How many callers wait behind the running operation.
    std::size_t waitingOperations() const;

private:
    using Array = platform::ml::MLMultiArray;

    void acquireOperation(const std::stop_token& stop);
    void releaseOperation();
    template <class Work>
    auto holding(const std::stop_token& stop, Work&& work);
    void resetState();
    std::vector<float> enhanceLocked(std::span<const float> mic, std::span<const float> reference,
                                     const std::stop_token& stop);
    std::vector<float> flushLocked(const std::stop_token& stop);
    void runPending(std::vector<float>& out, const std::stop_token& stop);
    std::vector<float> emit(std::vector<float> block);
    std::vector<float> runModel(const float* mic, const float* reference, const std::stop_token& stop);
    std::map<std::string, std::shared_ptr<Array>> makeZeroStates() const;

    std::shared_ptr<platform::ml::MLModel> model_;
    int samplesPerCall_;
    std::shared_ptr<Array> micInput_, refInput_;
    std::vector<std::string> stateNames_;
    std::map<std::string, std::vector<std::int64_t>> stateShapes_;
    std::map<std::string, std::shared_ptr<Array>> states_;
    std::vector<float> pendingMic_, pendingRef_;
    std::int64_t leadingSamplesToDrop_ = 256;
    std::int64_t samplesIn_ = 0;
    std::int64_t samplesOut_ = 0;

    // Who holds the stream, and who waits for it in arrival order.
    struct Waiter {
        bool granted = false;
    };
    mutable std::mutex operationMutex_;
    std::condition_variable_any operationChanged_;
    bool operationInProgress_ = false;
    std::deque<Waiter*> operationWaiters_;
};

// The manager keeps no signal state and never changes after construction, so calls on one manager
// may run side by side, each with a stream of its own.
class LocalVqeManager {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int hopSize = 256;
    static constexpr int outputDelaySamples = 256;

    // Downloads (when needed) and loads the configured bundle in the package's models root.
    explicit LocalVqeManager(const LocalVqeConfig& config, const DownloadProgressHandler& progressHandler = {});
    // Loads the compiled bundle from `modelDirectory`; nothing is downloaded or compiled.
    LocalVqeManager(const LocalVqeConfig& config, const std::filesystem::path& modelDirectory);
    // Uses this model as it is.
    LocalVqeManager(const LocalVqeConfig& config, std::shared_ptr<platform::ml::MLModel> model);

    bool isAvailable() const noexcept { return model_ != nullptr; }
    const LocalVqeConfig& config() const noexcept { return config_; }

    std::vector<float> process(std::span<const float> mic, std::span<const float> reference, std::stop_token stop = {}) const;
    std::vector<float> process(std::span<const float> mic, std::stop_token stop = {}) const;
    std::vector<float> process(const std::filesystem::path& micFile,
                               const std::optional<std::filesystem::path>& referenceFile,
                               std::stop_token stop = {}) const;
    std::unique_ptr<LocalVqeStream> makeStream() const;

private:
    AppLogger logger_{"LocalVqeManager"};
    LocalVqeConfig config_;
    AudioConverter audioConverter_;
    std::shared_ptr<platform::ml::MLModel> model_;
};

}  // namespace vocalith
