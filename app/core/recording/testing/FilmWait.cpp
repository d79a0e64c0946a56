/*
 * Polls the recorder through its own queue until one segment's first and last frames lie far
 * enough apart.
 */
#include "app/core/recording/testing/FilmWait.h"

#include "platform/testsupport/Wait.h"

namespace ostrel::testing {

bool waitForFilm(Recorder& recorder, std::size_t segment, double seconds) {
    return testsupport::waitUntil([&] {
        return recorder.queue().sync([&] {
            const auto& writers = recorder.videoWriters();
            if (writers.size() <= segment) return false;
            const auto& writer = *writers[segment];
            // Both times are empty before the first frame, so they are tested before use.
            return writer.firstPTS() && writer.last() && (writer.last()->pts - *writer.firstPTS()).toSeconds() >= seconds;
        });
    });
}

}  // namespace ostrel::testing
