/*
 * Runs one progress session at a time: ensureSession opens it, report feeds it, and finishSession
 * or failSession ends it. The mutex keeps stream_ and isActive_ in step, so an active session
 * always has a stream and report can use it unchecked.
 */
#include "Vocalith/foundation/ProgressEmitter.h"

#include <algorithm>

namespace vocalith {

std::shared_ptr<ProgressEmitter::Stream> ProgressEmitter::ensureSession() {
    std::lock_guard lock(mutex_);
    if (stream_) return stream_;
    stream_ = std::make_shared<Stream>();
    isActive_ = true;
    stream_->push(0.0);
    return stream_;
}

void ProgressEmitter::report(double progress) {
    std::lock_guard lock(mutex_);
    if (!isActive_) return;
    // A stream its consumer has closed drops the value.
    stream_->push(std::clamp(progress, 0.0, 1.0));
}

void ProgressEmitter::finishSession() {
    std::lock_guard lock(mutex_);
    if (!isActive_) return;
    stream_->push(1.0);
    stream_->close();
    // Drops only the emitter's reference; a consumer holding the shared pointer keeps the stream.
    stream_.reset();
    isActive_ = false;
}

void ProgressEmitter::failSession(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (stream_) stream_->close(std::move(error));
    stream_.reset();
    isActive_ = false;
}

bool ProgressEmitter::isActive() const {
    std::lock_guard lock(mutex_);
    return isActive_;
}

}  // namespace vocalith
