// Our hub client against curl on the same synthetic repository, served by the same local hub in
// the same run. Usage: download_bench [total-megabytes] [rounds]; BENCH_DIR picks the work folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/download/FileDownload.h"
#include "Vocalith/download/HFTreeLister.h"
#include "Vocalith/download/HubRequests.h"
#include "Vocalith/download/RetryWithBackoff.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/testkit/FakeHub.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Used both as the folder below the hub's root and as the model id in every URL, so the generated
// files and the requests agree on one name.
const std::string repo = "bench/synthetic";

// Large weight files and many small ones in nested folders, as a model set has.
std::int64_t generate(const fs::path& root, std::int64_t totalBytes) {
    // The fixed seed gives the same sizes and contents on every run with the same total, so
    // results can be compared between runs.
    std::mt19937_64 random(42);
    // 16 MiB of random bytes, filled eight at a time, serves as the source for all files, which is
    // cheaper than drawing fresh numbers for each one.
    std::string block(16 << 20, '\0');
    for (size_t i = 0; i < block.size(); i += 8) {
        auto v = random();
        std::memcpy(block.data() + i, &v, 8);
    }
    std::int64_t written = 0;
    auto write = [&](const fs::path& path, std::int64_t size) {
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        std::int64_t left = size;
        // Starting somewhere in the first half makes files differ while leaving at least 8 MiB for
        // the first write. A 12 MiB file starting at 7 MiB takes 9 MiB up to the block's end, then
        // 3 MiB from its start.
        size_t offset = static_cast<size_t>(random() % (block.size() / 2));
        while (left > 0) {
            auto n = static_cast<std::streamsize>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size() - offset)));
            out.write(block.data() + offset, n);
            left -= n;
            offset = 0;
        }
        written += size;
    };
    const fs::path base = root / repo;
    // The small files take 4,096 to 64,095 bytes each and are written whatever the total, so a
    // very small request ends up larger than asked.
    for (int i = 0; i < 120; ++i)
        write(base / ("Model" + std::to_string(i % 6) + ".mlmodelc") / ("part" + std::to_string(i) + ".mil"),
              4096 + static_cast<std::int64_t>(random() % 60000));
    int n = 0;
    while (written < totalBytes) {
        // The last weight file takes just the remainder: with 20 MiB left, the files are 12 MiB
        // and 8 MiB.
        const std::int64_t size = std::min<std::int64_t>(totalBytes - written, 12 << 20);
        write(base / ("Model" + std::to_string(n % 6) + ".mlmodelc") / "weights" / ("weight" + std::to_string(n) + ".bin"),
              std::max<std::int64_t>(size, 1));
        ++n;
    }
    // The bytes really written, which main() uses for the rates instead of the requested size.
    return written;
}

