// The only file that includes libtorch. Debian's libtorch has no float16 kernels on the CPU, so
// networks run in float32 and float16 arrays are converted at this boundary (float16 states once,
// kept in float32 until the caller reaches for them); every other array reaches the network
// without a copy.

#include "platform/ml/torch/TorchScriptBackend.h"

#include <omp.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <mutex>

// IValue complete first: clang in C++20 instantiates libtorch's std::vector<IValue> members eagerly.
#include <ATen/core/ivalue.h>
#include <ATen/Parallel.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelBackend.h"
#include "platform/ml/MLModelError.h"
#include "platform/concurrency/UsableCores.h"

namespace platform::ml {

namespace {

at::ScalarType torchType(MLMultiArrayDataType type) {
    switch (type) {
        case MLMultiArrayDataType::float16:  // crosses as float32
        case MLMultiArrayDataType::float32: return at::kFloat;
        case MLMultiArrayDataType::float64: return at::kDouble;
        case MLMultiArrayDataType::int32: return at::kInt;
    }
    return at::kFloat;
}

std::optional<MLMultiArrayDataType> arrayType(at::ScalarType type) {
    switch (type) {
        case at::kFloat: return MLMultiArrayDataType::float32;
        case at::kDouble: return MLMultiArrayDataType::float64;
        case at::kInt: return MLMultiArrayDataType::int32;
        default: return std::nullopt;
    }
}

MLModelError torchError(const std::string& what, const std::string& detail) {
    return MLModelError(MLModelErrorCode::generic, what + ": " + detail,
                        std::make_shared<const platform::Error>("TorchScript", 0, detail));
}

// A tensor over the array's memory (float16: a float32 copy).
at::Tensor toTensor(const MLMultiArray& a) {
    if (a.dataType() == MLMultiArrayDataType::float16) {
        at::Tensor t = at::empty(a.shape(), at::kFloat);
        auto view = MLMultiArray::make(t.data_ptr(), a.shape(), MLMultiArrayDataType::float32,
                                       contiguousStrides(a.shape()));
        convertElements(a, *view);
        return t;
    }
    return at::from_blob(a.dataPointer(), a.shape(), a.strides(), torchType(a.dataType()));
}

// The array a result tensor becomes: a view that keeps the tensor alive, so nothing is copied.
std::shared_ptr<MLMultiArray> toArray(at::Tensor t) {
    t = t.contiguous();
    auto type = arrayType(t.scalar_type());
    if (!type) {
        t = t.to(at::kFloat);
        type = MLMultiArrayDataType::float32;
    }
    std::vector<std::int64_t> shape(t.sizes().begin(), t.sizes().end());
    std::vector<std::int64_t> strides(t.strides().begin(), t.strides().end());
    void* data = t.data_ptr();
    return MLMultiArray::make(data, std::move(shape), *type, std::move(strides), [keep = std::move(t)](void*) {});
}

// The float32 tensors a state's float16 buffers run on, kept from call to call: converting the
// cache of a large decoder both ways at every step cost a hundred times the step. Other buffers
// cross as tensors over their own memory.
class StateTensors : public MLStateCache {
public:
    explicit StateTensors(const std::vector<std::shared_ptr<MLMultiArray>>& buffers) {
        for (const auto& b : buffers) tensors.push_back(toTensor(*b));
    }
    void writeBack(const std::vector<std::shared_ptr<MLMultiArray>>& buffers) override {
        for (std::size_t i = 0; i < buffers.size() && i < tensors.size(); ++i)
            if (buffers[i]->dataType() == MLMultiArrayDataType::float16) convertElements(*toArray(tensors[i]), *buffers[i]);
    }
    std::vector<at::Tensor> tensors;
};

std::chrono::nanoseconds threadCpuTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Gives the calling thread's operators `threads` intra-op threads for one call, and back what it
// had after. OpenMP's thread count belongs to the calling thread, so calls of other models on other
// threads keep their own, and whatever set libtorch's process-wide count does not reach in here.
class IntraOpThreads {
public:
    explicit IntraOpThreads(int threads) {
        at::internal::lazy_init_num_threads();  // a thread's first operator would reset the count
        previous_ = omp_get_max_threads();
        if (threads != previous_) omp_set_num_threads(threads);
    }
    ~IntraOpThreads() {
        if (omp_get_max_threads() != previous_) omp_set_num_threads(previous_);
    }
    IntraOpThreads(const IntraOpThreads&) = delete;
    IntraOpThreads& operator=(const IntraOpThreads&) = delete;

private:
    int previous_ = 1;
};

// Until its first calls have shown how much work a call is, a model runs on one thread and its
// calls are timed by the calling thread's CPU time, which a busy machine does not stretch.
class ThreadPolicy {
public:
    int threadsForNextCall() const noexcept {
        const int decided = threads_.load(std::memory_order_acquire);
        return decided > 0 ? decided : 1;
    }
    bool measuring() const noexcept { return threads_.load(std::memory_order_acquire) == 0; }
    int decided() const noexcept { return threads_.load(std::memory_order_acquire); }

