// A second ensureAssets on a complete English v3 folder of stand-in files against OpenSSL's
// command-line SHA-256 over the same files, in the same run. Large files are listed as large-file
// entries, so both sides compute SHA-256 over every byte. Usage: kokoro_v3assets_bench
// [total-megabytes] [rounds]; BENCH_DIR picks the work folder. Goal: at most 1.25 x openssl.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Vocalith/synthesis/kokoro/v3assets/KokoroAneV3Assets.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/testkit/FakeHub.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroV3HubLayout.h"
#include "bench/BenchTiming.h"

namespace fs = std::filesystem;
namespace v3 = vocalith::KokoroAneV3Assets;

int main(int argc, char** argv) {
    const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 500;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const char* benchDir = std::getenv("BENCH_DIR");
    const fs::path work = fs::path(benchDir ? benchDir : fs::temp_directory_path().string()) / "kokoro_v3assets_bench";
    fs::remove_all(work);
    fs::create_directories(work);

    // Twelve weight files (five v3 packages, seven base packages) carry the size.
    vocalith::testkit::FakeHub hub(work / "hub");
    hub.setKeepAlive(false);
    vocalith::test::KokoroV3HubOptions options;
    options.englishOnly = true;
    options.weightBytes = static_cast<std::size_t>(megabytes) * 1000 * 1000 / 12;
    const auto layout = vocalith::test::layOutKokoroV3Hub(hub, options);
    vocalith::ModelRegistry::setBaseURL(hub.baseUrl());
    v3::FetchContext context;
    context.pins = layout.pins;

    const fs::path folder = v3::ensureAssets(vocalith::KokoroAneVariant::english, work / "models", context);
    std::vector<std::string> files;
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) {
            files.push_back(e.path().string());
            bytes += e.file_size();
        }
    std::string command = "openssl dgst -sha256";
    for (const auto& f : files) command += " '" + f + "'";
    command += " > /dev/null";

    double ours = 1e30, reference = 1e30;
    for (int round = 0; round < rounds; ++round) {
        reference = std::min(reference, bench::timedCommand(command));
        hub.clearRequests();
        const auto start = bench::Clock::now();
        v3::ensureAssets(vocalith::KokoroAneVariant::english, work / "models", context);
        ours = std::min(ours, bench::seconds(start));
        if (!hub.requests().empty()) {
            std::cerr << "a complete folder made " << hub.requests().size() << " requests\n";
            return 1;
        }
    }
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("files %zu, %.1f MB, best of %d\n", files.size(), mb, rounds);
    std::printf("ensureAssets (second call, no request): %.3f s, %.0f MB/s\n", ours, mb / ours);
    std::printf("openssl dgst -sha256:                   %.3f s, %.0f MB/s\n", reference, mb / reference);
    std::printf("ratio %.2fx (goal <= 1.25x)\n", ours / reference);
    vocalith::ModelRegistry::setBaseURL(std::nullopt);
    fs::remove_all(work);
    return 0;
}
