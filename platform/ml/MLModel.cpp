/*
 * Loads compiled model folders, keeps the memory of their states and runs predictions through a
 * backend found by name. `load` reads the manifest, picks a function and has the backend build the
 * model. Predictions then check their inputs and backings and meet in `runBackend`, which locks
 * the state, calls the backend and brings the outputs to their declared type and place. Results
 * come back either as a provider whose memory is recycled, or in slots the caller keeps between
 * calls. States and slots are made from a loaded model and are checked against it on each
 * prediction.
 */
#include "platform/ml/MLModel.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "platform/core/HugePages.h"
#include "platform/log/Log.h"

namespace platform::ml {

namespace fs = std::filesystem;

namespace {

const platform::log::Logger& logger() {
    static const platform::log::Logger l("MLModel");
    return l;
}

std::shared_ptr<const platform::Error> fileNotFound(const fs::path& path) {
    return std::make_shared<const platform::Error>(std::string(platform::domains::cocoa), 260,
                                                   "The file \"" + path.filename().string() + "\" couldn't be opened "
                                                   "because there is no such file.");
}

// {"a", "b"} gives "a, b"; an empty list gives "none", so that messages listing functions or
// backends still read as sentences.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "none" : out;
}

MLFeatureDescription describe(const MLFeatureSpec& spec) {
    MLFeatureDescription d;
    d.name = spec.name;
    d.type = MLFeatureType::multiArray;
    d.multiArrayConstraint = MLMultiArrayConstraint{spec.shape, spec.dataType, spec.shapeConstraint};
    return d;
}

// Turns whatever a backend throws into Core ML's error, keeping the cause underneath.
[[noreturn]] void rethrowAsModelError(const std::string& context) {
    try {
        // Throws the exception now being handled once more to sort it by type, so this function
        // may only be called from inside a catch block; elsewhere a bare throw ends the program.
        // Something that matches none of the handlers leaves as it is.
        throw;
    } catch (const MLModelError&) {
        // Already in the right form: its code is kept and the context is not added.
        throw;
    } catch (const platform::Error& e) {
        throw MLModelError(MLModelErrorCode::generic, context + ": " + e.description(), e.share());
    } catch (const std::exception& e) {
        throw MLModelError(MLModelErrorCode::generic, context + ": " + e.what(),
                           std::make_shared<const platform::Error>("std::exception", 0, e.what()));
    }
}


// Arrays for one call: on the stack for the usual handful, on the heap beyond.
class ArraySlots {
public:
    explicit ArraySlots(std::size_t count) : count_(count) {
        // With 8 arrays everything stays inline; with 9 all of them live on the heap and the
        // inline ones stay null.
        if (count > inlineCount) heap_.resize(count);
    }
    // The span points into this object, so it must not be used after the object is gone or moved.
    std::span<std::shared_ptr<MLMultiArray>> span() noexcept {
        return count_ > inlineCount ? std::span(heap_) : std::span(inline_.data(), count_);
    }
    std::span<const std::shared_ptr<MLMultiArray>> span() const noexcept {
        return count_ > inlineCount ? std::span(heap_) : std::span(inline_.data(), count_);
    }

private:
    static constexpr std::size_t inlineCount = 8;
    std::size_t count_;
    std::array<std::shared_ptr<MLMultiArray>, inlineCount> inline_;
    std::vector<std::shared_ptr<MLMultiArray>> heap_;
};

}  // namespace

namespace detail {

// A function's output names in declared order, and where each stands: a model with a large cache
// has its dozens of outputs read by name after every step, and a scan of the names for each of
// them cost more than the rest of the step's host work.
struct OutputNames {
    // Must not change once `index` is filled: the keys there are views into these strings, and a
    // growing vector would move them.
    std::vector<std::string> names;
    std::unordered_map<std::string_view, std::size_t> index;  // into `names`; the first of a name
};

}  // namespace detail

namespace {

// A prediction's outputs by their declared names.
class PredictionResult final : public MLFeatureProvider {
public:
    // `outputs` must be in the order of `names` and as long, because lookups use a name's position
    // there as the index of its array.
    PredictionResult(std::shared_ptr<const detail::OutputNames> names, std::span<std::shared_ptr<MLMultiArray>> outputs)
        : names_(std::move(names)), outputs_(outputs.size()) {
        auto slots = outputs_.span();
        // Takes the arrays over, leaving the caller's slots null, so that the result holds no more
        // references than needed.
        for (std::size_t i = 0; i < outputs.size(); ++i) slots[i] = std::move(outputs[i]);
    }

    // Letting the outputs go is part of the prediction (see PredictionReleaseTimer).
    ~PredictionResult() override {
        const detail::PredictionReleaseTimer timer;
        // Done here and not left to the member's own destructor, which runs after this body and so
        // after the timer has stopped.
        for (auto& slot : outputs_.span()) slot.reset();
    }
    PredictionResult(const PredictionResult&) = delete;
    PredictionResult& operator=(const PredictionResult&) = delete;

