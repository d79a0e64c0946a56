/*
 * Downloads, loads and caches what synthesis needs: the models or the v3 pipeline, the vocabulary,
 * voice packs and the language front ends. loadIfNeeded() comes first, since it sets the folder
 * that voicePack() and the Mandarin pipeline read from. One mutex guards the cached state; loaders
 * check the cache under it, release it for downloads and parsing, then take it again to store the
 * result. Most getters hand out shared pointers, so objects in use outlive cleanup(), which
 * empties the caches and asks a running load to stop.
 */
#include "Vocalith/synthesis/kokoro/manager/KokoroAneModelStore.h"

#include <cstdio>

#include "Vocalith/cache/ModelCache.h"
#include "Vocalith/synthesis/g2p/KokoroAneConstants.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/french/FrenchG2P.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseG2P.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinBertTokenizer.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinG2P.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinG2pwModel.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinJiebaHmm.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinPinyinDict.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinPolyphoneCatalog.h"
#include "Vocalith/synthesis/kokoro/download/KokoroAneDownloadFiles.h"
#include "Vocalith/synthesis/kokoro/download/KokoroAneResourceDownloader.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3Pipeline.h"
#include "Vocalith/synthesis/frontend/MultilingualG2PModel.h"
#include "platform/ml/MLModel.h"
#include "platform/paths/WholeFile.h"
#include "platform/system/OperatingSystemVersion.h"

