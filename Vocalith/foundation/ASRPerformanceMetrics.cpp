/*
 * Turns one set of recognition timings into a readable report and carries it to and from JSON. An
 * absent GPU figure shows as "N/A" in the report and as a missing key in JSON, and a missing or
 * null key reads back as absent, so an unknown figure stays distinct from 0 percent.
 */
#include "Vocalith/foundation/ASRPerformanceMetrics.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/DecimalText.h"

namespace vocalith {

std::string ASRPerformanceMetrics::summary() const {
    std::string s = "Performance Metrics:\n";
    s += "- Preprocessor: " + fixedDecimalText(preprocessorTime, 3) + "s\n";
    s += "- Encoder: " + fixedDecimalText(encoderTime, 3) + "s\n";
    s += "- Decoder: " + fixedDecimalText(decoderTime, 3) + "s\n";
    s += "- Total: " + fixedDecimalText(totalProcessingTime, 3) + "s\n";
    s += "- RTFx: " + fixedDecimalText(rtfx, 1) + "x real-time\n";
    s += "- Peak Memory: " + fixedDecimalText(peakMemoryMB, 1) + " MB\n";
    // No newline follows this last line; a caller that appends text has to add one.
    s += "- GPU Utilization: " + (gpuUtilization ? fixedDecimalText(*gpuUtilization, 1) + "%" : std::string("N/A"));
    return s;
}

void to_json(nlohmann::json& json, const ASRPerformanceMetrics& m) {
    json = nlohmann::json{
        {"preprocessorTime", m.preprocessorTime},
        {"encoderTime", m.encoderTime},
        {"decoderTime", m.decoderTime},
        {"totalProcessingTime", m.totalProcessingTime},
        {"rtfx", m.rtfx},
        {"peakMemoryMB", m.peakMemoryMB},
    };
    if (m.gpuUtilization) json["gpuUtilization"] = *m.gpuUtilization;
}

// Fields are assigned as they are read, so an exception at encoderTime leaves m with a new
// preprocessorTime and its old remaining values.
void from_json(const nlohmann::json& json, ASRPerformanceMetrics& m) {
    json.at("preprocessorTime").get_to(m.preprocessorTime);
    json.at("encoderTime").get_to(m.encoderTime);
    json.at("decoderTime").get_to(m.decoderTime);
    json.at("totalProcessingTime").get_to(m.totalProcessingTime);
    json.at("rtfx").get_to(m.rtfx);
    json.at("peakMemoryMB").get_to(m.peakMemoryMB);
    if (auto it = json.find("gpuUtilization"); it != json.end() && !it->is_null()) {
        m.gpuUtilization = it->get<float>();
    } else {
        // Clears a figure left over from earlier use when m is reused.
        m.gpuUtilization.reset();
    }
}

}  // namespace vocalith