    // An output a backend left out is not in the result.
    std::set<std::string> featureNames() const override {
        std::set<std::string> names;
        const auto slots = outputs_.span();
        for (std::size_t i = 0; i < names_->names.size(); ++i)
            if (slots[i]) names.insert(names_->names[i]);
        return names;
    }
    std::optional<MLFeatureValue> featureValue(const std::string& featureName) const override {
        const auto slots = outputs_.span();
        const auto found = names_->index.find(featureName);
        // An unknown name and an output the backend left out look the same to the caller.
        if (found == names_->index.end() || !slots[found->second]) return std::nullopt;
        return MLFeatureValue(slots[found->second]);
    }
    std::shared_ptr<MLMultiArray> multiArray(const std::string& featureName) const override {
        const auto found = names_->index.find(featureName);
        return found == names_->index.end() ? nullptr : outputs_.span()[found->second];
    }

private:
    std::shared_ptr<const detail::OutputNames> names_;
    ArraySlots outputs_;
};

}  // namespace

namespace detail {

// Memory for prediction results, taken back when a result is released, so that a model predicting
// into output backings again and again never touches the heap once warm. Results may outlive the
// model: each holds the pool through its allocator.
class ResultPool {
public:
    // Reserving all the room now means the push_back in `deallocate` does not allocate, which that
    // function relies on to be noexcept.
    ResultPool() { free_.reserve(capacity); }
    ~ResultPool() {
        for (void* block : free_) ::operator delete(block);
    }

    void* allocate(std::size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            // The first request fixes the size that is recycled. All blocks in `free_` have this
            // size, so any of them can serve a matching request; other sizes go to the heap and
            // back.
            if (blockSize_ == 0) blockSize_ = bytes;
            if (bytes == blockSize_ && !free_.empty()) {
                void* block = free_.back();
                free_.pop_back();
                return block;
            }
        }
        // Outside the lock, so a slow heap call does not hold up other threads that could be
        // served from the pool.
        return ::operator new(bytes);
    }

    void deallocate(void* block, std::size_t bytes) noexcept {
        {
            std::lock_guard lock(mutex_);
            // If 40 results are released with the pool empty, 32 blocks are kept and the other 8
            // go back to the heap.
            if (bytes == blockSize_ && free_.size() < capacity) {
                free_.push_back(block);
                return;
            }
        }
        ::operator delete(block);
    }

private:
    static constexpr std::size_t capacity = 32;  // results alive at once that are still recycled
    std::mutex mutex_;
    std::size_t blockSize_ = 0;
    std::vector<void*> free_;
};

}  // namespace detail

namespace {

// Lets std::allocate_shared draw from a ResultPool. The library rebinds the allocator to its own
// type, which holds the reference counts and the object in one block, and so the converting
// constructor has to hand on the same pool.
template <typename T>
struct ResultAllocator {
    using value_type = T;
    explicit ResultAllocator(std::shared_ptr<detail::ResultPool> pool) noexcept : pool(std::move(pool)) {}
    template <typename U>
    ResultAllocator(const ResultAllocator<U>& other) noexcept : pool(other.pool) {}  // NOLINT: rebinding

    T* allocate(std::size_t n) { return static_cast<T*>(pool->allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { pool->deallocate(p, n * sizeof(T)); }
    // Allocators are equal when either can release what the other allocated, which here means that
    // they share a pool.
    template <typename U>
    bool operator==(const ResultAllocator<U>& other) const noexcept { return pool == other.pool; }

    std::shared_ptr<detail::ResultPool> pool;
};

}  // namespace

// ---- prediction timing ----

namespace {
// The timers read this with relaxed ordering: it is a plain switch, and no other data is published
// through it.
std::atomic<bool> timingEnabled{false};
// Nanoseconds, added up over all threads. Predictions that run at the same time each add their
// full duration, so the total can exceed the wall-clock time.
std::atomic<std::int64_t> timingTotal{0};

// Adds the time from its construction to the end of its scope, including when that scope is left
// by an exception.
class PredictionTimer {
public:
    PredictionTimer() : on_(timingEnabled.load(std::memory_order_relaxed)) {
        if (on_) start_ = std::chrono::steady_clock::now();
    }
    ~PredictionTimer() {
        if (on_)
            timingTotal.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now() - start_).count(),
                                  std::memory_order_relaxed);
    }
    PredictionTimer(const PredictionTimer&) = delete;
    PredictionTimer& operator=(const PredictionTimer&) = delete;

private:
    // Read once at the start, so switching timing on during a call cannot make the destructor
    // subtract a start that was not taken.
    bool on_;
    std::chrono::steady_clock::time_point start_;
};
}  // namespace

namespace {
// Releasing one thing can release others that open a timer of their own. Only the outermost timer
// on a thread measures, so nested ones do not count the same time again.
thread_local int releaseTimers = 0;  // timers open on this thread
}  // namespace

// The count is the first operand and goes up even when timing is off; the destructor takes it down
// in every case, so the two stay balanced if timing is switched in between.
detail::PredictionReleaseTimer::PredictionReleaseTimer() noexcept
    : on_(releaseTimers++ == 0 && timingEnabled.load(std::memory_order_relaxed)) {
    if (on_) start_ = std::chrono::steady_clock::now();
}

