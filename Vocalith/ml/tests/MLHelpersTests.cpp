/*
 * Tests the smaller model helpers together: whole-array fill and copy, the array cache, the
 * zero-copy providers, the model folder, the recognizer constants, the error texts and the loading
 * of a model. Values are compared in logical order through `valuesOf`, while sharing is checked by
 * comparing pointers. The last test joins several helpers in one run, from configuration and
 * filled input to a prediction by a scripted model.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ArrayValues.h"
#include "Vocalith/foundation/DiarizerError.h"
#include "Vocalith/ml/ANEMemoryUtils.h"
#include "Vocalith/ml/ASRConstants.h"
#include "Vocalith/ml/MLArrayCache.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/ml/MLMultiArrayExtensions.h"
#include "Vocalith/ml/ZeroCopyFeatureProvider.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
namespace U = vocalith::ANEMemoryUtils;

namespace {

using Shape = std::vector<std::int64_t>;
constexpr auto f32 = MLMultiArrayDataType::float32;

}  // namespace

TEST(MLMultiArrayExtensions, FillTakesTheFastPathOnlyWhereStorageIsContiguous) {
    auto half = MLMultiArray::make({3, 5}, MLMultiArrayDataType::float16);
    fill(*half, 1.5);  // float16: element by element
    EXPECT_EQ(valuesOf(*half), std::vector<double>(15, 1.5));
    fill(*half, 0);  // zero: every byte
    EXPECT_EQ(valuesOf(*half), std::vector<double>(15, 0));

    auto padded = U::createAlignedArray({2, 3}, f32, true);
    // Rows of 3 are padded to 16, so storage element 3 belongs to no logical index. The 9 marks
    // it, and must survive the fill.
    padded->data<float>()[3] = 9;  // padding
    fill(*padded, -2);
    EXPECT_EQ(valuesOf(*padded), std::vector<double>(6, -2));
    EXPECT_EQ(padded->data<float>()[3], 9.0f);

    auto ints = MLMultiArray::make({3}, MLMultiArrayDataType::int32);
    // 1e12 is beyond the int32 range and has to saturate at 2147483647; a plain cast would be
    // undefined.
    fill(*ints, 1e12);
    EXPECT_EQ(valuesOf(*ints), std::vector<double>(3, 2147483647.0));
    auto doubles = MLMultiArray::make({2}, MLMultiArrayDataType::float64);
    fill(*doubles, 0.25);
    EXPECT_EQ(valuesOf(*doubles), std::vector<double>(2, 0.25));
}

TEST(MLMultiArrayExtensions, CopyContentsKeepsLogicalOrderAndRefusesShortSources) {
    auto padded = U::createAlignedArray({2, 3}, f32, true);
    for (int i = 0; i < 6; ++i) padded->setValue(i, i + 1);
    auto plain = MLMultiArray::make({2, 3}, f32);
    // The strides are {16, 1} against {3, 1}, so this goes element by element, while the copy into
    // the twin below can move one block.
    copyContents(*plain, *padded);
    EXPECT_EQ(valuesOf(*plain), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    auto twin = MLMultiArray::make({2, 3}, f32);
    copyContents(*twin, *plain);  // one block
    EXPECT_EQ(valuesOf(*twin), valuesOf(*plain));
    // The type and the shape may both differ, as the copy goes by logical index and converts each
    // value.
    auto flat = MLMultiArray::make({4}, MLMultiArrayDataType::float16);
    copyContents(*flat, *padded);  // fewer elements in the destination: the first four
    EXPECT_EQ(valuesOf(*flat), (std::vector<double>{1, 2, 3, 4}));
    // Seven elements asked of a source with six must be refused.
    auto longer = MLMultiArray::make({7}, f32);
    try {
        copyContents(*longer, *padded);
        ADD_FAILURE() << "read past the source";
    } catch (const DiarizerError& e) {
        EXPECT_EQ(e.errorCase(), DiarizerError::Case::invalidArrayBounds);
    }
    prefetchToNeuralEngine(*padded);
    // An empty array has no last element: the index would be -1, so the call has to return before
    // reading.
    prefetchToNeuralEngine(*MLMultiArray::make({0}, f32));
}

TEST(MLArrayCache, HandsBackReturnedArraysWithTheirContents) {
    MLArrayCache cache;
    auto a = cache.getArray({1, 80}, f32);
    a->setValue(5, 3);
    // The raw pointer remembers the identity without adding an owner; a second shared pointer
    // would keep the cache from taking the array back.
    auto* raw = a.get();
    cache.returnArray(std::move(a));
    auto again = cache.getArray({1, 80}, f32);
    EXPECT_EQ(again.get(), raw);
    // The cache does not clear what it hands out, so callers must overwrite stale values
    // themselves.
    EXPECT_EQ((*again)[5], 3.0);
    EXPECT_NE(cache.getArray({1, 80}, f32).get(), raw);  // the list is empty again: a new array
    // 80 is already a multiple of 16, so the padded layout has no gaps here.
    EXPECT_EQ(again->strides(), (Shape{80, 1}));
}

TEST(MLArrayCache, NeverHandsOutAnArrayStillInUse) {
    MLArrayCache cache;
    const MLArrayCache::CacheKey key{{4}, f32};
    auto held = cache.getArray({4}, f32);
    // Passing a copy leaves two owners, and the cache declines the array: handing it out again
    // would let two users write to the same memory.
    cache.returnArray(held);  // the caller still holds it
    EXPECT_EQ(cache.cachedCount(key), 0u);

    auto inProvider = cache.getArray({4}, f32);
    ZeroCopyFeatureProvider provider({{"x", MLFeatureValue(inProvider)}});
    // The exchange gives up the local pointer, but the provider's feature value still shares the
    // array, so it must not be cached either.
    cache.returnArray(std::exchange(inProvider, nullptr));  // a provider still holds it
    EXPECT_EQ(cache.cachedCount(key), 0u);

    auto base = cache.getArray({8}, f32);
    // The view itself has no other owner, yet its memory belongs to `base`, so counting owners
    // alone would not catch this case.
    cache.returnArray(U::createZeroCopyView(base, 0, {4}));  // a view into memory in use
    float borrowed[4] = {};
    cache.returnArray(MLMultiArray::make(borrowed, {4}, f32, {1}));  // memory the cache does not own
    EXPECT_EQ(cache.cachedCount(key), 0u);

    auto once = cache.getArray({4}, f32);
    auto* raw = once.get();
    // Moved in and held by nobody else, this one is accepted.
    cache.returnArray(std::move(once));
    EXPECT_EQ(cache.cachedCount(key), 1u);
    auto first = cache.getArray({4}, f32);
    // The single cached array went to `first`, so this request has to allocate.
    auto second = cache.getArray({4}, f32);
    EXPECT_EQ(first.get(), raw);
    EXPECT_NE(second.get(), raw);

    // Clearing empties the cache but leaves handed-out arrays alone.
    cache.returnArray(std::move(second));
    cache.clear();
    EXPECT_EQ(cache.cachedCount(key), 0u);
    first->setValue(3, 1);
    EXPECT_EQ((*first)[3], 1.0);
}

TEST(MLArrayCache, SharesItsHundredSlotsAmongKeys) {
    MLArrayCache cache;
    // The hundred places are divided by the number of keys in use: four keys give 100 / 4 = 25
    // each.
    for (std::int64_t k = 1; k <= 4; ++k) cache.returnArray(U::createAlignedArray({k}, f32, true));
    // With the array of shape {1} from the line before, 31 are offered for this key and 25 are
    // kept.
    for (int i = 0; i < 30; ++i) cache.returnArray(U::createAlignedArray({1}, f32, true));
    EXPECT_EQ(cache.cachedCount({{1}, f32}), 25u);

    cache.clear();
    // Three pairs could have 33 places each, but prewarming stops at five arrays per pair.
    cache.prewarm({{{2}, f32}, {{3}, f32}, {{4}, MLMultiArrayDataType::int32}});
    EXPECT_EQ(cache.cachedCount({{2}, f32}), 5u);
    EXPECT_EQ(cache.cachedCount({{4}, MLMultiArrayDataType::int32}), 5u);

    std::vector<std::pair<Shape, MLMultiArrayDataType>> thirty;
    for (std::int64_t k = 1; k <= 30; ++k) thirty.push_back({{k, 2}, f32});
    // Thirty pairs share the hundred places, and 100 / 30 rounds down to 3.
    cache.prewarm(thirty);
    EXPECT_EQ(cache.cachedCount({{7, 2}, f32}), 3u);

    // A pair that cannot be allocated is skipped; the others still warm.
    cache.prewarm({{{1ll << 40, 1ll << 40}, f32}, {{9}, f32}});
    EXPECT_EQ(cache.cachedCount({{9}, f32}), 5u);
    EXPECT_EQ(cache.cachedCount({{1ll << 40, 1ll << 40}, f32}), 0u);

    // With 101 pairs, 100 / 101 rounds down to 0 arrays each. None of the {2} arrays warmed
    // earlier may be left either. The repeated shape still counts as 101 pairs.
    std::vector<std::pair<Shape, MLMultiArrayDataType>> many(101, {{2}, f32});
    cache.prewarm(many);
    EXPECT_EQ(cache.cachedCount({{2}, f32}), 0u);
    EXPECT_EQ(&MLArrayCache::shared(), &MLArrayCache::shared());
}

TEST(ZeroCopyFeatureProvider, HandsOverArraysAndChainsOutputs) {
    auto x = MLMultiArray::make({2}, f32);
    ZeroCopyFeatureProvider p({{"x", MLFeatureValue(x)}});
    EXPECT_EQ(p.featureNames(), (std::set<std::string>{"x"}));
    EXPECT_EQ(p.featureValue("x")->multiArrayValue(), x);
    EXPECT_FALSE(p.featureValue("y"));

    // A missing output gives a null pointer and no exception, so callers must test the result
    // before using it.
    EXPECT_EQ(ZeroCopyFeatureProvider::chain(p, "missing", "input"), nullptr);
    auto chained = ZeroCopyFeatureProvider::chain(p, "x", "encoder");
    ASSERT_NE(chained, nullptr);
    EXPECT_EQ(chained->featureNames(), (std::set<std::string>{"encoder"}));
    // The feature has a new name but is the same array object.
    EXPECT_EQ(chained->featureValue("encoder")->multiArrayValue(), x);

    auto other = MLMultiArray::make({1}, f32);
    auto mask = MLMultiArray::make({1}, f32);
    // Both the chained output and an additional feature are called "waveform"; the chained `x`
    // must replace `other`, and the mask must come through untouched.
    auto d = ZeroCopyDiarizerFeatureProvider::chain(p, "x", "waveform",
                                                    {{"waveform", MLFeatureValue(other)}, {"mask", MLFeatureValue(mask)}});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->featureValue("waveform")->multiArrayValue(), x);
    EXPECT_EQ(d->featureValue("mask")->multiArrayValue(), mask);
    EXPECT_EQ(ZeroCopyDiarizerFeatureProvider::chain(p, "nope", "waveform"), nullptr);

    // Three waveforms against two masks: the third waveform is left without a partner and dropped.
    // The masks are in another order than the waveforms, so a mixed-up pairing would show.
    std::vector<std::shared_ptr<MLMultiArray>> waves = {x, other, mask}, masks = {mask, x};
    auto batch = ZeroCopyDiarizerFeatureProvider::batch(waves, masks);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[1]->featureValue("waveform")->multiArrayValue(), other);
    EXPECT_EQ(batch[1]->featureValue("mask")->multiArrayValue(), x);
    EXPECT_EQ(batch[0]->featureNames(), (std::set<std::string>{"mask", "waveform"}));
}


TEST(MLModelConfigurationUtils, ConfiguresAndPlacesTheModelCache) {
    auto config = MLModelConfigurationUtils::defaultConfiguration(platform::ml::MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_EQ(config.computeUnits, platform::ml::MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(config.allowLowPrecisionAccumulationOnGPU);

    // The test needs XDG_DATA_HOME set to an absolute path, and a data home without a model folder
    // for the last check.
    const std::filesystem::path data = std::getenv("XDG_DATA_HOME");
    auto root = MLModelConfigurationUtils::defaultModelsDirectory();
    EXPECT_EQ(root, data / "Vocalith" / "Models");
    EXPECT_EQ(MLModelConfigurationUtils::defaultModelsDirectory(std::nullopt), root);
    // Goes through every repository, so nested folder names are covered along with plain ones.
    for (auto repo : vocalith::Repo::allCases())
        EXPECT_EQ(MLModelConfigurationUtils::defaultModelsDirectory(repo), root / std::string(repo.folderName()));
    EXPECT_FALSE(std::filesystem::exists(root));  // only the path is built
}

TEST(ASRConstants, DerivedValues) {
    // One encoder frame covers 1280 samples and a started frame counts in full: 1281 samples give
    // 2, and 240000 / 1280 = 187.5 gives 188.
    for (auto [samples, frames] : std::vector<std::pair<std::int64_t, int>>{{0, 0}, {1, 1}, {1280, 1}, {1281, 2}, {240000, 188}})
        EXPECT_EQ(ASRConstants::calculateEncoderFrames(samples), frames) << samples;
    // The minimum is 0.3 seconds at either rate: 16000 * 0.3 = 4800 and 44100 * 0.3 = 13230.
    EXPECT_EQ(ASRConstants::minimumRequiredSamples(16000), 4800);
    EXPECT_EQ(ASRConstants::minimumRequiredSamples(44100), 13230);
    EXPECT_EQ(ASRConstants::samplesPerEncoderFrame, ASRConstants::melHopSize * ASRConstants::encoderSubsampling);

    // A token counts as punctuation when one mark is left after at most one leading word marker or
    // space. Ids 5 and 9 have two of them, 6 has a letter, 7 is a word and 10 is empty, so these
    // five are left out.
    const std::unordered_map<int, std::string> vocabulary = {
        {1, "\u2581."}, {2, " ?"}, {3, "\u3002"}, {4, "!"}, {5, "\u2581\u2581."}, {6, "a."},
        {7, "\u2581hello"}, {8, "\uFF01"}, {9, "  ."}, {10, ""}};
    EXPECT_EQ(ASRConstants::punctuationTokenIds(vocabulary), (std::set<int>{1, 2, 3, 4, 8}));
    EXPECT_TRUE(ASRConstants::punctuationTokenIds({}).empty());
}

TEST(DiarizerError, CasesCarryTheirTexts) {
    struct Case {
        DiarizerError error;
        DiarizerError::Case c;
        const char* text;
    };
    // Each row pairs an error with its case and its exact text, so changing a message means
    // changing it here too.
    for (const auto& c : std::vector<Case>{
             {DiarizerError::processingFailed("bad chunk"), DiarizerError::Case::processingFailed, "Processing failed: bad chunk"},
             {DiarizerError::notInitialized(), DiarizerError::Case::notInitialized,
              "Diarization system not initialized. Call initialize() first."},
             {DiarizerError::modelDownloadFailed(), DiarizerError::Case::modelDownloadFailed, "Failed to download required models."},
             {DiarizerError::modelCompilationFailed(), DiarizerError::Case::modelCompilationFailed, "Failed to compile CoreML models."},
             {DiarizerError::embeddingExtractionFailed(), DiarizerError::Case::embeddingExtractionFailed,
              "Failed to extract speaker embedding from audio."},
             {DiarizerError::invalidAudioData(), DiarizerError::Case::invalidAudioData, "Invalid audio data provided."},
             {DiarizerError::memoryAllocationFailed(), DiarizerError::Case::memoryAllocationFailed,
              "Failed to allocate ANE-aligned memory."},
             {DiarizerError::invalidArrayBounds(), DiarizerError::Case::invalidArrayBounds,
              "Array bounds exceeded for zero-copy view."},
         }) {
        EXPECT_EQ(c.error.errorCase(), c.c);
        EXPECT_EQ(c.error.errorDescription(), c.text);
        // The numeric code is the case's enum value, so reordering the cases would change the
        // codes that callers see.
        EXPECT_EQ(c.error.code(), static_cast<std::int64_t>(c.c));
        EXPECT_EQ(c.error.domain(), "Vocalith.DiarizerError");
        // The shared form must still be a `DiarizerError` underneath; if it were cut down to its
        // base, the cast would give null.
        EXPECT_EQ(dynamic_cast<const DiarizerError*>(c.error.share().get())->errorCase(), c.c);
    }
    EXPECT_EQ(DiarizerError::processingFailed("x").payload(), "x");
}

TEST(MLModelCompat, LoadsAndPredictsPassingTheLayersErrorsOn) {
    // The script stands in for a real network: it negates each element. The manifest below refers
    // to it by the same name, "negate".
    platform::ml::registerScriptedModel("negate", [](platform::ml::ScriptedCall& call) {
        auto y = call.output("y");
        for (std::int64_t i = 0; i < y->count(); ++i) y->setValue(i, -call.input("x")[i]);
    });
    testsupport::TempDir dir;
    platform::ml::MLModelManifest m;
    m.backend = "scripted";
    m.script = "negate";
    // One function, "main", takes `x` and gives `y`, both float32 with three elements; the input
    // made below has to match.
    m.functions = {{"main", {{"x", f32, {3}}}, {{"y", f32, {3}}}}};
    m.writeCompiledModel(dir / "Negate.mlmodelc");

    auto config = MLModelConfigurationUtils::defaultConfiguration(platform::ml::MLComputeUnits::cpuOnly);
    auto model = loadMLModel(dir / "Negate.mlmodelc", config);
    EXPECT_EQ(model->configuration(), config);
    auto x = MLMultiArray::make({3}, f32);
    fill(*x, 2);
    auto out = compatPrediction(*model, ZeroCopyFeatureProvider({{"x", MLFeatureValue(x)}}));
    // The input was filled with 2, so three times -2 shows that the prediction really ran.
    EXPECT_EQ(valuesOf(*out->featureValue("y")->multiArrayValue()), std::vector<double>(3, -2));

    try {
        // A missing folder has to surface as the model layer's own io error, not wrapped in
        // another type.
        loadMLModel(dir / "Missing.mlmodelc", config);
        ADD_FAILURE();
    } catch (const platform::ml::MLModelError& e) {
        EXPECT_EQ(e.errorCode(), platform::ml::MLModelErrorCode::io);
    }
    // An input without the required feature `x` must make the prediction throw, not run on missing
    // data.
    EXPECT_THROW(compatPrediction(*model, ZeroCopyFeatureProvider({})), platform::ml::MLModelError);
}
