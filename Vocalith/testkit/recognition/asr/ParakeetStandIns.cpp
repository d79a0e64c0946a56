#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelManifest.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

constexpr auto f32 = MLMultiArrayDataType::float32;
constexpr auto i32 = MLMultiArrayDataType::int32;
// Used by both the preprocessor callback and the manifests, so the mel shape produced matches the
// one declared.
constexpr std::int64_t melBins = 4;

// Rounds up, and gives 0 for zero or negative input: 1500 mel frames over 8 make 188 encoder
// frames, and 161 samples over 160 make 2.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return a <= 0 ? 0 : (a + b - 1) / b; }

void writeEncoderFrames(ScriptedCall& call, std::int64_t frames, std::int64_t validFrames, std::int64_t hiddenSize) {
    auto encoder = call.output("encoder", {1, hiddenSize, frames});
    for (std::int64_t t = 0; t < frames; ++t) encoder->setValue({0, 0, t}, static_cast<double>(t));
    // The cap matters because valid lengths round up while the mel frame count rounds down. With
    // 1281 samples, all valid, there are 8 mel frames but 9 valid ones, so 1 encoder frame against
    // 2 valid; 1 is reported.
    call.output("encoder_length")->setValue(0, static_cast<double>(std::min(validFrames, frames)));
}

}  // namespace

ScriptedJointTable& ScriptedJointTable::at(std::int64_t frame, std::int64_t lastToken, JointDecisionScript decision) {
    std::lock_guard lock(mutex_);
    // Scripting the same key again replaces the earlier decision.
    table_[{frame, lastToken}] = std::move(decision);
    return *this;
}

ScriptedJointTable& ScriptedJointTable::otherwise(JointDecisionScript decision) {
    std::lock_guard lock(mutex_);
    otherwise_ = std::move(decision);
    return *this;
}

ScriptedJointTable& ScriptedJointTable::rule(Rule rule) {
    std::lock_guard lock(mutex_);
    rule_ = std::move(rule);
    return *this;
}

ScriptedJointTable& ScriptedJointTable::failAtCall(std::int64_t call) {
    std::lock_guard lock(mutex_);
    failAt_ = call;
    return *this;
}

// Looks for an answer in order of precedence: the rule, the exact (frame, token) entry, the entry
// for the frame with any token, the `otherwise` decision, and last a blank.
JointDecisionScript ScriptedJointTable::decide(std::int64_t frame, std::int64_t lastToken) {
    std::lock_guard lock(mutex_);
    const auto call = static_cast<std::int64_t>(visits_.size());
    // Recorded before the failure check, so a failing call also counts. With failAt_ at 2 the
    // third call throws, and a retry gets index 3 and passes.
    visits_.emplace_back(frame, lastToken);
    if (failAt_ && *failAt_ == call) throw std::runtime_error("scripted joint failure at call " + std::to_string(call));
    if (rule_) {
        // The rule runs while mutex_ is held, so it must not call back into methods of this table
        // that lock, such as calls() or visits(). blankId() takes no lock and may be used.
        if (auto answer = rule_(frame, lastToken)) return *answer;
    }
    if (auto it = table_.find({frame, lastToken}); it != table_.end()) return it->second;
    if (auto it = table_.find({frame, anyToken}); it != table_.end()) return it->second;
    if (otherwise_) return *otherwise_;
    return JointDecisionScript{blankId_, 0.99f, 1, {}, {}};
}

std::int64_t ScriptedJointTable::calls() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(visits_.size());
}

std::vector<std::pair<std::int64_t, std::int64_t>> ScriptedJointTable::visits() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so later joint calls don't change what the caller holds.
    return visits_;
}