detail::PredictionReleaseTimer::~PredictionReleaseTimer() {
    if (on_)
        timingTotal.fetch_add(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count(),
            std::memory_order_relaxed);
    --releaseTimers;
}

// Timers already running keep the setting they started with.
void MLPredictionTiming::setEnabled(bool enabled) noexcept { timingEnabled.store(enabled); }
bool MLPredictionTiming::isEnabled() noexcept { return timingEnabled.load(); }
std::chrono::nanoseconds MLPredictionTiming::total() noexcept {
    return std::chrono::nanoseconds(timingTotal.load());
}
// A timer open at this moment still adds its whole span afterwards, including the part before the
// reset.
void MLPredictionTiming::reset() noexcept { timingTotal.store(0); }

// ---- MLState ----

namespace detail {

// The memory of one state's buffers: a single anonymous mapping, zero-filled by the kernel and on
// huge pages where the kernel gives them. A large model's state holds hundreds of megabytes and is
// made afresh for every utterance; filled by hand on 4 KB pages, faulting it in cost more than
// the copy that fills it.
class StateMemory {
public:
    // The extra 2 MiB leave room to move the start up to a huge-page boundary and still have
    // `bytes` bytes behind it. The sum cannot overflow for an MLState, which limits its total to
    // half of size_t.
    explicit StateMemory(std::size_t bytes) : bytes_(bytes), length_(bytes + hugePage) {
        void* p = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw MLModelError(MLModelErrorCode::generic, "Out of memory for a model state of " + std::to_string(bytes) +
                                                              " bytes");
        mapping_ = p;
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        // Rounds up to the next multiple of 2 MiB: a mapping at 0x7f0000123000 gives data at
        // 0x7f0000200000, and one already on a boundary stays where it is.
        data_ = reinterpret_cast<char*>((start + hugePage - 1) & ~std::uintptr_t(hugePage - 1));
        platform::adviseHugePages(data_, bytes, true);
    }
    // Unmaps from the mapping's own start over its full length; `data_` may lie further in.
    ~StateMemory() { ::munmap(mapping_, length_); }
    StateMemory(const StateMemory&) = delete;
    StateMemory& operator=(const StateMemory&) = delete;
    char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return bytes_; }

private:
    static constexpr std::size_t hugePage = std::size_t(1) << 21;
    std::size_t bytes_;
    std::size_t length_;
    void* mapping_ = nullptr;
    char* data_ = nullptr;
};

// The memory of a model's last released state, kept for its next one. Mapping a state afresh
// costs the kernel's zeroing and, for huge pages, its compaction (a 252 MB state: 60 ms to half a
// second on a busy machine); clearing memory already mapped costs a plain write.
class StateMemoryPool : public std::enable_shared_from_this<StateMemoryPool> {
public:
    // Memory of `bytes` bytes, zero-filled or (without `zeroFill`) as the last state left it,
    // released back here when the last holder lets it go (or unmapped, when the pool is gone or
    // already holds a spare).
    std::shared_ptr<StateMemory> take(std::size_t bytes, bool zeroFill) {
        std::unique_ptr<StateMemory> memory;
        {
            // The lock covers only the handover of the pointer. Mapping and clearing hundreds of
            // megabytes happen outside it, so other threads can take and release memory meanwhile.
            std::lock_guard lock(mutex_);
            // Only an exact match in size is reused. A spare of another size stays where it is,
            // and a new mapping is made.
            if (spare_ && spare_->size() == bytes) memory = std::move(spare_);
        }
        if (!memory) memory = std::make_unique<StateMemory>(bytes);  // the kernel's zeros
        else if (zeroFill) std::memset(memory->data(), 0, bytes);
        // The deleter holds the pool weakly, so a state that outlives its model does not keep the
        // pool alive. This needs the pool itself to be owned by a shared_ptr; otherwise
        // weak_from_this is empty and each release unmaps.
        return {memory.release(), [pool = weak_from_this()](StateMemory* released) {
                    std::unique_ptr<StateMemory> owned(released);
                    if (const auto alive = pool.lock()) alive->keep(std::move(owned));
                }};
    }

private:
    void keep(std::unique_ptr<StateMemory> memory) noexcept {
        std::lock_guard lock(mutex_);
        if (!spare_) spare_ = std::move(memory);
        // else: unmapped on leaving, after the lock
    }

    std::mutex mutex_;
    std::unique_ptr<StateMemory> spare_;
};

}  // namespace detail

