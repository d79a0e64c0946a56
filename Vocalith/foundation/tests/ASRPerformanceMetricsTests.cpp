/*
 * Checks the performance metrics record in its two output forms, the readable summary and JSON,
 * with one shared sample that leaves GPU utilization unset so each test can add it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/ASRPerformanceMetrics.h"

using vocalith::ASRPerformanceMetrics;

namespace {

ASRPerformanceMetrics sample() {
    ASRPerformanceMetrics m;
    m.preprocessorTime = 0.0125;
    m.encoderTime = 1.5;
    m.decoderTime = 0.25;
    m.totalProcessingTime = 1.765625;
    m.rtfx = 34.06f;
    m.peakMemoryMB = 812.25f;
    return m;
}

}  // namespace

TEST(ASRPerformanceMetricsTest, SummaryText) {
    auto m = sample();
    EXPECT_EQ(m.summary(),
              "Performance Metrics:\n- Preprocessor: 0.013s\n- Encoder: 1.500s\n- Decoder: 0.250s\n"
              "- Total: 1.766s\n- RTFx: 34.1x real-time\n- Peak Memory: 812.2 MB\n- GPU Utilization: N/A");
    m.gpuUtilization = 41.25f;
    // 41.25 is exact in binary, so one decimal is a true tie and goes to the even digit, 41.2;
    // 812.25 gives 812.2 above likewise.
    EXPECT_TRUE(m.summary().ends_with("- GPU Utilization: 41.2%"));
}

TEST(ASRPerformanceMetricsTest, JsonRoundTripWritesGpuUtilizationOnlyWhenPresent) {
    auto m = sample();
    nlohmann::json json = m;
    EXPECT_FALSE(json.contains("gpuUtilization"));
    // Six keys means the unset optional is left out, not written as null.
    EXPECT_EQ(json.size(), 6u);
    EXPECT_EQ(json.at("encoderTime"), 1.5);
    EXPECT_EQ(json.get<ASRPerformanceMetrics>(), m);

    m.gpuUtilization = 12.5f;
    json = m;
    // 12.5 is exact as a float and as a double, so comparing across the two types holds.
    EXPECT_EQ(json.at("gpuUtilization"), 12.5);
    EXPECT_EQ(json.get<ASRPerformanceMetrics>(), m);
}

TEST(ASRPerformanceMetricsTest, DecodingNeedsEveryRequiredKey) {
    auto json = nlohmann::json::parse(
        R"({"preprocessorTime":0.1,"encoderTime":0.2,"decoderTime":0.3,"totalProcessingTime":0.6,"rtfx":10,"peakMemoryMB":100,"gpuUtilization":null})");
    auto m = json.get<ASRPerformanceMetrics>();
    // An explicit null reads the same as an absent key.
    EXPECT_EQ(m.gpuUtilization, std::nullopt);
    EXPECT_EQ(m.rtfx, 10.0f);
    for (const char* key : {"preprocessorTime", "encoderTime", "decoderTime", "totalProcessingTime", "rtfx",
                            "peakMemoryMB"}) {
        // Works on a copy, so each round lacks exactly one key.
        auto incomplete = json;
        incomplete.erase(key);
        EXPECT_THROW(incomplete.get<ASRPerformanceMetrics>(), nlohmann::json::exception) << key;
    }
    json["rtfx"] = "fast";
    EXPECT_THROW(json.get<ASRPerformanceMetrics>(), nlohmann::json::exception);
}