namespace vocalith {

namespace fs = std::filesystem;
using Downloader = KokoroAneResourceDownloader;
using kokorodownload::describe;
using kokorodownload::throwIfStopped;

namespace {

using SteadyClock = std::chrono::steady_clock;

double millisecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// The format must take exactly one double. Output beyond 63 characters is cut off by snprintf, not
// written past the buffer.
std::string formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The Mandarin tables: a few megabytes each. Only a regular file of at most this size is read, so
// a pipe or a device in a table's place cannot block or exhaust the load.
constexpr std::uintmax_t kMandarinTableCap = std::uintmax_t{64} << 20;

std::string readWholeFile(const fs::path& file) {
    return platform::paths::readModelFolderFile(file, "read", kMandarinTableCap);
}

// The French front end's fallback: the multilingual model with the French tag. It holds nothing of
// the store, so it may run on any thread after the store is gone.
std::optional<std::string> frenchMultilingualFallback(const std::string& word) {
    // Run for each word that reaches the fallback, so the assets are in place even if initialize()
    // did not fetch them.
    Downloader::ensureMultilingualG2PAssets(std::nullopt);
    const auto pieces = MultilingualG2PModel::shared().phonemize(word, MultilingualG2PLanguage::french);
    // No answer from the model is passed on as nullopt, which differs from an empty pronunciation.
    if (!pieces) return std::nullopt;
    std::string joined;
    for (const auto& p : *pieces) joined += p;
    return joined;
}

}  // namespace

// Only records settings; the first loadIfNeeded() touches the files. The clock can be replaced
// through setClock().
KokoroAneModelStore::KokoroAneModelStore(std::optional<fs::path> directory, KokoroAneComputeUnits computeUnits,
                                         KokoroAneVariant variant, KokoroAneVersion version)
    : logger_("KokoroAneModelStore"),
      version_(version),
      mandarinCustomLexicon_(MandarinCustomLexicon::empty()),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      variant_(variant),
      clock_([] { return SteadyClock::now(); }) {}

KokoroAneModelStore::~KokoroAneModelStore() = default;

// The clock only times the Spanish lexicon's retry window.
void KokoroAneModelStore::setClock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

void KokoroAneModelStore::setV3FetchContext(KokoroAneV3Assets::FetchContext context) {
    std::lock_guard lock(mutex_);
    v3Context_ = std::move(context);
}

// Returns a copy, so a download works with a fixed context without holding the lock. A default
// context is used when none was set.
KokoroAneV3Assets::FetchContext KokoroAneModelStore::fetchContext() const {
    std::lock_guard lock(mutex_);
    return v3Context_ ? *v3Context_ : KokoroAneV3Assets::FetchContext{};
}

// The caller must hold mutex_. A v3 store needs its pipeline and the vocabulary; a legacy store
// needs a model for every stage and the vocabulary.
bool KokoroAneModelStore::isLoadedLocked() const {
    if (version_ == KokoroAneVersion::v3) return v3Pipeline_ && vocab_;
    return models_.size() == KokoroAneStage::allCases().size() && vocab_;
}

bool KokoroAneModelStore::isLoaded() const {
    std::lock_guard lock(mutex_);
    return isLoadedLocked();
}

// Lets many callers share one load. The first to find none running creates the Load and performs
// it on its own thread; the others wait on its future. The work follows the Load's own stop
// source, so one caller's cancellation does not end a load that others wait for.
void KokoroAneModelStore::loadIfNeeded(std::stop_token stop) {
    throwIfStopped(stop);
    std::shared_ptr<Load> load;
    bool runsIt = false;
    {
        std::lock_guard lock(mutex_);
        if (isLoadedLocked()) return;
        if (!loading_) {
            loading_ = std::make_shared<Load>();
            runsIt = true;
        }
        load = loading_;
    }
    if (runsIt) {
        try {
            performLoad(load->stop.get_token());
            load->promise.set_value();
        } catch (...) {
            // Stored rather than thrown, so that every waiting caller gets the same error.
            load->promise.set_exception(std::current_exception());
        }
        std::lock_guard lock(mutex_);
        // Removed only after the promise is set, so a caller that still finds this Load gets its
        // finished outcome. Removing it also lets the next call try again after a failure.
        if (loading_ == load) loading_.reset();
    }
    // The caller that ran the load also learns of its failure here.
    load->future.get();
}

void KokoroAneModelStore::performLoad(const std::stop_token& stop) {
    if (version_ == KokoroAneVersion::v3) performV3Load(stop);
    else performLegacyLoad(stop);
}

// Everything is loaded into locals and committed in one locked step, so other threads do not see a
// partly filled model map.
void KokoroAneModelStore::performLegacyLoad(const std::stop_token& stop) {
    const fs::path dir = Downloader::ensureModels(variant_, directory_, {}, stop);
    logger_.info("Loading 7 KokoroAne CoreML models from " + dir.string() + "...");
    logger_.debug("Compute units: " + computeUnits_.description());
    const auto start = SteadyClock::now();
    std::map<KokoroAneStage, std::shared_ptr<const platform::ml::MLModel>> loaded;
    for (const auto stage : KokoroAneStage::allCases()) {
        const std::string bundle(stage.bundleName());
        const fs::path url = dir / bundle;
        std::error_code ec;
        // Checked by hand so that a missing bundle is reported by name.
        if (!fs::exists(url, ec)) throw KokoroAneError::modelNotLoaded(bundle);
        // Checked before each model, because one load can take long and is not interrupted from
        // here.
        throwIfStopped(stop);
        platform::ml::MLModelConfiguration configuration;
        // Each stage gets its own compute units, as the store's setting maps them.
        configuration.computeUnits = computeUnits_.units(stage);
        configuration.allowLowPrecisionAccumulationOnGPU = true;
        const auto stageStart = SteadyClock::now();
        loaded[stage] = platform::ml::MLModel::load(url, configuration);
        logger_.info("  loaded " + bundle + " in " + formatted("%.0f", millisecondsSince(stageStart)) + " ms");
    }
    // The total is in milliseconds and shown in seconds: 2500 becomes "2.50s".
    logger_.info("All 7 KokoroAne models loaded in " + formatted("%.2f", millisecondsSince(start) / 1000.0) + "s");
    auto vocab = std::make_shared<const KokoroAneVocab>(KokoroAneVocab::load(dir / "vocab.json"));
    logger_.info("Loaded vocab (" + std::to_string(vocab->map().size()) + " entries)");
    {
        std::lock_guard lock(mutex_);
        // cleanup() while loading: nothing is committed.
        throwIfStopped(stop);
        models_ = std::move(loaded);
        vocab_ = std::move(vocab);
        repoDirectory_ = dir;
    }
    // Comes after the commit because voicePack() reads repoDirectory_, and outside the lock
    // because it takes the mutex itself.
    voicePack(variant_.defaultVoice(), stop);
}

void KokoroAneModelStore::performV3Load(const std::stop_token& stop) {
    // The system, language and compute-unit checks come before any download, so an unsupported
    // setup fails without fetching the assets.
    if (!platform::system::isOperatingSystemAtLeast(15))
        throw KokoroAneError::inputProcessingFailed("ANE-v3 requires macOS 15 / iOS 18 or newer");
    KokoroAneV3Assets::validateLanguage(variant_);
    if (!(computeUnits_ == KokoroAneComputeUnits::defaultUnits() || computeUnits_ == KokoroAneComputeUnits::aneTailGpu()))
        throw KokoroAneError::inputProcessingFailed(
            "ANE-v3 uses its validated hybrid ANE/GPU routing; use default compute units");
    const auto context = fetchContext();
    const fs::path folder = KokoroAneV3Assets::ensureAssets(variant_, directory_, context, stop);
    auto vocab = std::make_shared<const KokoroAneVocab>(KokoroAneVocab::load(folder / "vocab.json"));
    const std::string voice = variant_.defaultVoice();
    // Loaded directly rather than through voicePack(), which would throw because repoDirectory_ is
    // not set yet. The pack is committed with the rest below.
    auto pack = std::make_shared<const KokoroAneVoicePack>(
        KokoroAneVoicePack::load(KokoroAneV3Assets::ensureVoice(voice, variant_, folder, context, stop)));
    throwIfStopped(stop);
    auto pipeline = std::make_shared<KokoroAneV3Pipeline>(folder / "base", folder / "fast", folder / "decoder");
    std::lock_guard lock(mutex_);
    // cleanup() requests the stop under this same mutex. Either the request is seen here and
    // nothing is committed, or cleanup() runs after the commit and clears it.
    throwIfStopped(stop);
    v3Pipeline_ = std::move(pipeline);
    vocab_ = std::move(vocab);
    voicePacks_[voice] = std::move(pack);
    repoDirectory_ = folder;
}

// The shared pointer keeps the model alive for its user even if cleanup() empties the map
// meanwhile.
std::shared_ptr<const platform::ml::MLModel> KokoroAneModelStore::model(KokoroAneStage stage) const {
    std::lock_guard lock(mutex_);
    const auto it = models_.find(stage);
    if (it == models_.end()) throw KokoroAneError::modelNotLoaded(std::string(stage.bundleName()));
    return it->second;
}

std::shared_ptr<const KokoroAneVocab> KokoroAneModelStore::vocabulary() const {
    std::lock_guard lock(mutex_);
    if (!vocab_) throw KokoroAneError::modelNotLoaded("vocab.json");
    return vocab_;
}

// Returns a cached pack, or fetches and parses the file without the lock. Two callers may load the
// same name at once; each gets a pack, and the later one takes the cache slot.
std::shared_ptr<const KokoroAneVoicePack> KokoroAneModelStore::voicePack(const std::string& name,
                                                                        std::stop_token stop) {
    fs::path repo;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = voicePacks_.find(name); it != voicePacks_.end()) return it->second;
        // Without a folder there is nowhere to look for the voice, so a load has to come first.
        // Packs already cached are returned before this check.
        if (!repoDirectory_) throw KokoroAneError::modelNotLoaded("voice pack (repo not initialized)");
        repo = *repoDirectory_;
    }
    const fs::path url = version_ == KokoroAneVersion::v3
                             ? KokoroAneV3Assets::ensureVoice(name, variant_, repo, fetchContext(), stop)
                             : Downloader::ensureVoicePack(name, repo, variant_, stop);
    auto pack = std::make_shared<const KokoroAneVoicePack>(KokoroAneVoicePack::load(url));
    {
        std::lock_guard lock(mutex_);
        voicePacks_[name] = pack;
    }
    logger_.info("Loaded voice pack '" + name + "'");
    return pack;
}