MLState::MLState(std::string modelIdentity, std::vector<MLFeatureSpec> specs,
                 const std::shared_ptr<detail::StateMemoryPool>& memoryPool, bool zeroFill)
    : modelIdentity_(std::move(modelIdentity)), specs_(std::move(specs)) {
    // Buffers lie one after the other, each on a 64-byte boundary.
    std::vector<std::size_t> offsets;
    std::size_t total = 0;
    for (const auto& s : specs_) {
        // Starts at the size of one element and is multiplied by each dimension. A zero dimension
        // makes it 0, and a scalar without dimensions stays at one element. A negative dimension
        // is refused before the cast, which would make it huge.
        std::size_t bytes = elementSize(s.dataType);
        for (const std::int64_t d : s.shape)
            if (d < 0 || __builtin_mul_overflow(bytes, static_cast<std::size_t>(d), &bytes))
                throw MLModelError(MLModelErrorCode::generic, "State \"" + s.name + "\" has shape " +
                                                                  describeShape(s.shape) + ", too large");
        offsets.push_back(total);
        // A 60-byte buffer moves the total on by 64 and a 100-byte one by 128. Counting an empty
        // buffer as one byte gives it 64 bytes too, so no two buffers share an address. The limit
        // at half of size_t leaves room for what StateMemory adds.
        if (__builtin_add_overflow(total, (std::max<std::size_t>(bytes, 1) + 63) / 64 * 64, &total) ||
            total > std::numeric_limits<std::size_t>::max() / 2)
            throw MLModelError(MLModelErrorCode::generic, "The model's states are too large");
    }
    // Each buffer's deleter captures this pointer and does nothing else. The memory therefore goes
    // back to the pool when the last buffer is let go, even if that buffer has outlived the state.
    const auto memory = memoryPool->take(total, zeroFill);
    for (std::size_t i = 0; i < specs_.size(); ++i)
        buffers_.push_back(MLMultiArray::make(memory->data() + offsets[i], specs_[i].shape, specs_[i].dataType,
                                              contiguousStrides(specs_[i].shape), [memory](void*) {}));
}

// Runs `body` under the lock that predictions with this state also take, so it sees no
// half-finished step. The mutex is not recursive: `body` must not predict with this state or call
// this method on it again.
void MLState::withMultiArray(const std::string& name, const std::function<void(MLMultiArray&)>& body) {
    for (std::size_t i = 0; i < specs_.size(); ++i) {
        if (specs_[i].name == name) {
            std::lock_guard lock(mutex_);
            // The backend may keep the state in a form of its own between predictions, newer than
            // the buffers. It is written back first so that `body` reads current values, then
            // dropped, because `body` may change the buffers and the cache would be stale.
            if (cache_) {
                cache_->writeBack(buffers_);
                cache_.reset();
            }
            body(*buffers_[i]);
            return;
        }
    }
    throw std::out_of_range("The model state has no buffer \"" + name + "\"");
}

std::vector<std::string> MLState::names() const {
    std::vector<std::string> names;
    for (const auto& s : specs_) names.push_back(s.name);
    return names;
}

// ---- loading ----

bool MLModel::hasCompleteFiles(const fs::path& contentsOf) noexcept {
    // Reading the manifest can throw, and the function is noexcept: whatever goes wrong here
    // counts as incomplete.
    try {
        std::error_code ec;
        if (!fs::is_directory(contentsOf, ec) || !fs::is_regular_file(contentsOf / MLModelManifest::compiledMarkerName, ec))
            return false;
        const auto file = MLModelManifest::read(contentsOf).backendFile();
        // A manifest that names no backend file needs nothing beyond the marker and itself.
        if (!file) return true;
        const fs::path weights = contentsOf / *file;
        // `ec` has to be tested last. On failure file_size returns the largest possible number,
        // which passes the test for being above zero.
        return fs::is_regular_file(weights, ec) && fs::file_size(weights, ec) > 0 && !ec;
    } catch (...) {
        return false;
    }
}