    void measured(std::chrono::nanoseconds oneThreadCall) noexcept {
        auto fastest = fastest_.load(std::memory_order_relaxed);
        while (oneThreadCall.count() < fastest &&
               !fastest_.compare_exchange_weak(fastest, oneThreadCall.count(), std::memory_order_relaxed)) {
        }
        if (calls_.fetch_add(1, std::memory_order_acq_rel) + 1 == torchProbeCalls) {
            const int threads = intraOpThreadsFor(std::chrono::nanoseconds(fastest_.load(std::memory_order_relaxed)),
                                                  static_cast<int>(usableCores()));
            threads_.store(threads, std::memory_order_release);
        }
    }

private:
    std::atomic<int> threads_{0};
    std::atomic<int> calls_{0};
    std::atomic<std::int64_t> fastest_{std::numeric_limits<std::int64_t>::max()};
};

class TorchScriptModel : public MLBackendModel {
public:
    TorchScriptModel(torch::jit::Module module, std::string method)
        : module_(std::move(module)), method_(std::move(method)), run_(module_.get_method(method_)) {}

    int intraOpThreads() const noexcept { return policy_.decided(); }

    void predict(const MLBackendCall& call, std::span<std::shared_ptr<MLMultiArray>> outputs) const override {
        const bool measuring = policy_.measuring();
        const auto started = measuring ? threadCpuTime() : std::chrono::nanoseconds{};
        {
            const IntraOpThreads threads(policy_.threadsForNextCall());
            run(call, outputs);
        }
        if (measuring) policy_.measured(threadCpuTime() - started);
    }

private:
    void run(const MLBackendCall& call, std::span<std::shared_ptr<MLMultiArray>> outputs) const {
        c10::InferenceMode inference;
        std::vector<c10::IValue> arguments;
        arguments.reserve(call.inputs.size() + (call.states ? call.states->size() : 0));
        std::vector<at::Tensor> inputs;  // the method consumes its stack
        inputs.reserve(call.inputs.size());
        for (const auto& a : call.inputs) arguments.emplace_back(inputs.emplace_back(toTensor(*a)));
        std::unique_ptr<MLStateCache> unkept;  // a state without a slot: written back after the call
        std::unique_ptr<MLStateCache>& slot = call.stateCache ? *call.stateCache : unkept;
        if (call.states) {
            auto* kept = dynamic_cast<StateTensors*>(slot.get());
            if (!kept) {
                if (slot) slot->writeBack(*call.states);
                auto made = std::make_unique<StateTensors>(*call.states);
                kept = made.get();
                slot = std::move(made);
            }
            for (const auto& t : kept->tensors) arguments.emplace_back(t);
        }

        c10::IValue result;
        try {
            result = run_(std::move(arguments));
        } catch (const std::exception& e) {
            throw torchError("TorchScript method " + method_ + " failed", e.what());
        }

        if (unkept) unkept->writeBack(*call.states);

        const auto& specs = call.function.outputs;
        std::vector<at::Tensor> tensors;
        if (result.isTensor()) {
            tensors.push_back(result.toTensor());
        } else if (result.isTuple()) {
            for (const auto& e : result.toTupleRef().elements()) {
                if (!e.isTensor()) throw torchError("TorchScript method " + method_, "a result element is not a tensor");
                tensors.push_back(e.toTensor());
            }
        } else if (result.isTensorList()) {
            for (const auto& t : result.toTensorVector()) tensors.push_back(t);
        } else if (result.isGenericDict()) {
            auto dict = result.toGenericDict();
            for (const auto& spec : specs) {
                auto it = dict.find(c10::IValue(spec.name));
                if (it == dict.end() || !it->value().isTensor())
                    throw torchError("TorchScript method " + method_, "no tensor for output \"" + spec.name + "\"");
                tensors.push_back(it->value().toTensor());
            }
        } else {
            throw torchError("TorchScript method " + method_, "the result is not a tensor, tuple, list or dict");
        }
        if (tensors.size() != specs.size())
            throw torchError("TorchScript method " + method_, "gave " + std::to_string(tensors.size()) +
                                                                 " tensors for " + std::to_string(specs.size()) +
                                                                 " declared outputs");

        result = c10::IValue();
        for (std::size_t i = 0; i < tensors.size(); ++i) {
            at::Tensor t = std::move(tensors[i]);
            t = t.to(torchType(specs[i].dataType));
            // The caller may write into a result, so a result must be memory this call made for it
            // alone. Anything else still holding the tensor or its memory (an input or a state,
            // which `inputs` and `slot` hold; a constant of the graph, such as a table computed
            // from the weights at load; another result) is copied out.
            if (t.use_count() != 1 || (t.has_storage() && t.storage().use_count() != 1)) t = t.clone();
            outputs[i] = toArray(std::move(t));
        }
    }