KokoroAneSynthesisResult KokoroAneModelStore::synthesizeV3(const std::vector<std::int32_t>& inputIds,
                                                           const std::vector<float>& styleS,
                                                           const std::vector<float>& styleTimbre, float speed,
                                                           std::stop_token stop) {
    // Held for the whole run, so cleanup() cannot drop the pipeline midway and v3 runs happen one
    // at a time. Other calls that need this mutex wait until the run ends.
    std::lock_guard lock(mutex_);
    if (!v3Pipeline_) throw KokoroAneError::modelNotLoaded("ANE-v3");
    std::vector<float> style(styleTimbre);  // timbre half first: the pack's row as stored
    style.insert(style.end(), styleS.begin(), styleS.end());
    auto out = v3Pipeline_->synthesize(inputIds, style, speed, stop);
    const auto timings = stageTimings(out.modelTimings);
    // The token count is the number of ids, including those that encoding added around the
    // phonemes.
    return KokoroAneSynthesisResult(std::move(out.samples), 24000, static_cast<std::int64_t>(inputIds.size()),
                                    out.acousticFrames, timings, inputIds,
                                    std::move(out.predictedDurations), std::nullopt, "", out.usedFastVocoder);
}

// Folds per-model times into per-stage ones. The keys "Albert" and "Albert_..." are summed, as are
// "Decoder_..." keys; the rest are read by exact name, and an absent key gives 0. For example,
// Albert_a = 3, Albert_b = 4 and Decoder_x = 5 give albert 7 and decoder 5. "PostAlbert" does not
// begin with "Albert", so it is not counted twice.
KokoroAneStageTimings KokoroAneModelStore::stageTimings(const std::map<std::string, double>& modelTimings) {
    KokoroAneStageTimings timings;
    const auto value = [&](const std::string& key) {
        const auto it = modelTimings.find(key);
        return it == modelTimings.end() ? 0.0 : it->second;
    };
    for (const auto& [key, ms] : modelTimings) {
        if (key == "Albert" || key.starts_with("Albert_")) timings.albert += ms;
        if (key.starts_with("Decoder_")) timings.decoder += ms;
    }
    timings.postAlbert = value("PostAlbert");
    timings.alignment = value("Alignment");
    timings.prosody = value("Prosody");
    timings.noise = value("Noise");
    timings.vocoder = value("Vocoder");
    timings.tail = value("Tail");
    timings.nativeSource = value("NativeSource");
    timings.generator = value("SourceGenerator");
    return timings;
}