std::shared_ptr<MLModel> MLModel::load(const fs::path& contentsOf, const MLModelConfiguration& configuration) {
    std::error_code ec;
    // The checks go from the general to the particular, so each failure gets its own message:
    // nothing there, not a folder, or a folder that was not compiled.
    if (!fs::exists(contentsOf, ec))
        throw MLModelError(MLModelErrorCode::io, "Model not found at " + contentsOf.string(), fileNotFound(contentsOf));
    if (!fs::is_directory(contentsOf, ec))
        throw MLModelError(MLModelErrorCode::io, "Not a compiled model folder: " + contentsOf.string());
    if (!fs::exists(contentsOf / MLModelManifest::compiledMarkerName, ec))
        throw MLModelError(MLModelErrorCode::io,
                           "Missing coremldata.bin in compiled model " + contentsOf.string() +
                               " (a package folder must be compiled first)",
                           fileNotFound(contentsOf / MLModelManifest::compiledMarkerName));

    std::shared_ptr<MLModel> model(new MLModel);
    model->folder_ = contentsOf;
    // States are matched to models by this string. Resolving links and dots makes two loads of one
    // folder equal, whichever path they used, so a state made by one is accepted by the other. The
    // absolute path stands in if resolving fails.
    model->identity_ = fs::weakly_canonical(contentsOf, ec).string();
    if (ec) model->identity_ = fs::absolute(contentsOf).string();
    model->configuration_ = configuration;
    model->manifest_ = MLModelManifest::read(contentsOf);
    // Refers to the model's own copy, as does the `function` pointer taken from it below, so both
    // stay valid to the end of this function.
    const auto& manifest = model->manifest_;

    std::vector<std::string> functionNames;
    for (const auto& f : manifest.functions) functionNames.push_back(f.name);
    const MLFunctionSpec* function = manifest.function(configuration.functionName);
    if (function == nullptr)
        throw MLModelError(MLModelErrorCode::generic, "Function \"" + configuration.functionName.value_or("") +
                                                          "\" not found in " + contentsOf.string() +
                                                          " (functions: " + joined(functionNames) + ")");
    model->function_ = *function;
    auto outputNames = std::make_shared<detail::OutputNames>();
    for (const auto& out : function->outputs) outputNames->names.push_back(out.name);
    // Runs only after all names are in place, because the keys are views into them. `emplace`
    // keeps the first entry, so a repeated name resolves to its first position.
    for (std::size_t i = 0; i < outputNames->names.size(); ++i) outputNames->index.emplace(outputNames->names[i], i);
    model->outputNames_ = std::move(outputNames);
    model->resultPool_ = std::make_shared<detail::ResultPool>();
    model->stateMemoryPool_ = std::make_shared<detail::StateMemoryPool>();

    MLBackendLoader loader = findMLModelBackend(manifest.backend);
    if (!loader)
        throw MLModelError(MLModelErrorCode::generic, "Unknown model backend \"" + manifest.backend + "\" in " +
                                                          (contentsOf / MLModelManifest::fileName).string() +
                                                          " (registered backends: " +
                                                          joined(registeredMLModelBackends()) + ")");
    try {
        model->backend_ = loader(MLBackendLoadRequest{contentsOf, manifest, model->function_, configuration});
    } catch (...) {
        rethrowAsModelError("Cannot load " + contentsOf.string());
    }
    // From here on `backend_` is not null, which the prediction code relies on without checking.
    if (!model->backend_)
        throw MLModelError(MLModelErrorCode::generic, "Backend \"" + manifest.backend + "\" gave no model for " +
                                                          contentsOf.string());

    auto& d = model->description_;
    for (const auto& in : function->inputs) d.inputDescriptionsByName.emplace(in.name, describe(in));
    for (const auto& out : function->outputs) d.outputDescriptionsByName.emplace(out.name, describe(out));
    // States are taken from the manifest and not from the chosen function, so the description
    // lists the same ones whichever function was loaded.
    for (const auto& s : manifest.states) {
        MLFeatureDescription sd;
        sd.name = s.name;
        sd.type = MLFeatureType::state;
        sd.stateConstraint = MLStateConstraint{s.shape, s.dataType};
        d.stateDescriptionsByName.emplace(s.name, std::move(sd));
    }
    d.creatorDefinedMetadata = manifest.creatorDefinedMetadata;
    d.functionNames = functionNames;
    d.functionName = function->name;

    std::ostringstream line;
    line << "Loaded " << contentsOf.filename().string() << " (backend " << manifest.backend << ", function "
         << function->name << ") for compute units " << computeUnitsName(configuration.computeUnits) << " ("
         << static_cast<int>(configuration.computeUnits) << "); running on the CPU";
    logger().info(line.str());
    return model;
}

namespace {

// Copies the package folder without following its links: a link whose target lies outside the
// package is refused (following it could copy the home folder or the whole file system), and a link
// inside it becomes a relative link to the same place in the copy, so a link to an ancestor cannot
// make the copy recurse.
void copyPackage(const fs::path& at, const fs::path& to) {
    // Link targets are resolved to canonical paths, so the root has to be canonical as well. If
    // `at` led through a link itself, the comparison would put every target outside.
    const fs::path root = fs::canonical(at);
    const auto inside = [&](const fs::path& p) {
        // With the root /a/pkg, /a/pkg/x gives "x" and is inside, while /a/other gives "../other"
        // and is not. The root itself gives "." and counts as inside. An empty result means that
        // no relative path exists.
        const auto rel = p.lexically_relative(root);
        return !rel.empty() && *rel.begin() != "..";
    };
    // Creates one level only, so the parent folder must exist already.
    fs::create_directory(to);
    std::vector<std::pair<fs::path, fs::path>> links;  // (place in the copy, target's place in the package)
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = it->path().lexically_relative(root);
        // Asked before is_directory, which looks through a link at its target and would turn a
        // linked folder into an empty real one. The iterator does not descend into linked folders
        // by default, so each link is met once, as a link.
        if (it->is_symlink()) {
            // Resolved from the link's own folder, so a dangling link is judged by where it points.
            const fs::path target = fs::weakly_canonical(it->path().parent_path() / fs::read_symlink(it->path()));
            if (!inside(target))
                throw MLModelError(MLModelErrorCode::io, "Cannot compile " + at.string() + ": the link " + rel.string() +
                                                             " points outside the package");
            links.emplace_back(rel, target.lexically_relative(root));
        } else if (it->is_directory()) {
            // The walk meets a folder before its contents, so the parent of whatever is copied is
            // already there.
            fs::create_directory(to / rel);
        } else {
            fs::copy_file(it->path(), to / rel);
        }
    }
    for (const auto& [rel, target] : links) {
        const fs::path place = to / rel;
        // The target is expressed from the folder the link stands in: a link at a/b/l to c/x is
        // written as ../../c/x. The copy can then be moved as a whole without breaking it.
        fs::create_symlink((to / target).lexically_normal().lexically_relative(place.parent_path()), place);
    }
}

}  // namespace

