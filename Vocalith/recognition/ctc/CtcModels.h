#pragma once
// The CTC model set behind keyword spotting: a mel-spectrogram model, an audio encoder with a CTC
// head, and the CTC vocabulary, fetched from the model hub into the models cache and loaded with
// the package's recovery policy, or loaded from a folder directly.
//
// A set always lives in its repository's folder under a models root ("parakeet-ctc-110m-coreml"
// for the 110M set): that is where the cache downloads, repairs and loads. A folder given with
// another last component stands for the repository folder beside it, so download, removal,
// loading and the vocabulary all use that one folder.

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Vocalith/registry/Repo.h"
#include "platform/core/RawEnum.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

namespace cases {
enum class CtcModelVariant : std::uint8_t { ctc110m, ctc06b };
}

class CtcModelVariant : public platform::RawEnum<CtcModelVariant, cases::CtcModelVariant, 2> {
public:
    using RawEnum::RawEnum;
    using enum cases::CtcModelVariant;
    static constexpr std::array<std::string_view, 2> rawValues{"ctc110m", "ctc06b"};

    std::string_view displayName() const noexcept;  // "Parakeet CTC 110M (hybrid)", ...
    Repo repo() const noexcept;
};

// Token id to token text.
using CtcVocabulary = std::unordered_map<int, std::string>;

struct CtcModels {
    std::shared_ptr<platform::ml::MLModel> melSpectrogram;
    std::shared_ptr<platform::ml::MLModel> encoder;  // with the CTC head
    platform::ml::MLModelConfiguration configuration;
    CtcVocabulary vocabulary;
    CtcModelVariant variant = CtcModelVariant::ctc110m;

    // Application Support + "Vocalith/Models/" + the variant's folder.
    static std::filesystem::path defaultCacheDirectory(CtcModelVariant variant);
    // cpuAndNeuralEngine, low-precision accumulation allowed.
    static platform::ml::MLModelConfiguration defaultConfiguration();
    // The folder the set of `folder` lives in: its parent + the variant's repository folder.
    static std::filesystem::path repositoryDirectory(const std::filesystem::path& folder, CtcModelVariant variant);
    // Both bundles and "vocab.json" exist in `folder` (nothing is opened).
    static bool modelsExist(const std::filesystem::path& folder);

    // Fetches the set unless it is already complete and returns its folder. `force` removes that
    // folder first. Download errors pass unchanged.
    static std::filesystem::path download(const std::optional<std::filesystem::path>& to, CtcModelVariant variant,
                                          bool force = false);
    // Through the models cache with its recovery; the vocabulary is read after the bundles.
    static CtcModels load(const std::filesystem::path& from, CtcModelVariant variant);
    static CtcModels downloadAndLoad(const std::optional<std::filesystem::path>& to, CtcModelVariant variant);
    // From the folder itself, never touching the hub; a bundle that does not load is compiled.
    static CtcModels loadDirect(const std::filesystem::path& from, CtcModelVariant variant);
    // "vocab.json" of `folder`: a JSON object of decimal ids to texts. Keys that are no decimal
    // number are skipped; any other shape, or no token at all, is an error: a set without its
    // vocabulary cannot tell the blank from a token.
    static CtcVocabulary loadVocabulary(const std::filesystem::path& folder);
    static CtcVocabulary parseVocabulary(std::string_view bytes);
};

}  // namespace vocalith