// Builds the pipeline once and returns copies of it, so a later lexicon change does not reach a
// caller's copy. The pinyin tables are required and their errors reach the caller; the jieba
// tables and the g2pW model are optional extras.
MandarinG2P KokoroAneModelStore::mandarinG2PPipeline(std::stop_token stop) {
    fs::path repo;
    {
        std::lock_guard lock(mutex_);
        if (mandarinG2P_) return *mandarinG2P_;
        if (variant_ != KokoroAneVariant::mandarin)
            throw KokoroAneError::inputProcessingFailed("Mandarin G2P requested on a non-mandarin store");
        if (!repoDirectory_) throw KokoroAneError::modelNotLoaded("Mandarin G2P (repo not initialized)");
        repo = *repoDirectory_;
    }
    const fs::path folder = Downloader::ensureMandarinG2P(repo, {}, stop);
    auto singles = MandarinPinyinDict::parseSingles(readWholeFile(folder / KokoroAneConstants::g2pPinyinSingleFile));
    auto phrases = MandarinPinyinDict::parsePhrases(readWholeFile(folder / KokoroAneConstants::g2pPinyinPhrasesFile));
    MandarinPinyinDict dict(std::move(phrases), std::move(singles));

    std::optional<MandarinJiebaHmm> jieba;
    // No folder means no HMM tables, and the pipeline is built without them.
    if (const auto jiebaFolder = Downloader::ensureMandarinJiebaHmm(repo, stop)) {
        try {
            const std::string start = readWholeFile(*jiebaFolder / KokoroAneConstants::jiebaHmmStartFile);
            const std::string trans = readWholeFile(*jiebaFolder / KokoroAneConstants::jiebaHmmTransFile);
            const std::string emit = readWholeFile(*jiebaFolder / KokoroAneConstants::jiebaHmmEmitFile);
            auto tables = MandarinJiebaHmmTables::fromData(start, trans, emit);
            logger_.info("Loaded jieba HMM tables (emit chars=" + std::to_string(tables.emit().size()) + ")");
            // Filled only after all three tables have been read and parsed, so a failure leaves it
            // empty rather than half set.
            jieba.emplace(std::move(tables));
        } catch (const std::exception& e) {
            logger_.warning("Jieba HMM tables failed to parse (" + describe(e) + "); HMM segmentation disabled.");
        }
    }
    auto g2pw = loadG2pwModel(repo);
    // Noted before both are moved into the pipeline, since the log line below still reports them.
    const bool hasJieba = jieba.has_value(), hasG2pw = g2pw != nullptr;
    auto pipeline = std::make_shared<MandarinG2P>(dict, std::move(jieba), std::move(g2pw));
    MandarinG2P copy = *pipeline;
    {
        std::lock_guard lock(mutex_);
        // Read under the lock at the moment of storing, so a lexicon set while the tables were
        // loading is included. The copy is taken again afterwards to carry it too.
        pipeline->setCustomLexicon(mandarinCustomLexicon_);
        mandarinG2P_ = pipeline;
        copy = *pipeline;
    }
    logger_.info("Loaded Mandarin G2P (phrases=" + std::to_string(dict.phrases().size()) +
                 ", singles=" + std::to_string(dict.singles().size()) + ", jieba=" + (hasJieba ? "true" : "false") +
                 ", g2pw=" + (hasG2pw ? "on" : "off") + ")");
    return copy;
}