// Makes a loadable folder out of a package, inside a new folder under the system's temporary
// directory. On success that folder is left for the caller to move or remove.
fs::path MLModel::compileModel(const fs::path& at) {
    std::error_code ec;
    if (!fs::is_directory(at, ec))
        throw MLModelError(MLModelErrorCode::io, "Model package not found at " + at.string(), fileNotFound(at));
    MLModelManifest manifest = MLModelManifest::read(at);  // refuses a package that could never load

    std::random_device random;
    std::ostringstream name;
    // Two random draws in the name keep compilations that run at the same time, even in different
    // processes, out of each other's folders.
    name << "ostrel-mlcompile-" << std::hex << random() << random();
    const fs::path folder = fs::temp_directory_path() / name.str();
    // Only the last extension is replaced: Voice.mlpackage becomes Voice.mlmodelc.
    const fs::path compiled = folder / (at.stem().string() + ".mlmodelc");
    try {
        fs::create_directories(folder);
        copyPackage(at, compiled);
        manifest.writeCompiledModel(compiled);
    } catch (const fs::filesystem_error& e) {
        // The overload with an error code does not throw when the removal fails, so the caller
        // gets the error that stopped the compilation.
        fs::remove_all(folder, ec);
        throw MLModelError(MLModelErrorCode::io, "Cannot compile " + at.string() + ": " + e.what());
    } catch (const MLModelError&) {
        fs::remove_all(folder, ec);
        throw;
    }
    logger().info("Compiled " + at.filename().string() + " to " + compiled.string());
    return compiled;
}

std::shared_ptr<MLState> MLModel::makeState() const { return newState(true); }

// The buffers may still hold what an earlier state of this model left in them, so the caller must
// fill them before the first prediction reads them.
std::shared_ptr<MLState> MLModel::makeStateForOverwrite() const { return newState(false); }

std::shared_ptr<MLState> MLModel::newState(bool zeroFill) const {
    if (manifest_.states.empty())
        throw MLModelError(MLModelErrorCode::generic, "The model " + folder_.filename().string() +
                                                          " declares no state");
    return std::shared_ptr<MLState>(new MLState(identity_, manifest_.states, stateMemoryPool_, zeroFill));
}

// ---- prediction ----

std::shared_ptr<MLFeatureProvider> MLModel::prediction(const MLFeatureProvider& input,
                                                       const MLPredictionOptions& options) const {
    return predict(input, nullptr, options);
}

std::shared_ptr<MLFeatureProvider> MLModel::prediction(const MLFeatureProvider& input, MLState& state,
                                                       const MLPredictionOptions& options) const {
    return predict(input, &state, options);
}

std::shared_ptr<MLBatchProvider> MLModel::predictions(const MLBatchProvider& fromBatch,
                                                     const MLPredictionOptions& options) const {
    // Backings name one array per output, and every item of the batch would write its result into
    // the same memory.
    if (!options.outputBackings.empty())
        throw MLModelError(MLModelErrorCode::featureType,
                           "Output backings cannot serve a batch prediction (model " + folder_.filename().string() + ")");
    std::vector<std::shared_ptr<MLFeatureProvider>> results;
    // A negative count is raised to zero first, since the cast would otherwise ask for an enormous
    // reservation.
    results.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, fromBatch.count())));
    for (std::int64_t i = 0; i < fromBatch.count(); ++i) {
        auto item = fromBatch.features(i);
        if (!item) throw MLModelError(MLModelErrorCode::featureType, "Batch item " + std::to_string(i) + " is empty");
        // Items run one after the other without a state, so a stateful model fails at the first.
        // An error in any item ends the batch and drops the results before it.
        results.push_back(predict(*item, nullptr, options));
    }
    return std::make_shared<MLArrayBatchProvider>(std::move(results));
}

namespace {

MLModelError featureError(const fs::path& folder, const std::string& what) {
    return MLModelError(MLModelErrorCode::featureType, what + " (model " + folder.filename().string() + ")");
}

void checkInputShape(const fs::path& folder, const MLFeatureSpec& spec, const MLMultiArray& array) {
    if (!spec.accepts(array.shape()))
        throw featureError(folder, "Input \"" + spec.name + "\" has shape " + describeShape(array.shape()) +
                                       " where the model expects " + describeShape(spec.shape));
}

// Stricter than the check on inputs: an input of another element type is converted into a copy,
// but a backing is the caller's own memory and must already have the type and shape the model
// gives.
void checkBacking(const fs::path& folder, const MLFeatureSpec& spec, const std::shared_ptr<MLMultiArray>& array) {
    if (!array) throw featureError(folder, "Output backing for \"" + spec.name + "\" is empty");
    if (array->dataType() != spec.dataType || !spec.accepts(array->shape()))
        throw featureError(folder, "Output backing for \"" + spec.name + "\" is " +
                                       std::string(dataTypeName(array->dataType())) + " " +
                                       describeShape(array->shape()) + " where the model gives " +
                                       std::string(dataTypeName(spec.dataType)) + " " + describeShape(spec.shape));
}

}  // namespace

