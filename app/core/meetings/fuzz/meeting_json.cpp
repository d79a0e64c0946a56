// meeting.json as found on disk: the strict reader, the lenient recovery, and the record written
// back from what they read, which must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/core/meetings/MeetingJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<ostrel::Meeting> meeting;
    try {
        meeting = ostrel::decodeMeeting(text);
    } catch (const ostrel::MeetingDecodingError&) {
        if (auto recovered = ostrel::recoverMeeting(text, "6F9619FF-8B86-D011-B42D-00C04FC964FF", std::nullopt))
            meeting = std::move(recovered->meeting);
    }
    if (meeting) {
        // What the store writes is what it reads back.
        try {
            ostrel::decodeMeeting(ostrel::encodeMeeting(*meeting));
        } catch (const ostrel::MeetingDecodingError&) {
            std::abort();
        }
    }
    return 0;
}