// Returns null when the folder is absent or any part fails to load. The caller passes that null
// on, and Mandarin then runs from the dictionary alone.
std::shared_ptr<MandarinG2pwModel> KokoroAneModelStore::loadG2pwModel(const fs::path& repoDirectory) {
    const auto folder = Downloader::ensureMandarinG2pw(repoDirectory);
    if (!folder) return nullptr;
    try {
        auto tokenizer = MandarinBertTokenizer::load(*folder / KokoroAneConstants::g2pwVocabFile);
        MandarinPolyphoneCatalog catalog(readWholeFile(*folder / KokoroAneConstants::g2pwPolyphonicCharsFile));
        platform::ml::MLModelConfiguration configuration;
        configuration.computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;
        auto model = platform::ml::MLModel::load(*folder / KokoroAneConstants::g2pwModelBundle, configuration);
        return std::make_shared<MandarinG2pwModel>(std::move(model), std::move(tokenizer), std::move(catalog), 512);
    } catch (const std::exception& e) {
        logger_.info("g2pW load failed (" + describe(e) + ") \u2014 Mandarin G2P will run dict-only");
        return nullptr;
    }
}

// Needs no earlier loadIfNeeded(), unlike the Mandarin pipeline.
std::shared_ptr<JapaneseG2P> KokoroAneModelStore::japaneseG2PFrontEnd(std::stop_token stop) {
    std::optional<fs::path> repo;
    {
        std::lock_guard lock(mutex_);
        if (japaneseG2P_) return japaneseG2P_;
        if (variant_ != KokoroAneVariant::japanese)
            throw KokoroAneError::inputProcessingFailed("Japanese G2P requested on a non-japanese store");
        repo = repoDirectory_;
    }
    // Before a load has set the folder, its location is worked out from the variant and the
    // configured directory.
    if (!repo) repo = Downloader::repositoryDirectory(variant_, directory_);
    const fs::path folder = Downloader::ensureJapaneseG2P(*repo, stop);
    auto g2p = std::make_shared<JapaneseG2P>(folder);
    {
        std::lock_guard lock(mutex_);
        japaneseG2P_ = g2p;
    }
    logger_.info("Loaded Japanese G2P (MeCab + Cutlet)");
    return g2p;
}

