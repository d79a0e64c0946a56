/*
 * Checks the one-line host summary, the helpers that read its parts from system files, and the
 * rule that the line is logged once per process. The helpers take file paths, so most cases run on
 * small files written to a temporary directory; the summary and the resident memory readings use
 * the real machine.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Vocalith/foundation/SystemInfo.h"
#include "platform/log/Log.h"
#include "platform/testsupport/TempDir.h"

using vocalith::AppLogger;
using vocalith::SystemInfo;
namespace detail = vocalith::detail;

TEST(SystemInfoTest, HostLineHasTheReportShape) {
    const std::string line = SystemInfo::summary();
    const std::regex shape(
        R"(Linux \S+, arch=(x86_64|arm64), chip=[^,]+.*, cores=(\d+)/(\d+), mem=[\d.]+ (bytes|KB|MB|GB|TB), rosetta=false)");
    std::smatch m;
    // Asserted rather than expected, because the groups of m are read below and have numbers only
    // after a match.
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    // Online processors first, then all configured ones.
    EXPECT_GE(std::stoi(m[2]), 1);
    EXPECT_LE(std::stoi(m[2]), std::stoi(m[3]));
}

// The names also show the trimming: the line break after the product name is dropped, and of
// several "model name" lines one value is returned.
TEST(SystemInfoTest, ChipFallsBackFromCpuModelToProductNameToUnknown) {
    testsupport::TempDir dir;
    const auto cpuinfo = dir / "cpuinfo", product = dir / "product_name", missing = dir / "missing";
    testsupport::writeFile(cpuinfo,
                           "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n"
                           "processor\t: 1\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n");
    testsupport::writeFile(product, "ThinkPad X1 Carbon\n");
    const auto armCpuinfo = dir / "arm";
    // This processor listing has no "model name" line, which is what sends the lookup on to the
    // product name.
    testsupport::writeFile(armCpuinfo, "processor\t: 0\nBogoMIPS\t: 48.00\nCPU implementer\t: 0x41\n");

    EXPECT_EQ(detail::chipName(cpuinfo, product), "Intel(R) Xeon(R) CPU @ 2.20GHz");
    EXPECT_EQ(detail::chipName(armCpuinfo, product), "ThinkPad X1 Carbon");
    EXPECT_EQ(detail::chipName(missing, product), "ThinkPad X1 Carbon");
    EXPECT_EQ(detail::chipName(armCpuinfo, missing), "UnknownChip");
    // A product name of white space alone counts as missing.
    testsupport::writeFile(product, "  \n");
    EXPECT_EQ(detail::chipName(missing, product), "UnknownChip");
}

TEST(SystemInfoTest, MemoryIsShownInMultiplesOf1024) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {16ull << 30, "16 GB"},         {(31ull << 30) / 2, "15.5 GB"}, {1536ull << 20, "1.5 GB"},
        {(1ull << 20) * 3 / 2, "1.5 MB"}, {512ull << 20, "512 MB"},     {2048, "2 KB"},
        {500, "500 bytes"},             {2ull << 40, "2 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::formatMemoryByteCount(c.bytes), c.text) << c.bytes;
}

TEST(SystemInfoTest, ResidentMemoryReadingsComeFromTheProcessStatus) {
    auto current = SystemInfo::currentResidentMemoryBytes();
    auto peak = SystemInfo::peakResidentMemoryBytes();
    ASSERT_TRUE(current && peak);
    EXPECT_GT(*current, 0u);
    // The order of the two readings matters: the peak is read second, so it covers the moment at
    // which the current value was taken.
    EXPECT_GE(*peak, *current);

    testsupport::TempDir dir;
    testsupport::writeFile(dir / "status", "Name:\tx\nVmHWM:\t    2048 kB\nVmRSS:\t    1024 kB\n");
    // The file counts in kB and the result is in bytes, hence the factor of 1024. An absent field
    // and an absent file both give no value.
    EXPECT_EQ(detail::statusKilobytes(dir / "status", "VmHWM"), 2048u * 1024);
    EXPECT_EQ(detail::statusKilobytes(dir / "status", "VmSwap"), std::nullopt);
    EXPECT_EQ(detail::statusKilobytes(dir / "missing", "VmHWM"), std::nullopt);
}

// The only test of this binary that logs the host line: the flag lives for the process.
TEST(SystemInfoTest, ConcurrentLoadersLogOneHostLine) {
    // The capture must exist before the first thread starts, since the line is logged once and
    // could not be caught later.
    platform::log::ScopedCapture capture;
    std::vector<std::thread> loaders;
    for (int i = 0; i < 8; ++i) {
        loaders.emplace_back([i] { SystemInfo::logOnce(AppLogger("Loader" + std::to_string(i))); });
    }
    for (auto& t : loaders) t.join();
    SystemInfo::logOnce(AppLogger("Late"));

    auto lines = capture.sink().matching("Host environment: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, platform::log::Type::info);
    EXPECT_EQ(lines[0].message, "Host environment: " + SystemInfo::summary());
    // Which loader wins is left open, but "Late" runs after all the joins, when the line has
    // already been logged.
    EXPECT_NE(lines[0].category, "Late");
}
