/*
 * Makes sure the repository folder is complete, then loads the three Core ML models and the
 * tokenizer from it. One static description of the files drives both the repository check and the
 * separate fetch of the speaker samples. load works in that order because the models and tokenizer
 * are opened by path inside the finished folder.
 */
#include "Vocalith/synthesis/neutts/NeuTtsModels.h"

#include "Vocalith/synthesis/chatterbox/ModelSet.h"
#include "Vocalith/synthesis/neutts/NeuTtsConstants.h"
#include "Vocalith/registry/ModelNamesSynthesis.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

namespace {

namespace names = ModelNames::NeuTts;
using platform::ml::MLComputeUnits;

const AppLogger& modelsLogger() {
    static const AppLogger log("NeuTtsModels");
    return log;
}

std::vector<std::string> speakerFiles() {
    std::vector<std::string> files;
    for (const auto& speaker : NeuTtsConstants::speakers) files.push_back("samples/" + speaker + ".json");
    return files;
}

const ModelSetMember& member() {
    static const ModelSetMember m = [] {
        ModelSetMember m{.repo = Repo::neuTts};
        m.requiredFiles = {std::string(names::prefillFile), std::string(names::decodeFile),
                           std::string(names::codecFile), std::string(names::tokenizerFile)};
        // The speaker files go into both lists: as required files beside the four model and
        // tokenizer files, and as the side files that fetchSpeakerSamples asks for.
        for (auto& f : speakerFiles()) m.requiredFiles.push_back(f);
        m.sideFiles = speakerFiles();
        m.foundText = "NeuTTS-2E assets found in cache at ";
        m.downloadText = "Downloading NeuTTS-2E CoreML assets from HuggingFace\u2026";
        m.fetchLabel = "neutts ";
        return m;
    }();
    return m;
}

}  // namespace

void NeuTtsModels::fetchSpeakerSamples(const std::filesystem::path& repoDir, std::stop_token stop) {
    // Has no effect when the folder is already there.
    std::filesystem::create_directories(repoDir / "samples");
    ModelSet::fetchSideFiles(member(), repoDir, member().sideFiles, modelsLogger(), std::move(stop));
}

NeuTtsModels NeuTtsModels::load(const std::optional<std::filesystem::path>& directory,
                                const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    // The callback captures stop by reference and passes a copy on each call, so one stop request
    // reaches both the repository download and the speaker fetch.
    const auto repoDir = ModelSet::ensureRepository(
        member(), directory, progressHandler, modelsLogger(), [&](const std::filesystem::path& folder) { fetchSpeakerSamples(folder, stop); },
        stop);
    // Filled as a local: when a later step throws, the caller gets no half-loaded set.
    NeuTtsModels models;
    models.prefill = ModelSet::loadModel(repoDir, std::string(names::prefillFile), MLComputeUnits::all, modelsLogger());
    models.decode = ModelSet::loadModel(repoDir, std::string(names::decodeFile), MLComputeUnits::cpuAndGPU, modelsLogger());
    models.codec =
        ModelSet::loadModel(repoDir, std::string(names::codecFile), MLComputeUnits::cpuAndNeuralEngine, modelsLogger());
    // The tokenizer is parsed here, so a malformed tokenizer.json fails the load and not the first
    // synthesis.
    models.tokenizer = std::make_shared<const NeuTtsBpeTokenizer>(repoDir / std::string(names::tokenizerFile));
    models.repoDir = repoDir;
    return models;
}

}  // namespace vocalith
