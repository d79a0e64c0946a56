#pragma once
// Timing and memory figures a recognizer can attach to a result.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vocalith {

struct ASRPerformanceMetrics {
    double preprocessorTime = 0;     // seconds
    double encoderTime = 0;          // seconds
    double decoderTime = 0;          // seconds
    double totalProcessingTime = 0;  // seconds
    float rtfx = 0;                  // seconds of audio per second of processing
    float peakMemoryMB = 0;
    std::optional<float> gpuUtilization;  // percent, when known

    std::string summary() const;

    bool operator==(const ASRPerformanceMetrics&) const = default;
};

// JSON keys are the field names; "gpuUtilization" is written only when present.
void to_json(nlohmann::json& json, const ASRPerformanceMetrics& metrics);
// Throws nlohmann::json::exception when a required key is missing or has the wrong type.
void from_json(const nlohmann::json& json, ASRPerformanceMetrics& metrics);

}  // namespace vocalith