// Works without a loaded store, because the lexicon comes from a cache file outside the model
// folder. A missing lexicon is an error here, whereas Spanish falls back to an empty one.
std::shared_ptr<FrenchG2P> KokoroAneModelStore::frenchG2PFrontEnd(std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (frenchG2P_) return frenchG2P_;
        if (variant_ != KokoroAneVariant::french)
            throw KokoroAneError::inputProcessingFailed("French G2P requested on a non-french store");
    }
    const fs::path file = Downloader::ensureLexiconCache(KokoroAneConstants::frenchLexiconCacheFile, std::nullopt, stop);
    auto lexicon = loadLexiconCache(file);
    // Counted before the lexicon is moved into the front end.
    const auto entries = lexicon.lower.size();
    auto g2p = std::make_shared<FrenchG2P>(std::move(lexicon), frenchMultilingualFallback);
    {
        std::lock_guard lock(mutex_);
        frenchG2P_ = g2p;
    }
    logger_.info("Loaded French G2P (" + std::to_string(entries) + " lexicon entries)");
    return g2p;
}

// The result is not null: it is the loaded lexicon or, when that is unavailable, a shared empty
// one that leaves the spelling rules to do the work.
std::shared_ptr<const KokoroAneLexicon> KokoroAneModelStore::spanishLexicon(std::stop_token stop) {
    // Points at an object this pointer does not own, so the deleter does nothing.
    static const auto empty = std::shared_ptr<const KokoroAneLexicon>(&KokoroAneLexicon::empty(), [](auto*) {});
    Clock clock;
    {
        std::lock_guard lock(mutex_);
        if (spanishLexiconCache_) return spanishLexiconCache_;
        // After a failure at time T, calls before T plus the retry window get the empty lexicon at
        // once, with no new download attempt. A call at exactly that time tries again. The cache
        // check comes first, so an old retry time has no effect once a lexicon is loaded.
        if (spanishLexiconRetryAfter_ && clock_() < *spanishLexiconRetryAfter_) return empty;
        clock = clock_;
    }
    try {
        const fs::path file =
            Downloader::ensureLexiconCache(KokoroAneConstants::spanishLexiconCacheFile, std::nullopt, stop);
        auto lexicon = std::make_shared<const KokoroAneLexicon>(loadLexiconCache(file));
        {
            std::lock_guard lock(mutex_);
            spanishLexiconCache_ = lexicon;
        }
        logger_.info("Loaded Spanish lexicon (" + std::to_string(lexicon->lower.size()) + " exceptions)");
        return lexicon;
    } catch (const platform::CancellationError&) {
        // A cancelled call must not start the retry window, which is for real failures.
        throw;
    } catch (const std::exception& e) {
        logger_.warning("Spanish lexicon unavailable (" + describe(e) + "); using spelling rules only");
        std::lock_guard lock(mutex_);
        // Counted from the moment of failure, not from the start of the call, so a slow download
        // does not use up the window.
        spanishLexiconRetryAfter_ = clock() + spanishRetryWindow;
        return empty;
    }
}

void KokoroAneModelStore::setMandarinCustomLexicon(MandarinCustomLexicon lexicon) {
    std::lock_guard lock(mutex_);
    // Kept even when no pipeline exists yet; mandarinG2PPipeline() applies it when it builds one.
    mandarinCustomLexicon_ = lexicon;
    if (mandarinG2P_) {
        // A copy replaces the cached pipeline: callers holding the old one keep their lexicon.
        auto updated = std::make_shared<MandarinG2P>(*mandarinG2P_);
        updated->setCustomLexicon(std::move(lexicon));
        mandarinG2P_ = std::move(updated);
    }
}

MandarinCustomLexicon KokoroAneModelStore::mandarinCustomLexicon() const {
    std::lock_guard lock(mutex_);
    return mandarinCustomLexicon_;
}

// Returns the store to its unloaded state, and a later loadIfNeeded() can fill it again. The
// custom Mandarin lexicon, the clock and the fetch context are settings and stay.
void KokoroAneModelStore::cleanup() {
    std::lock_guard lock(mutex_);
    // The running load is only asked to stop; it stays registered until its own thread removes it,
    // so callers arriving meanwhile wait for its outcome.
    if (loading_) loading_->stop.request_stop();
    v3Pipeline_.reset();
    models_.clear();
    voicePacks_.clear();
    vocab_.reset();
    repoDirectory_.reset();
    mandarinG2P_.reset();
    japaneseG2P_.reset();
    frenchG2P_.reset();
    spanishLexiconCache_.reset();
    spanishLexiconRetryAfter_.reset();
}

}  // namespace vocalith
