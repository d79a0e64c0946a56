// The work a delivery does before its first request: the document of a meeting with a three-hour
// transcript (a line every 4 s, one translation, notes), its serialisation, and the signature.
// Prints time per delivery and the peak heap it takes above what the meeting itself holds.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "app/core/integrations/IntegrationStore.h"
#include "platform/defaults/UserDefaults.h"

namespace {

// Heap accounting: every allocation carries its size in front.
std::atomic<std::int64_t> liveBytes{0};
// Lowered to the current live count at the start of each benchmark iteration, so it holds that
// iteration's high-water mark.
std::atomic<std::int64_t> peakBytes{0};

// The header takes a whole max_align_t although it stores one size_t, so the returned pointer
// keeps the alignment malloc gives.
void* allocate(std::size_t size) {
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (!block) throw std::bad_alloc();
    *block = size;
    // The atomic += yields the updated total, so concurrent allocations each see a count that
    // includes their own bytes. Headers are not counted.
    std::int64_t now = liveBytes += static_cast<std::int64_t>(size);
    std::int64_t peak = peakBytes.load();
    // A failed exchange reloads peak, so the loop ends once another thread has stored a value at
    // least as high: with now 500 and peak 300, a rival store of 600 makes the exchange fail and
    // the loop stop.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

// Accepts only null or pointers from allocate, since it steps back to the header to find the size
// and the block malloc returned.
void release(void* p) noexcept {
    if (!p) return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(p) - sizeof(std::max_align_t));
    liveBytes -= static_cast<std::int64_t>(*block);
    std::free(block);
}

ostrel::Meeting threeHourMeeting() {
    using namespace std::chrono;
    ostrel::Meeting m;
    m.title = "Quarterly planning with the whole team";
    m.startedAt = sys_days(2025y / March / 4) + hours(9);
    m.endedAt = m.startedAt + hours(3);
    for (int i = 0; i < 12; ++i) {
        std::string n = std::to_string(i);
        m.attendees.push_back({std::string("Person ").append(n), std::string("p").append(n).append("@example.com")});
    }
    const std::string words = "we should ship the release on friday and move the review to next week, café ok";
    std::vector<std::string> french;
    // Gives 10800 / 4 = 2700 lines, the last starting at 10796 s.
    for (double t = 0; t < 3 * 3600; t += 4) {
        std::string speaker = "Speaker ";
        // Steps of 4 modulo 5 still reach all five speakers: t = 0, 4, 8, 12, 16 gives 1, 5, 4, 3,
        // 2.
        speaker += std::to_string(1 + static_cast<int>(t) % 5);
        m.transcript.push_back({ostrel::UUID(), t, t + 3.7, std::move(speaker), words});
        // One entry per transcript line, so both lists have equal length and order.
        french.push_back("nous devrions livrer la version vendredi et déplacer la revue à la semaine prochaine");
    }
    m.translations["French"] = std::move(french);
    m.summary = std::string(3000, 'x');
    m.summaryLanguage = "English";
    return m;
}

void BM_BuildSerialiseAndSign(benchmark::State& state) {
    auto defaults = std::make_shared<platform::defaults::UserDefaults>(
        std::filesystem::temp_directory_path() / "ostrel-bench-delivery" / "defaults.json");
    // Replaces the process-wide defaults with a file in the temp directory; the old ones are put
    // back after the loop.
    auto previous = platform::defaults::UserDefaults::setStandard(defaults);
    const ostrel::Meeting meeting = threeHourMeeting();
    const std::string secret = ostrel::IntegrationStore::newSecret();
    std::size_t bodyBytes = 0;
    std::int64_t peakAbove = 0;
    for (auto _ : state) {
        // Taken after the meeting is built, so its memory is excluded from the peak.
        const std::int64_t base = liveBytes.load();
        peakBytes = base;
        auto document = ostrel::IntegrationStore::payload(ostrel::WebhookEvent::transcribed, meeting, true,
                                                          ostrel::UUID(), std::chrono::system_clock::now());
        auto body = ostrel::IntegrationStore::serialise(document);
        // Lets go of the document before signing, so this handle does not keep it alive while the
        // signature is computed.
        document = nullptr;
        auto signature = ostrel::IntegrationStore::signature(secret, "1741078800", *body);
        benchmark::DoNotOptimize(signature);
        bodyBytes = body->size();
        peakAbove = std::max(peakAbove, peakBytes.load() - base);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bodyBytes));
    state.counters["segments"] = static_cast<double>(meeting.transcript.size());
    state.counters["body_MB"] = static_cast<double>(bodyBytes) / 1e6;
    state.counters["peak_heap_MB"] = static_cast<double>(peakAbove) / 1e6;
    platform::defaults::UserDefaults::setStandard(previous);
}
BENCHMARK(BM_BuildSerialiseAndSign)->Unit(benchmark::kMillisecond);

}  // namespace

// Replacement operators must be at global scope, and they count allocations from the whole
// program, libraries included.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
// The size argument is ignored because the header already records it.
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

BENCHMARK_MAIN();
