#include "Vocalith/foundation/ASRPerformanceMetrics.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace vocalith {

namespace {

std::string formatted(const char* format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

}  // namespace

std::string ASRPerformanceMetrics::summary() const {
    std::string s = "Performance Metrics:\n";
    s += "- Preprocessor: " + formatted("%.3f", preprocessorTime) + "s\n";
    s += "- Encoder: " + formatted("%.3f", encoderTime) + "s\n";
    s += "- Decoder: " + formatted("%.3f", decoderTime) + "s\n";
    s += "- Total: " + formatted("%.3f", totalProcessingTime) + "s\n";
    s += "- RTFx: " + formatted("%.1f", rtfx) + "x real-time\n";
    s += "- Peak Memory: " + formatted("%.1f", peakMemoryMB) + " MB\n";
    s += "- GPU Utilization: " + (gpuUtilization ? formatted("%.1f", *gpuUtilization) + "%" : std::string("N/A"));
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
        m.gpuUtilization.reset();
    }
}

}  // namespace vocalith