    torch::jit::Module module_;
    std::string method_;
    torch::jit::Method run_;  // looked up once; calling it does not change the module
    mutable ThreadPolicy policy_;
};

torch::jit::Module readModule(const std::filesystem::path& file) {
    try {
        auto module = torch::jit::load(file.string());
        module.eval();
        return module;
    } catch (const std::exception& e) {
        throw MLModelError(MLModelErrorCode::io, "Cannot read TorchScript file " + file.string(),
                           std::make_shared<const platform::Error>("TorchScript", 0, e.what()));
    }
}

// The module with its attributes folded into the method's graph as constants: the graph executor
// then resolves attribute reads, unrolls loops over constant counts and drops dead branches once,
// at load, instead of stepping through them at every call (a tenth of a small decoder's step). No
// pass that changes arithmetic runs; an attribute the method writes stays an attribute. A module
// that cannot be frozen runs as it was read (freezing works in place, so it is read again).
torch::jit::Module frozen(torch::jit::Module module, const std::string& method, const std::filesystem::path& file) {
    try {
        std::vector<std::string> kept;
        if (method != "forward") kept.push_back(method);
        torch::jit::freeze_module_inplace(&module, std::move(kept));
        return module;
    } catch (const std::exception&) {
        return readModule(file);
    }
}

std::shared_ptr<const MLBackendModel> loadTorchScript(const MLBackendLoadRequest& request) {
    const auto file = request.folder / request.manifest.backendFile().value_or("model.pt");
    const std::string method =
        request.function.name == MLModelManifest::mainFunction ? std::string("forward") : request.function.name;
    torch::jit::Module module = readModule(file);
    auto found = module.find_method(method);
    if (!found)
        throw MLModelError(MLModelErrorCode::generic,
                           "TorchScript file " + file.string() + " has no method \"" + method + "\"");
    const std::size_t expected = request.function.inputs.size() + request.manifest.states.size();
    const std::size_t given = found->function().getSchema().arguments().size() - 1;  // less self
    if (given != expected)
        throw MLModelError(MLModelErrorCode::generic,
                           "TorchScript method \"" + method + "\" of " + file.string() + " takes " +
                               std::to_string(given) + " arguments where the manifest declares " +
                               std::to_string(expected) + " inputs and states");
    return std::make_shared<TorchScriptModel>(frozen(std::move(module), method, file), method);
}

// Every call sets its own intra-op threads, so the process-wide count is left alone: setting it
// would also start a pool of that many threads for operators these networks never run.
void configureThreads() {
    try {
        at::set_num_interop_threads(1);
    } catch (const std::exception&) {
        // Refused once libtorch has run parallel work; its pool then stays as it is.
    }
}

}  // namespace

int intraOpThreadsFor(std::chrono::nanoseconds fastestOneThreadCall, int usable) {
    return fastestOneThreadCall < torchShortCall ? 1 : std::max(1, usable);
}

void registerTorchScriptBackend() {
    static std::once_flag once;
    std::call_once(once, [] {
        configureThreads();
        registerMLModelBackend(std::string(torchScriptBackendName), &loadTorchScript);
    });
}

int intraOpThreads(const MLModel& model) {
    const auto* torch = dynamic_cast<const TorchScriptModel*>(&model.backendModel());
    return torch ? torch->intraOpThreads() : 0;
}

TorchThreads torchThreads() {
    return {static_cast<int>(usableCores()), at::get_num_interop_threads()};
}

}  // namespace platform::ml
