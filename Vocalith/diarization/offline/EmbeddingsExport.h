#pragma once
// The by-products of a diarization: the speaker database, the public chunk embeddings and the
// optional JSON file with every embedding and its cluster.
//
// An embedding without a cluster carries kNoCluster (-2) everywhere: in the export's "cluster"
// (also when no assignment exists for it at all) and, through speakerId(), an empty speaker id
// in its chunk embedding.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Vocalith/diarization/DiarizationResult.h"
#include "Vocalith/diarization/offline/OfflinePipelineRecords.h"
#include "Vocalith/diarization/offline/clustering/ClusteringTypes.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

// One record of the export file.
struct ExportPayload {
    int chunkIndex = 0;
    int speakerIndex = 0;
    int startFrame = 0;
    int endFrame = 0;
    double startTime = 0;
    double endTime = 0;
    std::vector<float> embedding256;
    std::vector<double> rho128;
    int cluster = kNoCluster;

    // JSON has no NaN or infinity: such a value is written as null and read back as NaN, so one
    // broken embedding never costs the others their record.
    nlohmann::json toJson() const;
    // Throws nlohmann::json::exception on a missing key or a value of the wrong kind.
    static ExportPayload fromJson(const nlohmann::json& json);

    bool operator==(const ExportPayload&) const = default;
};

// Each speaker's mean segment embedding (the segments of one speaker carry its centroid).
std::map<std::string, std::vector<float>> buildSpeakerDatabase(const std::vector<TimedSpeakerSegment>& segments);

// One chunk embedding per timed embedding, paired in order with its assignment.
std::vector<ChunkEmbedding> makeChunkEmbeddings(const std::vector<TimedEmbedding>& embeddings,
                                                const std::vector<int>& assignments);
// As makeChunkEmbeddings; empty, with a warning, when the two lists differ in length.
std::vector<ChunkEmbedding> buildPublicChunkEmbeddings(const std::vector<TimedEmbedding>& embeddings,
                                                       const std::vector<int>& assignments, const AppLogger& logger);

// Writes one record per timed embedding as a JSON array to `path`, replacing the file
// atomically. Throws OfflineDiarizationError::exportFailed when the file cannot be written.
void exportEmbeddings(const std::vector<TimedEmbedding>& embeddings, const std::vector<int>& assignments,
                      const std::string& path, const AppLogger& logger);

}  // namespace vocalith
