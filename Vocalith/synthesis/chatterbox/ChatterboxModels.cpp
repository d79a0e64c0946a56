/*
 * Prepares the complete model set of either Chatterbox engine: the repository folder, four Core ML
 * models, a tokenizer, embedding tables and a default voice. Both load functions take the same
 * path: a member record names the required files, ModelSet::ensureRepository yields the folder,
 * loadOne opens each model, and loadAuxAssetsWithRepair adds the rest. The aux loaders check
 * tokenizer, tables and voice against one another before returning, so a set reaches the caller
 * only after those checks. The Nano path also takes an output capacity, which decides the member
 * record and two of the model files.
 */
#include "Vocalith/synthesis/chatterbox/ChatterboxModels.h"

#include "Vocalith/synthesis/chatterbox/ModelSet.h"
#include "Vocalith/synthesis/chatterbox/SafetensorsFile.h"
#include "Vocalith/registry/ModelNamesSynthesis.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

namespace fs = std::filesystem;

namespace {

using platform::ml::MLComputeUnits;
namespace multilingual = ModelNames::Chatterbox;
namespace nano = ModelNames::ChatterboxNano;

// Built on the first call; the language guarantees a single construction even when several threads
// arrive together.
const AppLogger& multilingualLogger() {
    static const AppLogger log("ChatterboxModels");
    return log;
}

const AppLogger& nanoLogger() {
    static const AppLogger log("ChatterboxNanoModels");
    return log;
}

// The aux names go into two lists: requiredFiles, beside the models, and sideFiles, which lets
// fetchAuxAssets ask for them without the models.
ModelSetMember makeMember(Repo repo, const ModelNames::FileSet& models, std::vector<std::string> aux) {
    ModelSetMember m{.repo = repo};
    m.requiredFiles.assign(models.begin(), models.end());
    m.requiredFiles.insert(m.requiredFiles.end(), aux.begin(), aux.end());
    // The move must come last, because the insert above still reads the names from aux.
    m.sideFiles = std::move(aux);
    return m;
}

// One record serves every call, since nothing in it depends on a parameter. nanoMember returns by
// value instead, because its file list and variant follow the capacity.
const ModelSetMember& multilingualMember() {
    static const ModelSetMember m = [] {
        auto m = makeMember(Repo::chatterbox, multilingual::requiredModels(), multilingual::auxFiles());
        m.foundText = "Chatterbox assets found in cache at ";
        m.downloadText = "Downloading Chatterbox Multilingual CoreML assets from HuggingFace\u2026";
        m.fetchLabel = "chatterbox ";
        return m;
    }();
    return m;
}

ModelSetMember nanoMember(ChatterboxNanoOutputCapacity capacity) {
    auto m = makeMember(Repo::chatterboxNano, nano::requiredModels(capacity), nano::auxFiles());
    // Only the extended capacity names a variant; standard keeps the member's default.
    if (capacity == ChatterboxNanoOutputCapacity::extended) m.variant = "extended";
    m.foundText = "Chatterbox Nano assets found in cache at ";
    m.downloadText = "Downloading Chatterbox Nano CoreML assets from HuggingFace\u2026";
    m.fetchLabel = "chatterbox-nano ";
    return m;
}

// All four models of both engines run on CPU and GPU, never the Neural Engine.
std::shared_ptr<platform::ml::MLModel> loadOne(const fs::path& repoDir, std::string_view name, const AppLogger& logger) {
    return ModelSet::loadModel(repoDir, std::string(name), MLComputeUnits::cpuAndGPU, logger);
}

// The last two steps of both members' loads: the aux assets with their repair, and the folder.
template <class Models>
void loadAuxAssetsWithRepair(Models& models, const ModelSetMember& member, const fs::path& repoDir,
                             const AppLogger& logger, std::stop_token stop) {
    // The assets land in a local first. If loading throws, models has received no tokenizer,
    // tables or voice, so a set never mixes assets from two attempts.
    typename Models::AuxAssets aux;
    ModelSet::loadWithRepair(member, repoDir, [&] { aux = Models::loadAuxAssets(repoDir); }, logger, std::move(stop));
    models.tokenizer = std::move(aux.tokenizer);
    models.tables = std::move(aux.tables);
    models.voice = std::move(aux.voice);
    models.repoDir = repoDir;
}

}  // namespace

// Fetches the side files alone into an existing folder. load passes it to ensureRepository as a
// callback, and it can also be called directly.
void ChatterboxModels::fetchAuxAssets(const fs::path& repoDir, std::stop_token stop) {
    const auto& member = multilingualMember();
    ModelSet::fetchSideFiles(member, repoDir, member.sideFiles, multilingualLogger(), std::move(stop));
}