double ours(const std::vector<vocalith::RemoteFile>& files, const fs::path& out, platform::http::HttpClient& client) {
    const vocalith::AppLogger logger("DownloadUtils");
    auto start = Clock::now();
    for (const auto& f : files) {
        const fs::path target = out / f.path;
        fs::create_directories(target.parent_path());
        fs::path partial = target;
        // For weight0.bin the download goes to weight0.bin.partial, with weight0.bin.partial.etag
        // beside it.
        partial += ".partial";
        fs::path etag = partial;
        etag += ".etag";
        auto request = vocalith::makeHubRequest(vocalith::ModelRegistry::resolveModel(repo, f.path, "main"));
        auto done = vocalith::DownloadUtils::retryWithBackoff(f.path, 4, 1.0, logger, [&](int attempt) {
            return vocalith::DownloadUtils::downloadFileAttempt(attempt, f.path, request, {partial, etag}, f.size,
                                                                vocalith::DownloadConfig::defaultConfig(), &client);
        });
        // The final name appears only once the retries have returned a finished file. The rename
        // is within the timed span.
        fs::rename(done, target);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Fetches the whole list with a single curl process, whose start-up counts in its time. The config
// file and the target folders are made before the clock starts.
double curl(const std::vector<vocalith::RemoteFile>& files, const fs::path& out, const fs::path& config) {
    {
        // The enclosing block closes the stream, so the config is fully on disk before curl reads
        // it.
        std::ofstream cfg(config);
        for (const auto& f : files) {
            const fs::path target = out / f.path;
            fs::create_directories(target.parent_path());
            // curl pairs each url with an output in order, so the two lines must be written
            // together for every file.
            cfg << "url = \"" << vocalith::ModelRegistry::resolveModel(repo, f.path, "main") << "\"\n";
            cfg << "output = \"" << target.string() << "\"\n";
        }
    }
    auto start = Clock::now();
    // -f turns HTTP error statuses into a failure instead of a saved error page, and --noproxy
    // keeps a proxy set in the environment out of the path to the local hub.
    const std::string command = "curl -sS -f --noproxy '*' --config '" + config.string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "curl failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Compares sizes with the listing, not contents. A missing file ends the run too, as file_size
// throws.
void check(const std::vector<vocalith::RemoteFile>& files, const fs::path& out) {
    for (const auto& f : files) {
        if (static_cast<std::int64_t>(fs::file_size(out / f.path)) != f.size) {
            std::fprintf(stderr, "size mismatch for %s\n", f.path.c_str());
            std::exit(1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 400;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    // In memory when possible, so that the disk does not set the pace for both clients.
    const char* folder = std::getenv("BENCH_DIR");
    // BENCH_DIR wins, then /dev/shm, then /tmp. mkdtemp overwrites the six X's in place, so the
    // pattern has to be a writable string.
    std::string pattern = std::string(folder ? folder : fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") +
                          "/download-bench-XXXXXX";
    const fs::path work = ::mkdtemp(pattern.data());
    const std::int64_t total = generate(work / "hub", megabytes << 20);

    {
        vocalith::testkit::FakeHub hub(work / "hub");
        // Must come before the first listing or download, since their URLs are built from this
        // base.
        vocalith::ModelRegistry::setBaseURL(hub.baseUrl());
        platform::http::HttpClient client;
        auto list = [&] {
            return vocalith::HFTreeLister::listFiles(
                repo, "main", "", [](const std::string&, bool) { return true; },
                [&](const std::string& url) { return vocalith::HFTreeLister::fetchPage(url, client); });
        };
        list();  // the hub hashes every file once for its content ids; not part of the timing
        auto listStart = Clock::now();
        const auto files = list();
        const double listing = std::chrono::duration<double>(Clock::now() - listStart).count();

        double bestOurs = 1e9, bestCurl = 1e9;
        for (int round = 0; round < rounds; ++round) {
            const fs::path a = work / "ours", b = work / "curl";
            // Both folders are emptied outside the timings, so every round downloads all files
            // again.
            fs::remove_all(a);
            fs::remove_all(b);
            // Alternate who goes first, so page-cache effects fall on both.
            if (round % 2 == 0) {
                bestOurs = std::min(bestOurs, ours(files, a, client));
                bestCurl = std::min(bestCurl, curl(files, b, work / "curl.cfg"));
            } else {
                bestCurl = std::min(bestCurl, curl(files, b, work / "curl.cfg"));
                bestOurs = std::min(bestOurs, ours(files, a, client));
            }
            check(files, a);
            check(files, b);
        }
        const double mb = static_cast<double>(total) / (1 << 20);
        std::printf("repository: %zu files, %.1f MiB; listing %.3f s\n", files.size(), mb, listing);
        std::printf("ours: %.3f s (%.0f MiB/s)\n", bestOurs, mb / bestOurs);
        std::printf("curl: %.3f s (%.0f MiB/s)\n", bestCurl, mb / bestCurl);
        // Time is inverse to throughput, so curl's time goes on top: 2.0 s for curl and 1.6 s for
        // ours give 1.25x.
        std::printf("throughput ratio ours/curl: %.3fx (goal >= 0.95x)\n", bestCurl / bestOurs);
    }
    // Runs after the inner block has destroyed the client and then the hub, so the hub no longer
    // serves the folder being deleted.
    fs::remove_all(work);
    return 0;
}