void StandInScripts::registerAll() const {
    using platform::ml::registerScriptedModel;
    // The callbacks capture copies rather than `this`, so they stay valid after this object is
    // gone. Later changes to its fields have no effect on them, but the table and the log are
    // shared, so entries added to the table afterwards still count.
    const auto log = frontEnd;
    const auto hidden = encoderHiddenSize;
    const bool fused = fusedFrontEnd;
    registerScriptedModel(prefix + "-preprocessor", [log, hidden, fused](ScriptedCall& call) {
        const auto& audio = call.input("audio_signal");
        const auto valid = static_cast<std::int64_t>(call.input("audio_length")[0]);
        const std::int64_t n = audio.shape()[1];
        if (log) {
            // Code that reads the log while predictions may be running has to take the same mutex.
            std::lock_guard lock(log->mutex);
            log->audioLengths.push_back(valid);
            log->lastAudioTail.clear();
            // Leaves the tail empty when tailFrom is at or past the end of the input.
            for (std::int64_t i = log->tailFrom; i < n; ++i) log->lastAudioTail.push_back(static_cast<float>(audio[i]));
        }
        // The frame count follows the padded input, and the valid count follows "audio_length".
        // For 240000 samples of which 16000 are valid, that is 1500 and 100 mel frames, which
        // become 188 and 13 encoder frames.
        const std::int64_t melFrames = n / 160;
        const std::int64_t validMel = ceilDiv(valid, 160);
        if (fused) {
            writeEncoderFrames(call, ceilDiv(melFrames, 8), ceilDiv(validMel, 8), hidden);
            return;
        }
        // Only the shape is set here; the encoder callback reads the mel's frame count and never
        // its values.
        call.output("mel", {1, melBins, melFrames});
        call.output("mel_length")->setValue(0, static_cast<double>(validMel));
    });
    registerScriptedModel(prefix + "-encoder", [log, hidden](ScriptedCall& call) {
        const std::int64_t melFrames = call.input("mel").shape()[2];
        const auto validMel = static_cast<std::int64_t>(call.input("mel_length")[0]);
        if (log) {
            std::lock_guard lock(log->mutex);
            log->melLengths.push_back(validMel);
        }
        writeEncoderFrames(call, ceilDiv(melFrames, 8), ceilDiv(validMel, 8), hidden);
    });
    registerScriptedModel(prefix + "-decoder", [](ScriptedCall& call) {
        const double target = call.input("targets")[0];
        const auto& hIn = call.input("h_in");
        auto decoder = call.output("decoder");
        decoder->setValue(0, target);
        auto h = call.output("h_out");
        // From a zero initial state, the hidden state therefore equals the number of decoder steps
        // taken so far.
        auto c = call.output("c_out");
        // h_out may be h_in itself (written in place): read each element before writing it.
        for (std::int64_t i = 0; i < h->count(); ++i) h->setValue(i, hIn[i] + 1);
        // Doesn't depend on "c_in": the cell state shows just the token of the latest step.
        for (std::int64_t i = 0; i < c->count(); ++i) c->setValue(i, target);
    });
    const auto table = joint;
    const auto k = topK;
    registerScriptedModel(prefix + "-joint", [table, k](ScriptedCall& call) {
        // Rounds the float elements back to the integers used as table keys.
        const auto frame = std::llround(call.input("encoder_step").value({0, 0, 0}));
        const auto lastToken = std::llround(call.input("decoder_step").value({0, 0, 0}));
        // Unlike the log, the table isn't checked for null, so `joint` must be set before
        // registering.
        const JointDecisionScript d = table->decide(frame, lastToken);
        call.output("token_id")->setValue(0, static_cast<double>(d.token));
        call.output("token_prob")->setValue(0, static_cast<double>(d.probability));
        call.output("duration")->setValue(0, static_cast<double>(d.durationIndex));
        // The manifest declares the top-K outputs only for a positive K, so they must not be
        // requested here otherwise.
        if (k == 0) return;
        auto ids = call.output("top_k_ids");
        auto logits = call.output("top_k_logits");
        for (std::int64_t i = 0; i < k; ++i) {
            // Ids and logits are padded separately. With K = 4, ids {5, 9} and logits {2.0}, the
            // ids become 5, 9, blank, blank, and each logit after the first is -1e30.
            const bool given = i < static_cast<std::int64_t>(d.topKIds.size());
            ids->setValue(i, static_cast<double>(given ? d.topKIds[static_cast<std::size_t>(i)] : table->blankId()));
            logits->setValue(i, given && i < static_cast<std::int64_t>(d.topKLogits.size())
                                    ? static_cast<double>(d.topKLogits[static_cast<std::size_t>(i)])
                                    : -1e30);
        }
    });
}

// Relies on call.output throwing std::out_of_range for an undeclared name; other exceptions pass
// through to the caller.
std::shared_ptr<MLMultiArray> outputIfDeclared(ScriptedCall& call, const std::string& name, std::vector<std::int64_t> shape) {
    try {
        return call.output(name, std::move(shape));
    } catch (const std::out_of_range&) {
        return nullptr;
    }
}

void busyWait(std::chrono::microseconds cost) {
    if (cost.count() <= 0) return;
    // The steady clock keeps the wait unaffected by changes to the system time.
    const auto until = std::chrono::steady_clock::now() + cost;
    while (std::chrono::steady_clock::now() < until) {
    }
}

void countCallOrFail(std::atomic<std::int64_t>& calls, const std::atomic<std::int64_t>& failAt, const char* what) {
    // The atomic increment gives concurrent calls distinct indices. The failing call is counted
    // too, so the next one passes; a negative failAt never matches when counting starts at 0.
    const auto n = calls++;
    if (n == failAt.load()) throw std::runtime_error(std::string("scripted ") + what + " failure at call " + std::to_string(n));
}

void writeScriptedModelFolder(const fs::path& folder, const std::string& script, const std::vector<StandInFeature>& inputs,
                              const std::vector<StandInFeature>& outputs, const std::vector<StandInFeature>& states) {
    platform::ml::MLModelManifest manifest;
    manifest.backend = "scripted";
    manifest.script = script;
    platform::ml::MLFunctionSpec main;
    main.name = platform::ml::MLModelManifest::mainFunction;
    for (const auto& f : inputs) main.inputs.emplace_back(f.name, f.dataType, f.shape);
    for (const auto& f : outputs) main.outputs.emplace_back(f.name, f.dataType, f.shape);
    manifest.functions = {main};
    // States belong to the manifest as a whole, not to the main function.
    for (const auto& f : states) manifest.states.emplace_back(f.name, f.dataType, f.shape);
    manifest.writeCompiledModel(folder);
}