ChatterboxModels::AuxAssets ChatterboxModels::loadAuxAssets(const fs::path& repoDir) {
    auto tokenizer = std::make_shared<ChatterboxTokenizer>(repoDir / std::string(multilingual::tokenizerFile));
    auto tables = std::make_shared<const ChatterboxTables>(ChatterboxTables::load(repoDir / std::string(multilingual::tablesFile)));
    auto voice = std::make_shared<const ChatterboxTables::Voice>(
        ChatterboxTables::Voice::load(repoDir / std::string(multilingual::defaultVoiceFile)));
    // The tables are checked against the voice before their row count is used as the tokenizer's
    // limit below.
    tables->validate(*voice);
    // Token ids select rows of the text embedding, so its row count is the upper bound for ids.
    tokenizer->validate(tables->textEmb.rows);
    return {std::move(tokenizer), std::move(tables), std::move(voice)};
}

ChatterboxModels ChatterboxModels::load(const std::optional<fs::path>& directory,
                                        const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    const auto& member = multilingualMember();
    const auto& logger = multilingualLogger();
    // The callback holds stop by reference and copies it on each call, so stop must not be moved
    // from here; the aux load below needs it too.
    const auto repoDir = ModelSet::ensureRepository(
        member, directory, progressHandler, logger, [&](const fs::path& folder) { fetchAuxAssets(folder, stop); }, stop);
    ChatterboxModels models;
    models.prefill = loadOne(repoDir, multilingual::prefillFile, logger);
    models.decode = loadOne(repoDir, multilingual::decodeFile, logger);
    models.flow = loadOne(repoDir, multilingual::flowFile, logger);
    models.vocoder = loadOne(repoDir, multilingual::vocoderFile, logger);
    loadAuxAssetsWithRepair(models, member, repoDir, logger, stop);
    return models;
}

void ChatterboxNanoModels::fetchAuxAssets(const fs::path& repoDir, std::stop_token stop) {
    // Either capacity would do here: nano::auxFiles takes no capacity, so the side files are the
    // same for both.
    const auto member = nanoMember(ChatterboxNanoOutputCapacity::standard);
    ModelSet::fetchSideFiles(member, repoDir, member.sideFiles, nanoLogger(), std::move(stop));
}

ChatterboxNanoModels::AuxAssets ChatterboxNanoModels::loadAuxAssets(const fs::path& repoDir) {
    auto tokenizer = std::make_shared<ChatterboxNanoTokenizer>(repoDir / std::string(nano::vocabFile),
                                                               repoDir / std::string(nano::mergesFile),
                                                               repoDir / std::string(nano::addedTokensFile));
    const SafetensorsFile file(repoDir / std::string(nano::tablesFile));
    // Created non-const so that the two tables can be filled in; the returned AuxAssets exposes it
    // as const.
    auto tables = std::make_shared<ChatterboxTables::Nano>();
    tables->textEmb = file.table("text_emb");
    tables->speechEmb = file.table("speech_emb");
    auto voice = std::make_shared<const ChatterboxTables::Voice>(
        ChatterboxTables::Voice::load(repoDir / std::string(nano::defaultVoiceFile)));
    ChatterboxTables::validateNano(tables->textEmb, tables->speechEmb, *voice);
    // The synthesizer multiplies ids by the column count without a range check of its own, so an
    // id outside the table has to be caught here.
    tokenizer->validate(tables->textEmb.rows);
    return {std::move(tokenizer), std::move(tables), std::move(voice)};
}

ChatterboxNanoModels ChatterboxNanoModels::load(const std::optional<fs::path>& directory,
                                                ChatterboxNanoOutputCapacity capacity,
                                                const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    const auto member = nanoMember(capacity);
    const auto& logger = nanoLogger();
    const auto repoDir = ModelSet::ensureRepository(
        member, directory, progressHandler, logger, [&](const fs::path& folder) { fetchAuxAssets(folder, stop); }, stop);
    const bool extended = capacity == ChatterboxNanoOutputCapacity::extended;
    ChatterboxNanoModels models;
    models.prefill = loadOne(repoDir, nano::prefillFile, logger);
    models.decode = loadOne(repoDir, nano::decodeFile, logger);
    // Capacity changes just the flow and vocoder files; prefill and decode are the same for both.
    models.flow = loadOne(repoDir, extended ? nano::flowFileExtended : nano::flowFile, logger);
    models.vocoder = loadOne(repoDir, extended ? nano::vocoderFileExtended : nano::vocoderFile, logger);
    // Must match the files chosen above, because the synthesizer derives its flow token bucket,
    // mel frame bucket and generation budget from this value.
    models.capacity = capacity;
    loadAuxAssetsWithRepair(models, member, repoDir, logger, stop);
    return models;
}

}  // namespace vocalith
