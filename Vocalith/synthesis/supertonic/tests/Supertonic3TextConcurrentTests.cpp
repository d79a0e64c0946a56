// The text side from several threads at once: each thread has its own break iterator and
// matchers, the compiled patterns and the normaliser are shared.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Vocalith/synthesis/supertonic/Supertonic3TextChunker.h"
#include "Vocalith/synthesis/supertonic/Supertonic3UnicodeProcessor.h"

namespace vocalith {
namespace {

// Korean and Devanagari take the paths that plain ASCII skips, such as decomposition, and the
// limit of 30 cuts the texts into several chunks.
TEST(Supertonic3TextConcurrent, ThreadsCutAndProcessAsOneThreadDoes) {
    const std::vector<std::pair<std::string, std::string>> texts{
        {"en", "Dr. Smith arrived @ home, e.g., late. He sat down!\n\nA second paragraph follows here."},
        {"ko", "안녕하세요, 만나서 반갑습니다. 오늘 날씨가 정말 좋네요… 내일 봐요!"},
        {"hi", "नमस्ते दुनिया। क़लम और ज़मीन — यह परीक्षण है नमस्ते दुनिया। क़लम और ज़मीन"},
    };
    // One processor serves all the threads; its table is filled before the first of them starts
    // and is only read afterwards.
    Supertonic3UnicodeProcessor processor;
    for (std::int64_t v = 0; v < 0x1200; ++v) processor.indexer.push_back(v);
    const auto run = [&] {
        std::vector<std::vector<std::int64_t>> ids;
        for (const auto& [language, text] : texts)
            for (const auto& chunk : Supertonic3TextChunker::chunkText(text, 30))
                ids.push_back(processor.process({chunk}, {language}).ids[0]);
        return ids;
    };
    // The single-threaded answer is taken first, so it is the yardstick for the threads.
    const auto expected = run();
    // The vector gets its full size here because each thread keeps a reference to its own element;
    // growing it later would leave those references dangling.
    std::vector<std::vector<std::vector<std::int64_t>>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) result = run();
        });
    // Joining comes before the comparison, as the results may be read only once their writers have
    // ended.
    for (auto& t : threads) t.join();
    for (const auto& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace vocalith
