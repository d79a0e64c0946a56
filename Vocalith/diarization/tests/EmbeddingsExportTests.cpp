/*
 * Checks how timed embeddings become a JSON export, public chunk embeddings and a per-speaker
 * database. One helper builds embeddings and another reads an export back into records, so a test
 * can compare what went into the file with what comes out. Assignments match embeddings by
 * position, and lists of unequal length go to both consumers to show that they react differently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "NonFinite.h"
#include "Vocalith/diarization/offline/EmbeddingsExport.h"
#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "platform/log/Log.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;

namespace {

// Frames 2 to 7, the single weight and the times 1.25 to 3.5 are fixed, so records differ only in
// ids and vectors.
TimedEmbedding exportedEmbedding(int chunk, int speaker, std::vector<float> e256, std::vector<double> rho) {
    return TimedEmbedding(chunk, speaker, 2, 7, {0.5f}, 1.25, 3.5, std::move(e256), std::move(rho));
}

std::vector<ExportPayload> readExport(const std::filesystem::path& path) {
    std::vector<ExportPayload> records;
    for (const auto& j : nlohmann::json::parse(testsupport::readFile(path))) records.push_back(ExportPayload::fromJson(j));
    return records;
}

TEST(EmbeddingsExport, NonFiniteValuesDoNotCostTheOtherRecords) {
    testsupport::TempDir dir("export");
    const auto path = dir / "embeddings.json";
    // Old content must be replaced: text left in front of the array would make the later parse
    // throw.
    testsupport::writeFile(path, "old");
    const std::vector<TimedEmbedding> embeddings{exportedEmbedding(0, 0, {1, 2}, {0.5}),
                                                 exportedEmbedding(0, 1, {nanf, 2}, {std::numeric_limits<double>::infinity()}),
                                                 exportedEmbedding(1, 0, {3, 4}, {1.5})};
    platform::log::ScopedCapture capture;
    // Two assignments for three embeddings, so the third record has none to take.
    exportEmbeddings(embeddings, {1, kNoCluster}, path.string(), AppLogger("OfflineDiarizer"));

    const auto records = readExport(path);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (ExportPayload{0, 0, 2, 7, 1.25, 3.5, {1, 2}, {0.5}, 1}));
    EXPECT_EQ(records[2], (ExportPayload{1, 0, 2, 7, 1.25, 3.5, {3, 4}, {1.5}, kNoCluster}));  // no assignment
    EXPECT_EQ(records[1].cluster, kNoCluster);                                                  // no cluster
    // NaN never equals itself, so this record is checked field by field instead of as a whole.
    EXPECT_TRUE(std::isnan(records[1].embedding256[0]));
    EXPECT_EQ(records[1].embedding256[1], 2);
    // The infinity went out as null as well, so it reads back as NaN and not as infinity.
    EXPECT_TRUE(std::isnan(records[1].rho128[0]));
    EXPECT_EQ(nlohmann::json::parse(testsupport::readFile(path))[1]["embedding256"][0], nullptr);
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].message, "Exported 3 embeddings to " + path.string());
}

TEST(EmbeddingsExport, UnwritablePathFails) {
    testsupport::TempDir dir("export");
    try {
        // The folder "missing" does not exist, and the export must report that instead of creating
        // it.
        exportEmbeddings({exportedEmbedding(0, 0, {1}, {1})}, {0}, (dir / "missing" / "e.json").string(), AppLogger("x"));
        FAIL() << "expected exportFailed";
    } catch (const OfflineDiarizationError& e) {
        EXPECT_EQ(e.errorCase(), OfflineDiarizationError::Case::exportFailed);
    }
}

TEST(EmbeddingsExport, ChunkEmbeddingsShareTheSegmentsIds) {
    const std::vector<TimedEmbedding> embeddings{exportedEmbedding(3, 1, {1}, {2}), exportedEmbedding(4, 0, {5}, {6})};
    const auto chunks = buildPublicChunkEmbeddings(embeddings, {1, kNoCluster}, AppLogger("OfflineDiarizer"));
    ASSERT_EQ(chunks.size(), 2u);
    // Speaker ids count from one, so cluster 1 becomes "S2".
    EXPECT_EQ(chunks[0], ChunkEmbedding("S2", 3, 1, 1.25, 3.5, {1}, {2}));
    EXPECT_EQ(chunks[1].speakerId(), "");  // no cluster, no speaker

    platform::log::ScopedCapture capture;
    testing::internal::CaptureStderr();
    // One assignment for two embeddings gives an empty result, not a partial one.
    EXPECT_TRUE(buildPublicChunkEmbeddings(embeddings, {0}, AppLogger("OfflineDiarizer")).empty());
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].message,
              "buildPublicChunkEmbeddings: timedEmbeddings.count (2) != assignments.count (1); chunkEmbeddings will be empty");
}

TEST(EmbeddingsExport, SpeakerDatabaseHoldsEachSpeakersEmbedding) {
    std::vector<TimedSpeakerSegment> segments;
    // Three equal segments must still give 0.1 and 0.7; a plain sum would give 0.3 and 2.1.
    for (int i = 0; i < 3; ++i) segments.emplace_back("S2", std::vector<float>{0.1f, 0.7f}, i, i + 1.0f, 1);
    segments.emplace_back("S1", std::vector<float>{1, 0}, 5, 6, 1);
    const auto database = buildSpeakerDatabase(segments);
    ASSERT_EQ(database.size(), 2u);
    EXPECT_NEAR(database.at("S2")[0], 0.1f, 1e-7);
    EXPECT_NEAR(database.at("S2")[1], 0.7f, 1e-7);
    EXPECT_EQ(database.at("S1"), (std::vector<float>{1, 0}));
    EXPECT_TRUE(buildSpeakerDatabase({}).empty());
}

}  // namespace