std::shared_ptr<MLFeatureProvider> MLModel::predict(const MLFeatureProvider& input, MLState* state,
                                                    const MLPredictionOptions& options) const {
    // Declared first so that checking and converting the inputs count as prediction time, on
    // failed calls too.
    const PredictionTimer timer;
    // Nothing here allocates on the way to a result, unless an input needs converting: the decoders
    // call this once per audio frame. Messages are built only on failure.
    ArraySlots inputSlots(function_.inputs.size());
    const auto inputs = inputSlots.span();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto& spec = function_.inputs[i];
        // Asks for the value and not directly for the array, so that a missing input and one of
        // the wrong kind get different messages.
        auto value = input.featureValue(spec.name);
        if (!value) throw featureError(folder_, "Required input \"" + spec.name + "\" was not given");
        // An owning copy: a provider may build its values on request, and the array has to last
        // until the backend is done with it.
        auto array = value->multiArrayValue();
        if (!array)
            throw featureError(folder_, "Input \"" + spec.name + "\" is a " +
                                            std::string(featureTypeName(value->type())) + ", not a multi-array");
        checkInputShape(folder_, spec, *array);
        // The conversion goes into a new array; the caller's input is left as it was.
        if (array->dataType() != spec.dataType) array = convertedCopy(*array, spec.dataType);
        inputs[i] = std::move(array);
    }

    ArraySlots backingSlots(function_.outputs.size());
    const auto backings = backingSlots.span();
    // A name that is no output of the function is an error, not ignored. Outputs without a backing
    // keep a null slot, which tells `runBackend` to hand out the backend's own array.
    for (const auto& [name, array] : options.outputBackings) {
        std::size_t i = 0;
        while (i < function_.outputs.size() && function_.outputs[i].name != name) ++i;
        if (i == function_.outputs.size())
            throw featureError(folder_, "Output backing for unknown output \"" + name + "\"");
        checkBacking(folder_, function_.outputs[i], array);
        backings[i] = array;
    }

    ArraySlots outputSlots(function_.outputs.size());
    const auto outputs = outputSlots.span();
    runBackend(inputs, backings, state, outputs);
    // The result object takes its memory from the pool and moves the arrays out of the slots. It
    // shares the name table with the model, so it can be read after the model is gone.
    return std::allocate_shared<PredictionResult>(ResultAllocator<PredictionResult>(resultPool_), outputNames_,
                                                  outputs);
}

void MLModel::prediction(MLPredictionSlots& slots) const { predictInto(slots, nullptr); }

void MLModel::prediction(MLPredictionSlots& slots, MLState& state) const { predictInto(slots, &state); }

void MLModel::predictInto(MLPredictionSlots& slots, MLState* state) const {
    const PredictionTimer timer;
    // Compares the shared name table by address, so slots work only with the very model object
    // they were made from; a second load of the same folder is refused. This also guarantees that
    // the slot lists are as long as the function's inputs and outputs.
    if (slots.model_ != outputNames_)
        throw MLModelError(MLModelErrorCode::generic,
                           "The prediction slots were made for another model than " + folder_.filename().string());
    // Without this, an output the backend leaves out this time would still show the array of the
    // previous call.
    for (auto& out : slots.outputs_) out.reset();
    // The slots' inputs as they are, unless one needs converting: then a copy of the list.
    std::span<const std::shared_ptr<MLMultiArray>> inputs = slots.inputs_;
    std::vector<std::shared_ptr<MLMultiArray>> converted;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto& spec = function_.inputs[i];
        const auto& array = inputs[i];
        if (!array) throw featureError(folder_, "Required input \"" + spec.name + "\" was not given");
        checkInputShape(folder_, spec, *array);
        if (array->dataType() != spec.dataType) {
            // The first input that needs converting copies the whole list, and later ones only
            // replace their own entry. The slots keep the caller's arrays, so an input that is
            // left in place is converted again on the next call.
            if (converted.empty()) converted.assign(slots.inputs_.begin(), slots.inputs_.end());
            converted[i] = convertedCopy(*array, spec.dataType);
        }
    }
    // Switched only after the loop, which reads the original list. `converted` lives to the end of
    // the call, so the span stays valid while the backend runs.
    if (!converted.empty()) inputs = converted;
    // A null backing here just means that none was set, whereas the options of `predict` refuse
    // one that is named but null.
    for (std::size_t i = 0; i < slots.backings_.size(); ++i)
        if (slots.backings_[i]) checkBacking(folder_, function_.outputs[i], slots.backings_[i]);
    // A failed call leaves no outputs behind: some may be the backend's, unchecked or unconverted.
    try {
        runBackend(inputs, slots.backings_, state, slots.outputs_);
    } catch (...) {
        MLPredictionSlots::release(slots.outputs_);
        throw;
    }
}

