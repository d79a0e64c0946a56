/*
 * Runs the clustering stage on synthetic recordings whose speakers are known. plant() makes noisy
 * embeddings for three speakers, prepare() wraps them in a matching segmentation, and stage()
 * builds the object whose cluster() returns segments, chunk embeddings, a speaker database and
 * timings. The shared check then maps planted speakers to returned ids and compares both the
 * embeddings and the timeline. The constants, the planting order and the segmentation weights must
 * agree with each other, because the tests compute times and embedding indices from them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/diarization/offline/OfflineClusteringStage.h"
#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/diarization/offline/clustering/ClusteringTypes.h"
#include "platform/log/Log.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;

namespace {

// Each chunk has three local speakers, but only the first two ever talk; the third keeps zero
// weight.
constexpr int kChunks = 12, kFrames = 10, kLocalSpeakers = 3, kPlanted = 3;
// Ten frames of 0.5 s make a chunk of 5 s, so each of the two turns lasts 2.5 s.
constexpr double kFrameDuration = 0.5, kChunkSeconds = kFrames * kFrameDuration;
// Must equal the length of the variance vector given to the stage; the rho128 vectors here hold
// just 16 values.
constexpr int kRhoDimension = 16;

// Which planted speaker talks in each chunk: local speaker 0 in the first half, 1 in the second.
int plantedSpeaker(int chunk, int local) { return (chunk + local * (1 + chunk % 2)) % kPlanted; }

// Planted speakers: each has its own direction in the embedding space and its own mean in the
// PLDA feature space; every embedding is its speaker's plus a little noise.
struct Planted {
    // Ordered by chunk, then by local speaker, so an embedding's index is 2 * chunk + local.
    std::vector<TimedEmbedding> embeddings;
    std::vector<int> speakers;  // planted speaker of each embedding
};

Planted plant(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal;
    std::vector<std::vector<double>> directions(kPlanted, std::vector<double>(256)), means(kPlanted);
    for (auto& d : directions)
        for (double& x : d) x = normal(random);
    for (auto& m : means) {
        m.resize(kRhoDimension);
        for (double& x : m) x = 3 * normal(random);
    }
    Planted planted;
    for (int c = 0; c < kChunks; ++c)
        for (int local = 0; local < 2; ++local) {
            // Chunk 1 gives speaker 1, then (1 + 1 * 2) % 3 = 0. The shift between the two turns
            // is 1 or 2, never a multiple of 3, so a chunk's two speakers always differ.
            const int s = plantedSpeaker(c, local);
            std::vector<float> e(256);
            for (int d = 0; d < 256; ++d) e[d] = static_cast<float>(directions[s][d] + 0.2 * normal(random));
            std::vector<double> rho(kRhoDimension);
            for (int d = 0; d < kRhoDimension; ++d) rho[d] = means[s][d] + 0.3 * normal(random);
            std::vector<float> mask(kFrames, 0.0f);
            // Local speaker 0 fills frames 0 to 4 and local speaker 1 frames 5 to 9.
            std::fill(mask.begin() + local * 5, mask.begin() + local * 5 + 5, 1.0f);
            planted.embeddings.push_back(TimedEmbedding::fromMask(c, local, mask, c * kChunkSeconds, kFrameDuration,
                                                                  std::move(e), std::move(rho)));
            planted.speakers.push_back(s);
        }
    return planted;
}

// Accepts a changed or shortened embedding list, while the segmentation always covers the full
// twelve chunks. That lets a test have speech without an embedding.
PreparedDiarization prepare(std::vector<TimedEmbedding> embeddings, double prepareWall = 3) {
    std::vector<std::vector<std::vector<float>>> weights(kChunks);
    std::vector<double> offsets;
    for (int c = 0; c < kChunks; ++c) {
        // The same halves as the masks in plant(); if they drifted apart, embeddings and timeline
        // would describe different turns.
        for (int f = 0; f < kFrames; ++f) weights[c].push_back({f < 5 ? 1.0f : 0.0f, f < 5 ? 0.0f : 1.0f, 0.0f});
        offsets.push_back(c * kChunkSeconds);
    }
    SegmentationOutput segmentation({}, std::move(weights), kChunks, kFrames, kLocalSpeakers, offsets, kFrameDuration);
    // There is no audio source, so a test that re-embeds spans has to bring an embedder that does
    // without one. The 0.25 is the audio loading time, and the two 2s are the stage seconds of the
    // preparation workers.
    return PreparedDiarization(nullptr, std::move(segmentation), std::move(embeddings), 0.25, 2, 2, prepareWall);
}

OfflineDiarizerConfig stageConfig() {
    OfflineDiarizerConfig config;
    // The shared check reads speaker ids from the chunk embeddings, so they have to be exposed.
    config.exposeChunkEmbeddings = true;
    return config;
}

OfflineClusteringStage stage(OfflineDiarizerConfig config = stageConfig()) {
    // The planted means are drawn with a standard deviation of 3, hence a variance of 9. The 0.5
    // comes back as the model compilation time in the timings test.
    return OfflineClusteringStage(std::move(config), Eigen::VectorXd::Constant(kRhoDimension, 9.0), 0.5);
}

std::string speakerAt(const DiarizationResult& result, double time) {
    // A segment includes its start but not its end, so a time on a boundary belongs to the later
    // one. The empty string means that nobody is named at that time.
    for (const auto& s : result.segments())
        if (s.startTimeSeconds() <= time && time < s.endTimeSeconds()) return s.speakerId();
    return {};
}

// The chunk embeddings' ids must split the embeddings exactly as the planted speakers do, and
// the timeline must name the same speaker wherever a planted speaker talks.
void expectPlantedSpeakersRecovered(const DiarizationResult& result, const Planted& planted,
                                    const std::set<std::size_t>& skip, const std::string& name) {
    // A failed ASSERT leaves only this helper, not the calling test, but it does prevent the
    // dereference below.
    ASSERT_TRUE(result.chunkEmbeddings()) << name;
    const auto& chunks = *result.chunkEmbeddings();
    ASSERT_EQ(chunks.size(), planted.embeddings.size()) << name;
    std::map<int, std::string> idOf;
    std::set<std::string> ids;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (skip.count(i)) continue;
        // The first embedding of a planted speaker fixes that speaker's id and later ones must
        // repeat it. Inserting each new id into the set catches two speakers under one id. Which
        // id a speaker gets does not matter.
        const auto [it, fresh] = idOf.try_emplace(planted.speakers[i], chunks[i].speakerId());
        EXPECT_EQ(it->second, chunks[i].speakerId()) << name << ": embedding " << i;
        if (fresh) {
            EXPECT_TRUE(ids.insert(chunks[i].speakerId()).second) << name << ": two speakers share an id";
        }
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kPlanted)) << name;
    // Looks at the middle of each turn, away from its edges: chunk 2, local 1 is read at 10 + 2.5
    // + 1.25 = 13.75 s. The skip list does not apply here.
    for (int c = 0; c < kChunks; ++c)
        for (int local = 0; local < 2; ++local)
            EXPECT_EQ(speakerAt(result, c * kChunkSeconds + local * 2.5 + 1.25), idOf[plantedSpeaker(c, local)])
                << name << ": chunk " << c << " local " << local;
    ASSERT_TRUE(result.speakerDatabase()) << name;
    EXPECT_EQ(result.speakerDatabase()->size(), static_cast<std::size_t>(kPlanted)) << name;
}

TEST(OfflineClusteringStage, RecoversPlantedSpeakers) {
    const auto planted = plant(7);
    struct Case {
        const char* name;
        OfflineDiarizerConfig config;
        // Whether the log must report re-clustering to three speakers. Only the case with the
        // loosest accepted threshold, 2.0, and a minimum of three expects it.
        bool reclustered = false;
    } cases[] = {
        {"constrained assignment", stageConfig()},
        {"nearest-centroid assignment", [] { auto c = stageConfig(); c.clustering.constrainedAssignment = false; return c; }()},
        {"an exact speaker count", stageConfig().withSpeakersExactly(kPlanted)},
        {"a minimum above what the warm start finds re-clusters by k-means",
         [] { auto c = stageConfig(); c.clustering.threshold = 2.0; c.clustering.minSpeakers = kPlanted; return c; }(),
         true},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps an earlier case's re-clustering message out of this
        // one.
        platform::log::ScopedCapture capture;
        const auto result = stage(c.config).cluster(prepare(planted.embeddings));
        expectPlantedSpeakersRecovered(result, planted, {}, c.name);
        const auto entries = capture.entries();
        // Compared with the flag in both directions, so an unexpected re-clustering fails too.
        EXPECT_EQ(std::any_of(entries.begin(), entries.end(),
                              [](const auto& e) { return e.message.find("re-clustering to 3") != std::string::npos; }),
                  c.reclustered)
            << c.name;
    }
}

TEST(OfflineClusteringStage, NonFiniteEmbeddingsStayOutOfClusteringButKeepTheirRecords) {
    auto planted = plant(11);
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    // One NaN in an embedding, one infinity in the PLDA features of another.
    auto e = planted.embeddings[3].embedding256();
    e[17] = nanf;
    auto r = planted.embeddings[8].rho128();
    r[2] = std::numeric_limits<double>::infinity();
    const auto& a = planted.embeddings[3];
    const auto& b = planted.embeddings[8];
    // The new object is complete before it replaces the slot that a refers to, so reading the old
    // fields through a is fine.
    planted.embeddings[3] = TimedEmbedding(a.chunkIndex(), a.speakerIndex(), a.startFrame(), a.endFrame(),
                                           a.frameWeights(), a.startTime(), a.endTime(), e, a.rho128());
    planted.embeddings[8] = TimedEmbedding(b.chunkIndex(), b.speakerIndex(), b.startFrame(), b.endFrame(),
                                           b.frameWeights(), b.startTime(), b.endTime(), b.embedding256(), r);

    testsupport::TempDir dir("stage");
    auto config = stageConfig();
    // The export shows whether the two bad records keep their positions in the list.
    config.exportSettings.embeddingsPath = (dir / "embeddings.json").string();
    platform::log::ScopedCapture capture;
    const auto result = stage(config).cluster(prepare(planted.embeddings));

    const auto entries = capture.entries();
    // Twelve chunks with two embeddings each make 24; one is dropped for its NaN, one for its
    // infinity.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& e) {
        return e.message == "Clustering will use 22/24 embeddings (NaN filtered)";
    }));
    // The embedding with the broken PLDA feature is still a good speaker embedding: it is
    // assigned with its speaker. The NaN embedding can only take cluster 0 or none.
    expectPlantedSpeakersRecovered(result, planted, {3}, "non-finite");
    const auto records = nlohmann::json::parse(testsupport::readFile(dir / "embeddings.json"));
    ASSERT_EQ(records.size(), planted.embeddings.size());
    EXPECT_EQ(records[3]["embedding256"][17], nullptr);
    EXPECT_EQ(records[8]["rho128"][2], nullptr);
}

// Only the first local speaker of each chunk has an embedding: the second one's turns get no
// votes, and re-embedding those spans decides their speaker.
TEST(OfflineClusteringStage, ZeroVoteSpansAreReembedded) {
    const auto planted = plant(13);
    std::vector<TimedEmbedding> firstOnly;
    // Keeps twelve of the 24, so the second half of each chunk is speech that no embedding speaks
    // for.
    for (const auto& e : planted.embeddings)
        if (e.speakerIndex() == 0) firstOnly.push_back(e);
    auto config = stageConfig();
    config.zeroVoteReembed.enabled = true;

    struct Case {
        const char* name;
        bool fails;
    } cases[] = {{"the span's own embedding names its speaker", false}, {"a failing embedder leaves the span unattributed", true}};
    for (const auto& c : cases) {
        std::vector<std::pair<double, double>> calls;
        OfflineClusteringStage::SpanEmbedder embedSpan = [&](const std::shared_ptr<AudioSampleSource>&, double start,
                                                             double end) {
            // Recorded before the throw, so the failing case counts its calls as well.
            calls.emplace_back(start, end);
            if (c.fails) throw std::runtime_error("no audio");
            // A span starting at 7.5 s gives chunk 7.5 / 5 = 1 after truncation, and index 2 * 1 +
            // 1 = 3 is the embedding planted for that turn.
            const int chunk = static_cast<int>(start / kChunkSeconds);
            return planted.embeddings[static_cast<std::size_t>(2 * chunk + 1)].embedding256();
        };
        testing::internal::CaptureStderr();
        const auto result = OfflineClusteringStage(config, Eigen::VectorXd::Constant(kRhoDimension, 9.0), 0, embedSpan)
                                .cluster(prepare(firstOnly));
        testing::internal::GetCapturedStderr();
        // One call per chunk in both cases: a failing span must not stop the ones after it.
        ASSERT_EQ(calls.size(), static_cast<std::size_t>(kChunks)) << c.name;
        // The second call covers 7.5 to 10 s, so spans arrive in time order and with the exact
        // limits of the silent-vote turn.
        EXPECT_DOUBLE_EQ(calls[1].first, kChunkSeconds + 2.5) << c.name;
        EXPECT_DOUBLE_EQ(calls[1].second, 2 * kChunkSeconds) << c.name;
        // Ids are learned from the first halves, which have embeddings. Chunks 0, 1 and 2 already
        // name all three speakers there.
        std::map<int, std::string> idOf;
        for (int chunk = 0; chunk < kChunks; ++chunk)
            idOf[plantedSpeaker(chunk, 0)] = speakerAt(result, chunk * kChunkSeconds + 1.25);
        ASSERT_EQ(idOf.size(), static_cast<std::size_t>(kPlanted)) << c.name;
        for (int chunk = 0; chunk < kChunks; ++chunk)
            EXPECT_EQ(speakerAt(result, chunk * kChunkSeconds + 3.75), c.fails ? "" : idOf[plantedSpeaker(chunk, 1)])
                << c.name << ": chunk " << chunk;
    }
}

TEST(OfflineClusteringStage, Failures) {
    const auto planted = plant(3);
    // Only the stage's own error type is caught; another exception escapes and fails the test.
    const auto expectCase = [](auto&& call, OfflineDiarizationError::Case expected, const char* name) {
        try {
            call();
            ADD_FAILURE() << name << ": no error";
        } catch (const OfflineDiarizationError& e) {
            EXPECT_EQ(e.errorCase(), expected) << name;
        }
    };
    expectCase([&] { stage().cluster(prepare({})); }, OfflineDiarizationError::Case::noSpeechDetected, "no embeddings");
    // An empty variance vector counts as a missing model even though there are embeddings to
    // cluster.
    expectCase([&] { OfflineClusteringStage(stageConfig(), Eigen::VectorXd()).cluster(prepare(planted.embeddings)); },
               OfflineDiarizationError::Case::modelNotLoaded, "no PLDA variances");
    testsupport::TempDir dir("stage");
    auto config = stageConfig();
    config.exportSettings.embeddingsPath = (dir / "no" / "such" / "folder.json").string();
    // The folders do not exist. A failed export ends the whole call instead of returning a result
    // without a file.
    expectCase([&] { stage(config).cluster(prepare(planted.embeddings)); },
               OfflineDiarizationError::Case::exportFailed, "unwritable export");
}

TEST(OfflineClusteringStage, SmallInputsAndChunkEmbeddingsSetting) {
    const auto planted = plant(5);
    auto config = stageConfig();
    config.exposeChunkEmbeddings = false;
    // A single embedding leaves nothing to compare, yet it must still produce a named speaker.
    const auto one = stage(config).cluster(prepare({planted.embeddings[0]}));
    EXPECT_FALSE(one.chunkEmbeddings());
    // Has to hold before front() is called, which is undefined on an empty list.
    ASSERT_FALSE(one.segments().empty());
    EXPECT_EQ(one.segments().front().speakerId(), "S1");
    EXPECT_EQ(speakerAt(one, 1.0), "S1");
}

TEST(OfflineClusteringStage, TimingsMeasureTheWorkAfterClustering) {
    const auto planted = plant(9);
    // The two preparation workers overlapped: their stage seconds exceed the wall time.
    const auto result = stage().cluster(prepare(planted.embeddings, 3));
    ASSERT_TRUE(result.timings());
    const auto& t = *result.timings();
    EXPECT_EQ(t.modelCompilationSeconds(), 0.5);
    EXPECT_EQ(t.audioLoadingSeconds(), 0.25);
    EXPECT_GT(t.speakerClusteringSeconds(), 0);
    // Wall time minus stage seconds would be 3 - 4 = -1, so this value cannot come from that
    // difference alone.
    EXPECT_GT(t.postProcessingSeconds(), 0);  // the reconstruction took time, overlap or not
    // The total is the inference time plus exactly these three parts.
    EXPECT_NEAR(t.totalProcessingSeconds() - t.totalInferenceSeconds(),
                t.modelCompilationSeconds() + t.audioLoadingSeconds() + t.postProcessingSeconds(), 1e-9);
    // Without overlap the preparation's own overhead counts as well.
    const auto serial = stage().cluster(prepare(planted.embeddings, 6));
    // The stages account for 2 + 2 of the 6 seconds; the remaining 2 plus the reconstruction must
    // come out above 2.
    EXPECT_GT(serial.timings()->postProcessingSeconds(), 2);
}

}  // namespace