// `s.fusedFrontEnd` has to agree with version.hasFusedEncoder(): this function decides by the
// former whether to write an encoder folder, while loadStandInModelSet decides by the latter
// whether to load one.
void writeParakeetModelSet(const fs::path& folder, AsrModelVersion version, const StandInScripts& s,
                           const AsrVocabulary& vocabulary, ParakeetEncoderPrecision precision) {
    fs::create_directories(folder);
    const auto files = modelFileNames(version, precision);
    const std::int64_t h = s.encoderHiddenSize;
    const std::int64_t layers = s.decoderLayers;
    // -1 leaves the frame dimension open, since it depends on the audio length of each call.
    const std::vector<StandInFeature> encoderOutputs{{"encoder", f32, {1, h, -1}}, {"encoder_length", i32, {1}}};

    writeScriptedModelFolder(folder / std::string(preprocessorFileName), s.prefix + "-preprocessor",
                             {{"audio_signal", f32, {1, -1}}, {"audio_length", i32, {1}}},
                             s.fusedFrontEnd ? encoderOutputs
                                             : std::vector<StandInFeature>{{"mel", f32, {1, melBins, -1}},
                                                                           {"mel_length", i32, {1}}});
    if (!s.fusedFrontEnd)
        writeScriptedModelFolder(folder / files.encoder, s.prefix + "-encoder",
                                 {{"mel", f32, {1, melBins, -1}}, {"mel_length", i32, {1}}}, encoderOutputs);
    writeScriptedModelFolder(folder / files.decoder, s.prefix + "-decoder",
                             {{"targets", i32, {1, 1}}, {"target_length", i32, {1}}, {"h_in", f32, {layers, 1, 640}},
                              {"c_in", f32, {layers, 1, 640}}},
                             {{"decoder", f32, {1, 640, 1}}, {"h_out", f32, {layers, 1, 640}}, {"c_out", f32, {layers, 1, 640}}});
    std::vector<StandInFeature> jointOutputs{{"token_id", i32, {1, 1, 1}}, {"token_prob", f32, {1, 1, 1}}, {"duration", i32, {1, 1, 1}}};
    if (s.topK > 0) {
        jointOutputs.push_back({"top_k_ids", i32, {1, 1, s.topK}});
        jointOutputs.push_back({"top_k_logits", f32, {1, 1, s.topK}});
    }
    writeScriptedModelFolder(folder / files.joint, s.prefix + "-joint",
                             {{"encoder_step", f32, {1, h, 1}}, {"decoder_step", f32, {1, 640, 1}}}, jointOutputs);

    nlohmann::json vocab = nlohmann::json::object();
    // Fillers go in first so that the given pieces overwrite them. The blank id itself gets no
    // filler.
    for (std::int64_t id = 0; id < version.blankId(); ++id) vocab[std::to_string(id)] = "t" + std::to_string(id);
    for (const auto& [id, piece] : vocabulary) vocab[std::to_string(id)] = piece;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // function returns.
    std::ofstream(folder / files.vocabulary) << vocab.dump();
}

// Version and precision must be those the folder was written with, since they select the file
// names. The vocabulary is taken from the argument, and the file in the folder isn't read.
AsrModels loadStandInModelSet(const fs::path& folder, AsrModelVersion version, const AsrVocabulary& vocabulary,
                              ParakeetEncoderPrecision precision) {
    using platform::ml::MLModel;
    const auto files = modelFileNames(version, precision);
    AsrModels models;
    models.configuration = AsrModels::defaultConfiguration();
    models.preprocessor = MLModel::load(folder / std::string(preprocessorFileName), models.configuration);
    if (!version.hasFusedEncoder()) models.encoder = MLModel::load(folder / files.encoder, models.configuration);
    models.decoder = MLModel::load(folder / files.decoder, models.configuration);
    models.joint = MLModel::load(folder / files.joint, models.configuration);
    models.vocabulary = vocabulary;
    models.version = version;
    return models;
}

// Marks frames the same way as the encoder callback, so a decoder fed this array directly reaches
// the same joint table keys, in either layout.
std::shared_ptr<MLMultiArray> makeEncoderOutput(std::int64_t frames, std::int64_t hiddenSize, bool timeMajor) {
    auto array = MLMultiArray::make(timeMajor ? std::vector<std::int64_t>{1, frames, hiddenSize}
                                              : std::vector<std::int64_t>{1, hiddenSize, frames},
                                    f32);
    for (std::int64_t t = 0; t < frames; ++t) {
        if (timeMajor) array->setValue({0, t, 0}, static_cast<double>(t));
        else array->setValue({0, 0, t}, static_cast<double>(t));
    }
    return array;
}

}  // namespace vocalith::testkit