// The step shared by both ways of predicting. The caller has checked shapes and types; `inputs`
// follows the function's inputs, and `backings` and `outputs` follow its outputs, position by
// position.
void MLModel::runBackend(std::span<const std::shared_ptr<MLMultiArray>> inputs,
                         std::span<const std::shared_ptr<MLMultiArray>> backings, MLState* state,
                         std::span<std::shared_ptr<MLMultiArray>> outputs) const {
    auto modelName = [this] { return folder_.filename().string(); };
    // Declared at function level so that the lock outlasts the backend call. An output may be one
    // of the state's buffers, and converting it below must not run beside another prediction that
    // changes it.
    std::unique_lock<std::mutex> stateLock;
    if (!manifest_.states.empty() && state == nullptr)
        throw MLModelError(MLModelErrorCode::generic, "The model " + modelName() + " is stateful: predict with a state");
    if (state != nullptr) {
        if (manifest_.states.empty())
            throw MLModelError(MLModelErrorCode::generic, "The model " + modelName() + " declares no state");
        // A state made from another folder may have other buffers. It is refused before its lock
        // is taken or its memory is handed to the backend.
        if (state->modelIdentity_ != identity_)
            throw MLModelError(MLModelErrorCode::generic, "The state was made by another model than " + modelName());
        stateLock = std::unique_lock(state->mutex_);
    }

    try {
        // The backend gets the address of the state's cache as well as its buffers, so it can
        // leave its own form of the state there for the next call. Both addresses are null without
        // a state.
        backend_->predict(MLBackendCall{function_, manifest_.states, inputs, state ? &state->buffers_ : nullptr, backings,
                                        state ? &state->cache_ : nullptr},
                          outputs);
    } catch (...) {
        rethrowAsModelError("Prediction of " + modelName() + " failed");
    }

    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto& spec = function_.outputs[i];
        auto& out = outputs[i];
        if (!out) {
            // A missing output is accepted only from a backend that says it may leave some out;
            // the slot then stays null.
            if (backend_->mayLeaveOutputsOut()) continue;
            throw MLModelError(MLModelErrorCode::generic, "No value for output \"" + spec.name + "\" of " + modelName());
        }
        if (!spec.accepts(out->shape()))
            throw MLModelError(MLModelErrorCode::generic, "Output \"" + spec.name + "\" of " + modelName() +
                                                              " has shape " + describeShape(out->shape()) +
                                                              " where the model declares " + describeShape(spec.shape));
        if (backings[i]) {
            // A backend that wrote straight into the backing hands back the same array, and
            // nothing is copied. Otherwise the values are converted into the backing, and the
            // caller gets its own array either way.
            if (out != backings[i]) convertElements(*out, *backings[i]);
            out = backings[i];
        } else {
            // Comes before the search below: a converted state buffer is a new array of this call,
            // and no longer the state's.
            if (out->dataType() != spec.dataType) out = convertedCopy(*out, spec.dataType);
            // An array made for this call (not an input or a state buffer handed back): its
            // release is part of the call.
            bool made = std::find(inputs.begin(), inputs.end(), out) == inputs.end();
            if (made && state != nullptr)
                made = std::find(state->buffers_.begin(), state->buffers_.end(), out) == state->buffers_.end();
            if (made) out->releaseIsPredictionTime_ = true;
        }
    }
}

// ---- prediction slots ----

MLPredictionSlots::MLPredictionSlots(const MLModel& model)
    : model_(model.outputNames_),
      function_(&model.function_),
      inputs_(model.function_.inputs.size()),
      backings_(model.function_.outputs.size()),
      outputs_(model.function_.outputs.size()) {}

// Reads the function through a plain pointer into the model, so the model must outlive the slots
// for this to work. The output lookup goes through the shared name table instead.
std::optional<std::size_t> MLPredictionSlots::inputIndex(std::string_view name) const {
    for (std::size_t i = 0; i < function_->inputs.size(); ++i)
        if (function_->inputs[i].name == name) return i;
    return std::nullopt;
}

std::optional<std::size_t> MLPredictionSlots::outputIndex(std::string_view name) const {
    // The index is keyed by views, so the lookup builds no string.
    const auto found = model_->index.find(name);
    if (found == model_->index.end()) return std::nullopt;
    return found->second;
}

// Lets the arrays go; those whose last holder is here and that a prediction made are freed last,
// under one release timer.
void MLPredictionSlots::release(std::span<std::shared_ptr<MLMultiArray>> slots) noexcept {
    bool made = false;
    for (auto& slot : slots) {
        // An array stays for the second pass only if this slot is its last holder. If one array
        // sits in two slots, the first has a count of 2 and is reset, which leaves the second as
        // the last holder and keeps it for the timed pass.
        if (slot && slot.use_count() == 1 && slot->releaseIsPredictionTime_) made = true;
        else slot.reset();
    }
    // Nothing that counts as prediction time is left, so the clock is not read.
    if (!made) return;
    const detail::PredictionReleaseTimer timer;
    // One timer covers all of them, and any release timer opened while an array goes is nested in
    // it and adds nothing.
    for (auto& slot : slots) slot.reset();
}

// Inputs and backings stay set, so the next prediction can go on with them.
void MLPredictionSlots::releaseOutputs() noexcept { release(outputs_); }

// Backings are not touched and still apply to the next prediction.
void MLPredictionSlots::clear() noexcept {
    release(inputs_);
    release(outputs_);
}

}  // namespace platform::ml
