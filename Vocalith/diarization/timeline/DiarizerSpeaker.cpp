/*
 * Guards one speaker record, made of a name, a slot and two lists of turns, behind a single mutex.
 * The helpers at the top take no lock and rely on their callers to hold it. The public methods
 * lock once and then work on the fields or helpers directly, because std::mutex is not recursive
 * and a locking method that called another would deadlock. Getters return copies, so a reader's
 * list stays as it was when later turns arrive.
 */
#include "Vocalith/diarization/timeline/DiarizerSpeaker.h"

namespace vocalith {

namespace {
using Lock = std::lock_guard<std::mutex>;

// Each turn is weighted by its own frame duration, so a list may mix turns of different frame
// lengths. An empty list gives 0.
float secondsOf(const std::vector<DiarizerSegment>& segments) {
    float sum = 0.0f;
    for (const auto& s : segments) sum += static_cast<float>(s.length()) * s.frameDurationSeconds;
    return sum;
}

std::int64_t framesOf(const std::vector<DiarizerSegment>& segments) {
    std::int64_t sum = 0;
    for (const auto& s : segments) sum += s.length();
    return sum;
}

// The empty check has to come first, since back() on an empty vector is undefined. The turn is
// copied out before pop_back destroys it.
std::optional<DiarizerSegment> popBack(std::vector<DiarizerSegment>& list) {
    if (list.empty()) return std::nullopt;
    DiarizerSegment last = list.back();
    list.pop_back();
    return last;
}
}  // namespace

DiarizerSpeaker::DiarizerSpeaker(platform::UUID id, int index, std::optional<std::string> name)
    : id_(id), name_(std::move(name)), index_(index) {}

DiarizerSpeaker::DiarizerSpeaker(const Snapshot& snapshot)
    : id_(),
      name_(snapshot.name),
      index_(snapshot.index),
      finalized_(snapshot.finalizedSegments),
      tentative_(snapshot.tentativeSegments) {}

std::optional<std::string> DiarizerSpeaker::name() const {
    Lock lock(mutex_);
    return name_;
}

int DiarizerSpeaker::index() const {
    Lock lock(mutex_);
    return index_;
}

std::vector<DiarizerSegment> DiarizerSpeaker::finalizedSegments() const {
    Lock lock(mutex_);
    return finalized_;
}

void DiarizerSpeaker::setFinalizedSegments(std::vector<DiarizerSegment> segments) {
    Lock lock(mutex_);
    finalized_ = std::move(segments);
}

std::vector<DiarizerSegment> DiarizerSpeaker::tentativeSegments() const {
    Lock lock(mutex_);
    return tentative_;
}

void DiarizerSpeaker::setTentativeSegments(std::vector<DiarizerSegment> segments) {
    Lock lock(mutex_);
    tentative_ = std::move(segments);
}

std::string DiarizerSpeaker::description() const {
    Lock lock(mutex_);
    return name_ ? *name_ : "Speaker " + std::to_string(index_);
}

bool DiarizerSpeaker::hasSegments() const {
    Lock lock(mutex_);
    return !finalized_.empty() || !tentative_.empty();
}

std::size_t DiarizerSpeaker::segmentCount() const {
    Lock lock(mutex_);
    return finalized_.size() + tentative_.size();
}

std::size_t DiarizerSpeaker::finalizedSegmentCount() const {
    Lock lock(mutex_);
    return finalized_.size();
}

std::size_t DiarizerSpeaker::tentativeSegmentCount() const {
    Lock lock(mutex_);
    return tentative_.size();
}

std::optional<DiarizerSegment> DiarizerSpeaker::lastSegment() const {
    Lock lock(mutex_);
    if (!tentative_.empty()) return tentative_.back();
    if (!finalized_.empty()) return finalized_.back();
    return std::nullopt;
}

// Both sums are taken under one lock. With two separate locks, finalize() could move a turn
// between the lists in the middle, and it would be counted twice or not at all.
float DiarizerSpeaker::speechDuration() const {
    Lock lock(mutex_);
    return secondsOf(finalized_) + secondsOf(tentative_);
}

float DiarizerSpeaker::finalizedSpeechDuration() const {
    Lock lock(mutex_);
    return secondsOf(finalized_);
}

float DiarizerSpeaker::tentativeSpeechDuration() const {
    Lock lock(mutex_);
    return secondsOf(tentative_);
}

std::int64_t DiarizerSpeaker::numSpeechFrames() const {
    Lock lock(mutex_);
    return framesOf(finalized_) + framesOf(tentative_);
}

std::int64_t DiarizerSpeaker::numFinalizedSpeechFrames() const {
    Lock lock(mutex_);
    return framesOf(finalized_);
}

std::int64_t DiarizerSpeaker::numTentativeSpeechFrames() const {
    Lock lock(mutex_);
    return framesOf(tentative_);
}

void DiarizerSpeaker::rename(std::optional<std::string> name) {
    Lock lock(mutex_);
    name_ = std::move(name);
}

void DiarizerSpeaker::reassign(int slot) {
    Lock lock(mutex_);
    index_ = slot;
}

void DiarizerSpeaker::finalize() {
    Lock lock(mutex_);
    for (auto& s : tentative_) {
        // The flag is set before the copy, otherwise the turn would arrive in the finalized list
        // still marked tentative.
        s.isFinalized = true;
        finalized_.push_back(s);
    }
    tentative_.clear();
}

// Only the turns go. Id, name and slot stay, so whoever holds the record still refers to the same
// speaker.
void DiarizerSpeaker::reset() {
    Lock lock(mutex_);
    finalized_.clear();
    tentative_.clear();
}

// The slot and the turns come back even when the name is kept. The id is const and is not part of
// a snapshot.
void DiarizerSpeaker::rollback(const Snapshot& snapshot, bool keepingName) {
    Lock lock(mutex_);
    index_ = snapshot.index;
    finalized_ = snapshot.finalizedSegments;
    tentative_ = snapshot.tentativeSegments;
    if (!keepingName) name_ = snapshot.name;
}

DiarizerSpeaker::Snapshot DiarizerSpeaker::takeSnapshot() const {
    Lock lock(mutex_);
    return {name_, index_, finalized_, tentative_};
}

void DiarizerSpeaker::clearTentative(bool keepingCapacity) {
    Lock lock(mutex_);
    // clear() leaves the allocation for the next turns, while the swap with an empty temporary
    // gives the memory back.
    if (keepingCapacity) {
        tentative_.clear();
    } else {
        std::vector<DiarizerSegment>().swap(tentative_);
    }
}

// The turn's own flag is neither read nor changed here; append() is the method that sorts by it.
void DiarizerSpeaker::appendTentative(const DiarizerSegment& segment) {
    Lock lock(mutex_);
    tentative_.push_back(segment);
}

void DiarizerSpeaker::appendFinalized(const DiarizerSegment& segment) {
    Lock lock(mutex_);
    finalized_.push_back(segment);
}

void DiarizerSpeaker::append(const DiarizerSegment& segment) {
    Lock lock(mutex_);
    (segment.isFinalized ? finalized_ : tentative_).push_back(segment);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastTentative() {
    Lock lock(mutex_);
    return popBack(tentative_);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastFinalized() {
    Lock lock(mutex_);
    return popBack(finalized_);
}

// Looks in the named list only: if that one is empty the result is nullopt, even when the other
// has turns.
std::optional<DiarizerSegment> DiarizerSpeaker::popLast(bool fromFinalized) {
    Lock lock(mutex_);
    return popBack(fromFinalized ? finalized_ : tentative_);
}

// With A and B finalized and C tentative, three calls return C, B, A.
std::optional<DiarizerSegment> DiarizerSpeaker::popLast() {
    Lock lock(mutex_);
    return popBack(tentative_.empty() ? finalized_ : tentative_);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastIf(
    const std::function<bool(const DiarizerSegment&)>& predicate) {
    Lock lock(mutex_);
    // The list is chosen once, so the turn shown to the predicate is the one removed.
    auto& list = tentative_.empty() ? finalized_ : tentative_;
    if (list.empty() || !predicate(list.back())) return std::nullopt;
    return popBack(list);
}

}  // namespace vocalith
