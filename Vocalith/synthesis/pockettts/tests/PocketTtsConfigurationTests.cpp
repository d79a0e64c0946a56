/*
 * Pins the values that the rest of the program and its users spell out or compare: language and
 * placement names, compute-unit choices and error texts. The language and error tests walk tables
 * of expected values, while the compute-unit tests build settings, resolve them against a
 * placement and compare the outcome. Equality and hashing are checked together because these types
 * serve as keys of unordered sets.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsComputeUnits.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLanguage.h"

using namespace vocalith;
using platform::ml::MLComputeUnits;
using Resolved = PocketTtsComputeUnits::Resolved;

TEST(PocketTtsLanguage, RawValuesSubdirectoriesAndLayers) {
    struct Row {
        PocketTtsLanguage language;
        const char* raw;
        int layers;
    };
    // The rows stand in the order allCases() must return, since the loop compares the two by
    // index; a new language needs its row at the same place.
    const Row rows[] = {
        {PocketTtsLanguage::english, "english", 6},           {PocketTtsLanguage::french24L, "french_24l", 24},
        {PocketTtsLanguage::german, "german", 6},             {PocketTtsLanguage::german24L, "german_24l", 24},
        {PocketTtsLanguage::italian, "italian", 6},           {PocketTtsLanguage::italian24L, "italian_24l", 24},
        {PocketTtsLanguage::portuguese, "portuguese", 6},     {PocketTtsLanguage::portuguese24L, "portuguese_24l", 24},
        {PocketTtsLanguage::spanish, "spanish", 6},           {PocketTtsLanguage::spanish24L, "spanish_24l", 24},
    };
    const auto all = PocketTtsLanguage::allCases();
    // Stops the test on a different count, because the loop would otherwise read past the end of
    // rows.
    ASSERT_EQ(all.size(), 10u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], rows[i].language);
        EXPECT_EQ(all[i].rawValue(), rows[i].raw);
        EXPECT_EQ(PocketTtsLanguage::fromRawValue(rows[i].raw), rows[i].language);
        EXPECT_EQ(all[i].repoSubdirectory(), std::string("v2.1/") + rows[i].raw);
        EXPECT_EQ(all[i].transformerLayers(), rows[i].layers) << rows[i].raw;
    }
    // Names match exactly: letter case counts, surrounding spaces are not trimmed, and the empty
    // name gives no language.
    for (const char* refused : {"French_24l", "french24L", " english", "english ", ""})
        EXPECT_EQ(PocketTtsLanguage::fromRawValue(refused), std::nullopt) << '"' << refused << '"';
    // Three values go in and two stay, as the repeated one must hash and compare equal to the
    // first.
    std::unordered_set<PocketTtsLanguage> set{PocketTtsLanguage::english, PocketTtsLanguage::english,
                                              PocketTtsLanguage::spanish24L};
    EXPECT_EQ(set.size(), 2u);
}

TEST(PocketTtsModelPlacement, OnlyTheHyphenatedRawValueNamesTheStatePlacement) {
    EXPECT_EQ(PocketTtsModelPlacement::fromRawValue("ane-state"), PocketTtsModelPlacement::aneState);
    // The identifier used in code is not accepted as a raw value.
    EXPECT_EQ(PocketTtsModelPlacement::fromRawValue("aneState"), std::nullopt);
    EXPECT_EQ(PocketTtsModelPlacement(PocketTtsModelPlacement::aneState).rawValue(), "ane-state");
}

TEST(PocketTtsComputeUnits, DefaultsPresetsAndResolution) {
    EXPECT_EQ(PocketTtsComputeUnits::defaultUnits(), PocketTtsComputeUnits{});
    const auto avoid = PocketTtsComputeUnits::avoidNeuralEngine();
    const auto cpu = PocketTtsComputeUnits::uniform(MLComputeUnits::cpuOnly);
    // Each comparison adds 0 or 1, so the sum counts the fields that differ. Four of the five must
    // differ, and the check after it shows that mimiDecoder is the one that agrees.
    int differing = (avoid.conditioner != cpu.conditioner) + (avoid.flowLM != cpu.flowLM) +
                    (avoid.flowDecoder != cpu.flowDecoder) + (avoid.mimiDecoder != cpu.mimiDecoder) +
                    (avoid.mimiEncoder != cpu.mimiEncoder);
    EXPECT_EQ(differing, 4);
    EXPECT_EQ(avoid.mimiDecoder, cpu.mimiDecoder);

    using P = PocketTtsModelPlacement;
    const auto all = MLComputeUnits::all, cpuOnly = MLComputeUnits::cpuOnly, ane = MLComputeUnits::cpuAndNeuralEngine;
    // With nothing set, the placement changes the second value only: ane gives cpuAndNeuralEngine
    // there, while gpu and aneState give all.
    EXPECT_EQ(PocketTtsComputeUnits{}.resolvedUnits(P::ane), (Resolved{all, ane, all, cpuOnly}));
    EXPECT_EQ(PocketTtsComputeUnits{}.resolvedUnits(P::gpu), (Resolved{all, all, all, cpuOnly}));
    EXPECT_EQ(PocketTtsComputeUnits{}.resolvedUnits(P::aneState), (Resolved{all, all, all, cpuOnly}));
    PocketTtsComputeUnits flowOnCpu;
    // A unit that is set explicitly wins over the placement, whichever placement is asked for.
    flowOnCpu.flowLM = cpuOnly;
    for (const auto placement : P::allCases()) EXPECT_EQ(flowOnCpu.resolvedUnits(placement).flowLM, cpuOnly);
}

TEST(PocketTtsComputeUnits, EqualityAndHashGoFieldByField) {
    PocketTtsComputeUnits a, b;
    a.mimiEncoder = MLComputeUnits::cpuOnly;  // cpuOnly's raw value is 0: present differs from absent
    EXPECT_NE(a, b);
    b.mimiEncoder = MLComputeUnits::cpuOnly;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<PocketTtsComputeUnits>{}(a), std::hash<PocketTtsComputeUnits>{}(b));
    PocketTtsComputeUnits c;
    c.conditioner = MLComputeUnits::cpuOnly;
    // Four values go in, but a and b are equal, so three remain. The empty one must stay apart
    // from those holding cpuOnly.
    std::unordered_set<PocketTtsComputeUnits> set{a, b, c, PocketTtsComputeUnits{}};
    EXPECT_EQ(set.size(), 3u);
    // Both hold one cpuOnly, in different fields, so the hash has to depend on which field is set
    // and not only on the values present.
    EXPECT_NE(std::hash<PocketTtsComputeUnits>{}(a), std::hash<PocketTtsComputeUnits>{}(c));
}

TEST(PocketTtsComputeUnits, LabelsNameUnknownRawValues) {
    EXPECT_EQ(computeUnitsLabel(MLComputeUnits::cpuOnly), "cpuOnly");
    EXPECT_EQ(computeUnitsLabel(MLComputeUnits::cpuAndGPU), "cpuAndGPU");
    EXPECT_EQ(computeUnitsLabel(MLComputeUnits::all), "all");
    EXPECT_EQ(computeUnitsLabel(MLComputeUnits::cpuAndNeuralEngine), "cpuAndNeuralEngine");
    // A number outside the enumeration still gets a label, with the number in it, instead of
    // failing.
    EXPECT_EQ(computeUnitsLabel(static_cast<MLComputeUnits>(7)), "unknown(7)");
}

TEST(PocketTTSError, DescriptionsAreExact) {
    struct Row {
        PocketTTSError error;
        const char* description;
    };
    // The payload goes into the sentence unchanged, which is why the first row says "Model" twice,
    // and an empty payload leaves the trailing space after the colon.
    const Row rows[] = {
        {PocketTTSError::modelNotFound("PocketTTS model not initialized"), "Model PocketTTS model not initialized not found"},
        {PocketTTSError::processingFailed(""), "Processing failed: "},
        {PocketTTSError::downloadFailed("x"), "Download failed: x"},
        {PocketTTSError::corruptedModel("m"), "Model m is corrupted"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.errorDescription(), row.description);
        // what() must give the same text as errorDescription(), so a handler for std::exception
        // reports the full description.
        EXPECT_STREQ(row.error.what(), row.description);
    }
    EXPECT_EQ(rows[0].error.payload(), "PocketTTS model not initialized");
    EXPECT_EQ(rows[1].error.errorCase(), PocketTTSError::Case::processingFailed);
}
