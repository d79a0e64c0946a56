// A provider's event stream, cut into pieces anywhere: the first byte picks the provider's event
// form and the piece size, the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/core/ai/AIClient.h"
#include "app/core/ai/AIError.h"
#include "platform/core/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const ostrel::AIEventParser parsers[] = {ostrel::parseAnthropicEvent, ostrel::parseResponsesEvent,
                                                    ostrel::parseChatCompletionsEvent};
    const auto& parser = parsers[data[0] % 3];
    const std::size_t piece = 1 + data[0] / 3;
    std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    ostrel::AIStreamState state;
    try {
        ostrel::AIEventStreamReader reader(parser, state);
        while (!stream.empty()) {
            reader.feed(stream.substr(0, piece));
            stream.remove_prefix(std::min(piece, stream.size()));
        }
        reader.finish();
    } catch (const platform::Error&) {
    }
    return 0;
}
