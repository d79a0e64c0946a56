/*
 * Stands in for the Kokoro model chain with scripted stages that carry a few traceable numbers
 * from input to audio. Each stage copies token, style and timbre values to fixed positions of its
 * output, so the first samples of a 600-sample frame tell what reached the end, and
 * decodeKokoroStandInAudio() reads them back. The writers put a model folder per stage on disk and
 * register its script under a name unique to the set. A script first stores its inputs in the
 * set's shared recorder and then runs the stage's body, so both the calls and the result can be
 * checked.
 */
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroStageStandIns.h"

#include <atomic>
#include <limits>
#include <stdexcept>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLScriptedModel.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroNativeSourceStandIn.h"

namespace fs = std::filesystem;

namespace vocalith::test {

using platform::ml::MLFeatureSpec;
using platform::ml::MLMultiArray;
using platform::ml::ScriptedCall;
using Type = platform::ml::MLMultiArrayDataType;

void KokoroStageRecorder::record(Call call) {
    // Stages may be called from several threads. The list keeps the order in which the scripts got
    // here, across all the models that share this recorder.
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<KokoroStageRecorder::Call> KokoroStageRecorder::calls() const {
    std::lock_guard lock(mutex_);
    // The copy is made under the lock, so a caller can walk it while further calls are being
    // recorded.
    return calls_;
}

std::vector<std::string> KokoroStageRecorder::models() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& c : calls_) names.push_back(c.model);
    return names;
}

namespace {

std::atomic<int> nextStandInSet{0};

// One model of the chain: its name on disk, its declared features and the script that fills its
// outputs. A -1 in a shape is a length that varies from call to call, so such bodies take the real
// length from the arrays they receive.
struct Stage {
    std::string model;
    std::vector<MLFeatureSpec> inputs, outputs;
    std::function<void(ScriptedCall&)> body;
};

void setOrLeaveOut(ScriptedCall& call, const std::set<std::string>& leftOut, const std::string& name,
                   std::shared_ptr<MLMultiArray> array) {
    // The array is dropped for a name in the set, so the stage still runs to its end but declares
    // this one output as left out.
    if (leftOut.contains(name))
        call.leaveOut(name);
    else
        call.setOutput(name, std::move(array));
}

std::shared_ptr<MLMultiArray> zeros(std::vector<std::int64_t> shape) { return MLMultiArray::make(std::move(shape), Type::float32); }

// Value at (row, column) of a [1, rows, columns] array, or (0, column) of a [1, columns] one.
double at(const MLMultiArray& a, std::int64_t row, std::int64_t column) {
    // The leading dimension of 1 adds nothing to the flat index: row 2, column 1 of a [1, 5, 640]
    // array is element 2 * 640 + 1 = 1281.
    return a.value(row * a.shape().back() + column);
}

// Builds the seven stages in the order the data flows. Token id 5 with mask 1 leaves the first
// stage as 5, gets duration 1 + 5 % 3 = 3, fills three frames, and ends as samples 0 and 4 of
// each. The style_s value travels through d, en and N to sample 1, and style_timbre reaches
// samples 2 and 3. Half-precision inputs on the way hold whole numbers up to 2048 exactly, so
// small ids arrive unchanged.
std::vector<Stage> legacyStages(const KokoroLegacyStandInOptions& options) {
    // The scripts run long after this function has returned, so the lambdas capture copies of the
    // options; capturing this reference by value copies the set it refers to.
    const auto& out = options.leftOut;
    const auto durations = options.durations;
    const bool extra = options.oneSampleTooMany, nonFinite = options.nonFiniteAudio;
    const std::int64_t extraF0 = options.oneF0TooMany ? 1 : 0;
    std::vector<Stage> stages;
    stages.push_back({"KokoroAlbert",
                      {{"input_ids", Type::int32, {1, -1}}, {"attention_mask", Type::int32, {1, -1}}},
                      {{"bert_dur", Type::float32, {1, -1, 768}}},
                      [out](ScriptedCall& call) {
                          const auto& ids = call.input("input_ids");
                          const auto& mask = call.input("attention_mask");
                          const std::int64_t n = ids.shape()[1];
                          auto bert = zeros({1, n, 768});
                          // Only channel 0 of each token is written. Ids 7 and 9 with mask 1 and 0
                          // give 7 at element 0 and 0 at element 768, so a wrong mask shows up in
                          // the audio.
                          for (std::int64_t t = 0; t < n; ++t)
                              bert->setValue(t * 768, mask.value(t) != 0 ? ids.value(t) : 0.0);
                          setOrLeaveOut(call, out, "bert_dur", bert);
                      }});
    stages.push_back({"KokoroPostAlbert",
                      {{"bert_dur", Type::float16, {1, -1, 768}},
                       {"input_ids", Type::int32, {1, -1}},
                       {"style_s", Type::float16, {1, 128}},
                       {"speed", Type::float16, {1}},
                       {"attention_mask", Type::int32, {1, -1}}},
                      {{"duration", Type::float32, {1, -1}},
                       {"d", Type::float32, {1, -1, 640}},
                       {"t_en", Type::float32, {1, 512, -1}}},
                      [out, durations](ScriptedCall& call) {
                          const auto& bert = call.input("bert_dur");
                          const auto& ids = call.input("input_ids");
                          const double styleS = call.input("style_s").value(0);
                          const std::int64_t n = bert.shape()[1];
                          // Given durations replace the computed ones whole, and their number sets
                          // the output's length, which may therefore differ from the token count
                          // n. Otherwise ids 3, 4 and 5 give durations 1, 2 and 3.
                          std::vector<float> values;
                          if (durations)
                              values = *durations;
                          else
                              for (std::int64_t t = 0; t < n; ++t)
                                  values.push_back(static_cast<float>(1 + static_cast<std::int64_t>(ids.value(t)) % 3));
                          auto duration = zeros({1, static_cast<std::int64_t>(values.size())});
                          for (std::size_t i = 0; i < values.size(); ++i)
                              duration->setValue(static_cast<std::int64_t>(i), values[i]);
                          auto d = zeros({1, n, 640});
                          auto tEn = zeros({1, 512, n});
                          // The two layouts differ: d is token by channel, so token t starts at t
                          // * 640, while t_en is channel by token, so t alone is the index into
                          // its channel 0.
                          for (std::int64_t t = 0; t < n; ++t) {
                              d->setValue(t * 640, bert.value(t * 768));
                              d->setValue(t * 640 + 1, styleS);
                              tEn->setValue(t, bert.value(t * 768));
                          }
                          setOrLeaveOut(call, out, "duration", duration);
                          setOrLeaveOut(call, out, "d", d);
                          setOrLeaveOut(call, out, "t_en", tEn);
                      }});
    stages.push_back({"KokoroAlignment",
                      {{"pred_dur", Type::int32, {1, -1}},
                       {"d", Type::float16, {1, -1, 640}},
                       {"t_en", Type::float16, {1, 512, -1}}},
                      {{"en", Type::float32, {1, 640, -1}}, {"asr", Type::float32, {1, 512, -1}}},
                      [out](ScriptedCall& call) {
                          const auto& pred = call.input("pred_dur");
                          const auto& d = call.input("d");
                          const auto& tEn = call.input("t_en");
                          // Repeats each token's index once per frame of its duration: durations
                          // 2, 0, 1 give 0, 0, 2, so there are three frames and the token of
                          // duration 0 has none.
                          std::vector<std::int64_t> tokenOfFrame;
                          for (std::int64_t t = 0; t < pred.count(); ++t)
                              for (std::int64_t k = 0; k < static_cast<std::int64_t>(pred.value(t)); ++k)
                                  tokenOfFrame.push_back(t);
                          const auto frames = static_cast<std::int64_t>(tokenOfFrame.size());
                          auto en = zeros({1, 640, frames});
                          auto asr = zeros({1, 512, frames});
                          for (std::int64_t f = 0; f < frames; ++f) {
                              const std::int64_t t = tokenOfFrame[static_cast<std::size_t>(f)];
                              en->setValue(f, at(d, t, 0));
                              // Row 1 of en starts at element frames, because en is channel by
                              // frame; it carries the style value that the second stage put into
                              // channel 1 of d.
                              en->setValue(frames + f, at(d, t, 1));
                              asr->setValue(f, tEn.value(t));
                          }
                          setOrLeaveOut(call, out, "en", en);
                          setOrLeaveOut(call, out, "asr", asr);
                      }});
    stages.push_back({"KokoroProsody_v2",
                      {{"en", Type::float16, {1, 640, -1}}, {"style_s", Type::float16, {1, 128}}},
                      {{"F0", Type::float32, {1, -1}}, {"N", Type::float32, {1, -1}}},
                      [out, extraF0](ScriptedCall& call) {
                          const auto& en = call.input("en");
                          const std::int64_t frames = en.shape()[2];
                          // Both curves have two values per frame, so 3 frames give 6, or 7 with
                          // oneF0TooMany. The surplus element is at the end and the loop below
                          // does not write it.
                          auto f0 = zeros({1, 2 * frames + extraF0});
                          auto n = zeros({1, 2 * frames + extraF0});
                          for (std::int64_t f = 0; f < frames; ++f) {
                              f0->setValue(2 * f, en.value(f));
                              f0->setValue(2 * f + 1, en.value(f));
                              n->setValue(2 * f, en.value(frames + f));
                              // The odd elements take the style directly from this stage's own
                              // input, while the even ones take the value that came through en.
                              // The vocoder reads the even ones only, so a wrong style_s here is
                              // seen in N or in the recorder, not in the audio.
                              n->setValue(2 * f + 1, call.input("style_s").value(0));
                          }
                          setOrLeaveOut(call, out, "F0", f0);
                          setOrLeaveOut(call, out, "N", n);
                      }});
    stages.push_back({"KokoroNoise_v2",
                      {{"F0_curve", Type::float32, {1, -1}}, {"style_timbre", Type::float32, {1, 128}}},
                      {{"x_source_0", Type::float32, {1, 1, -1}}, {"x_source_1", Type::float32, {1, 1, -1}}},
                      [out](ScriptedCall& call) {
                          const auto& f0 = call.input("F0_curve");
                          const double timbre = call.input("style_timbre").value(0);
                          // Both sources follow the curve's length element by element, so a curve
                          // of the wrong length is passed on as it is. The first carries the curve
                          // and the second the timbre.
                          auto s0 = zeros({1, 1, f0.count()});
                          auto s1 = zeros({1, 1, f0.count()});
                          for (std::int64_t i = 0; i < f0.count(); ++i) {
                              s0->setValue(i, f0.value(i));
                              s1->setValue(i, timbre);
                          }
                          setOrLeaveOut(call, out, "x_source_0", s0);
                          setOrLeaveOut(call, out, "x_source_1", s1);
                      }});
    stages.push_back({"KokoroVocoder",
                      {{"asr", Type::float16, {1, 512, -1}},
                       {"F0_curve", Type::float16, {1, -1}},
                       {"N_pred", Type::float16, {1, -1}},
                       {"x_source_0", Type::float16, {1, 1, -1}},
                       {"x_source_1", Type::float16, {1, 1, -1}},
                       {"style_timbre", Type::float16, {1, 128}}},
                      {{"x_pre", Type::float32, {1, 22, -1}}},
                      [out](ScriptedCall& call) {
                          const auto& asr = call.input("asr");
                          const auto& f0 = call.input("F0_curve");
                          const auto& n = call.input("N_pred");
                          const auto& s1 = call.input("x_source_1");
                          const double timbre = call.input("style_timbre").value(0);
                          // Each frame takes 120 columns, plus one column at the end: 2 frames
                          // give width 241. Row k of frame f is element k * width + 120 * f, so
                          // row 1 of frame 1 is 241 + 120 = 361.
                          const std::int64_t frames = asr.shape()[2], width = 120 * frames + 1;
                          auto xPre = zeros({1, 22, width});
                          for (std::int64_t f = 0; f < frames; ++f) {
                              xPre->setValue(120 * f, asr.value(f));
                              xPre->setValue(width + 120 * f, n.value(2 * f));
                              // Curves and sources have two values per frame, hence the index 2 *
                              // f. The value from x_source_1 and the timbre input in the next row
                              // should agree, which tells whether both stages got the same timbre.
                              xPre->setValue(2 * width + 120 * f, s1.value(2 * f));
                              xPre->setValue(3 * width + 120 * f, timbre);
                              xPre->setValue(4 * width + 120 * f, f0.value(2 * f));
                          }
                          setOrLeaveOut(call, out, "x_pre", xPre);
                      }});
    stages.push_back({"KokoroTail_v2",
                      {{"x_pre", Type::float32, {1, 22, -1}}},
                      {{"audio", Type::float32, {1, -1}}},
                      [out, extra, nonFinite](ScriptedCall& call) {
                          const auto& xPre = call.input("x_pre");
                          // Undoes the vocoder's width: 241 columns give (241 - 1) / 120 = 2
                          // frames and 1200 samples, or 1201 with oneSampleTooMany.
                          const std::int64_t width = xPre.shape()[2], frames = (width - 1) / 120;
                          auto audio = zeros({1, 600 * frames + (extra ? 1 : 0)});
                          for (std::int64_t f = 0; f < frames; ++f)
                              for (std::int64_t k = 0; k < 5; ++k) audio->setValue(600 * f + k, xPre.value(k * width + 120 * f));
                          // The last sample lies beyond the five marker samples of its frame, so
                          // the markers stay readable. Without frames there may be no sample at
                          // all, hence the check on the count.
                          if (nonFinite && audio->count() > 0)
                              audio->setValue(audio->count() - 1, std::numeric_limits<double>::quiet_NaN());
                          setOrLeaveOut(call, out, "audio", audio);
                      }});
    return stages;
}

}  // namespace

namespace {

// Registers the stage's script under a name of its own (recording each call's inputs) and writes
// its folder: compiled (name.mlmodelc) or as a package (name.mlpackage, without coremldata.bin).
void writeStage(const fs::path& folder, const std::string& set, const Stage& stage,
                const std::shared_ptr<KokoroStageRecorder>& recorder, bool asPackage) {
    // Copies for the script, which outlives the Stage passed in; the stages are temporaries of the
    // writers' loops.
    const auto specs = stage.inputs;
    const auto body = stage.body;
    const std::string model = stage.model;
    platform::ml::registerScriptedModel(set + model, [recorder, specs, body, model](ScriptedCall& call) {
        KokoroStageRecorder::Call seen{model, {}};
        for (const auto& spec : specs) {
            const auto& array = call.input(spec.name);
            KokoroStageRecorder::Input input{array.dataType(), array.shape()};
            // Larger arrays are recorded by type and shape only, with no values, which keeps long
            // recordings small. A [1, 5, 768] array has 3840 elements and is kept whole; a [1, 6,
            // 768] one has 4608 and is not.
            if (array.count() <= 4096)
                for (std::int64_t i = 0; i < array.count(); ++i) input.values.push_back(static_cast<float>(array.value(i)));
            seen.inputs.emplace(spec.name, std::move(input));
        }
        // Recording comes before the body, so a call whose body throws is still in the list.
        recorder->record(std::move(seen));
        body(call);
    });
    const auto compiled = folder / (model + ".mlmodelc");
    platform::ml::writeScriptedModel(compiled, set + model, stage.inputs, stage.outputs);
    if (asPackage) {
        // The scripted model is written in compiled form first and then turned into a package. The
        // rename fails if a non-empty package of that name is already there, so packages need a
        // folder without earlier ones.
        fs::remove(compiled / "coremldata.bin");
        fs::rename(compiled, folder / (model + ".mlpackage"));
    }
}

// One counter serves both kinds, so the first two sets of a process could be "kokoro-legacy-0-"
// and "kokoro-v3-1-". Without the number, two sets would register "KokoroAlbert" under the same
// name while folders of both may be in use.
std::string newSetName(const char* kind) { return std::string(kind) + "-" + std::to_string(nextStandInSet++) + "-"; }

}  // namespace

std::shared_ptr<KokoroStageRecorder> writeKokoroLegacyStandIns(const fs::path& folder,
                                                               const KokoroLegacyStandInOptions& options) {
    auto recorder = std::make_shared<KokoroStageRecorder>();
    const std::string set = newSetName("kokoro-legacy");
    fs::create_directories(folder);
    for (const auto& stage : legacyStages(options)) writeStage(folder, set, stage, recorder, false);
    return recorder;
}

// Writes the base stages, the fixed-length first stages, the fixed-length decoders and the
// generator as one set. All of them share one recorder, so its list shows the order of calls
// across the three folders.
KokoroV3StandInFolders writeKokoroV3StandIns(const fs::path& language, const KokoroV3StandInOptions& options) {
    KokoroV3StandInFolders folders{language / "base", language / "fast", language / "decoder",
                                   std::make_shared<KokoroStageRecorder>()};
    const std::string set = newSetName("kokoro-v3");
    for (const auto& f : {folders.base, folders.fast, folders.decoder}) fs::create_directories(f);
    const bool packages = options.packages;
    for (const auto& stage : legacyStages(options.base)) writeStage(folders.base, set, stage, folders.recorder, packages);

    // Relies on legacyStages() putting KokoroAlbert first. Its body takes the length from the
    // input, so it serves every bucket size unchanged, and it still honours the leftOut names of
    // the base options.
    const auto albert = legacyStages(options.base).front();
    for (std::int64_t b : options.albertBuckets) {
        Stage bucket = albert;
        bucket.model = "KokoroAlbert_" + std::to_string(b);
        bucket.inputs = {{"input_ids", Type::int32, {1, b}}, {"attention_mask", Type::int32, {1, b}}};
        // With shortBuckets the declared output is one channel too narrow. The usual body would
        // hand over an array 768 wide, so it is replaced by one that only requests the declared
        // output and writes nothing into it.
        bucket.outputs = {{"bert_dur", Type::float32, {1, b, options.shortBuckets ? 767 : 768}}};
        if (options.shortBuckets)
            bucket.body = [](ScriptedCall& call) { call.output("bert_dur"); };
        writeStage(folders.fast, set, bucket, folders.recorder, packages);
    }
    for (std::int64_t d : options.decoderBuckets) {
        Stage decoder{"KokoroDecoderPre_" + std::to_string(d),
                      {{"asr", Type::float16, {1, 512, d}},
                       {"F0_curve", Type::float16, {1, 2 * d}},
                       {"N_pred", Type::float16, {1, 2 * d}},
                       {"style_timbre", Type::float16, {1, 128}},
                       {"mask", Type::float16, {1, 1, d}}},
                      {{"features", Type::float16, {1, 8, 2 * d}}},
                      [d](ScriptedCall& call) {
                          const auto& asr = call.input("asr");
                          const auto& f0 = call.input("F0_curve");
                          const auto& n = call.input("N_pred");
                          const auto& mask = call.input("mask");
                          const double timbre = call.input("style_timbre").value(0);
                          auto features = call.output("features");
                          // Row r of features starts at r * 2 * d and frame f is at column 2 * f:
                          // with d = 4, row 3 of frame 2 is element 24 + 4 = 28. The mask is
                          // multiplied into row 0 alone, so padded frames read 0 there while the
                          // other rows keep their input; row 4 holds the mask itself.
                          for (std::int64_t f = 0; f < d; ++f) {
                              features->setValue(2 * f, asr.value(f) * mask.value(f));
                              features->setValue(2 * d + 2 * f, n.value(2 * f));
                              features->setValue(4 * d + 2 * f, timbre);
                              features->setValue(6 * d + 2 * f, f0.value(2 * f));
                              features->setValue(8 * d + 2 * f, mask.value(f));
                          }
                      }};
        writeStage(folders.decoder, set, decoder, folders.recorder, packages);
    }

    const bool refS = options.refS;
    std::vector<MLFeatureSpec> inputs;
    if (refS)
        inputs = {{"x_pre", Type::float16, {1, 8, -1}},     {"har", Type::float32, {1, 22, -1}},
                  {"ref_s", Type::float32, {1, 256}},       {"mask", Type::float32, {1, 1, -1}},
                  {"mask_x10", Type::float32, {1, 1, -1}},  {"mask_x60", Type::float32, {1, 1, -1}}};
    else
        inputs = {{"features", Type::float16, {1, 8, -1}}, {"har", Type::float32, {1, 22, -1}},
                  {"style_timbre", Type::float16, {1, 128}}};
    // Without a value the generator has no weights inputs at all; true puts the varying length
    // last and false puts it in the middle. The body does not read them, but the recorder does,
    // since it goes through all declared inputs.
    if (options.weightsChannelsFirst) {
        const bool first = *options.weightsChannelsFirst;
        const std::vector<std::int64_t> shape = first ? std::vector<std::int64_t>{1, 1, -1} : std::vector<std::int64_t>{1, -1, 1};
        inputs.push_back({"weights_x10", Type::float16, shape});
        inputs.push_back({"weights_x60", Type::float16, shape});
    }
    const auto kind = options.generatorOutput;
    // The audio and waveform kinds and "other" differ in name only and carry the same samples,
    // while x_pre also changes the shape and holds the tail stage's input.
    const std::string outputName = kind == KokoroV3StandInOptions::GeneratorOutput::audio      ? "audio"
                                   : kind == KokoroV3StandInOptions::GeneratorOutput::waveform ? "waveform"
                                   : kind == KokoroV3StandInOptions::GeneratorOutput::xPre     ? "x_pre"
                                                                                               : "other";
    const bool toTail = kind == KokoroV3StandInOptions::GeneratorOutput::xPre;
    Stage generator{"KokoroSourceGenerator", inputs,
                    {{outputName, Type::float32, {1, -1}}},
                    [refS, outputName, toTail](ScriptedCall& call) {
                        const auto& features = call.input(refS ? "x_pre" : "features");
                        const auto& har = call.input("har");
                        const double timbre = refS ? call.input("ref_s").value(0) : call.input("style_timbre").value(0);
                        // The decoder gives two columns per frame, so a width of 8 means 4 frames.
                        // The har input is sampled at column 120 * f and must reach at least
                        // column 120 * (frames - 1).
                        const std::int64_t width = features.shape()[2], frames = width / 2;
                        const std::int64_t harWidth = har.shape()[2];
                        std::vector<double> row(27);
                        auto out = MLMultiArray::make(toTail ? std::vector<std::int64_t>{1, 22, 120 * frames + 1}
                                                             : std::vector<std::int64_t>{1, 600 * frames},
                                                      Type::float32);
                        for (std::int64_t f = 0; f < frames; ++f) {
                            // The first five values keep the order of the vocoder's rows, so audio
                            // from either path decodes alike. Row 3 of the features is the F0
                            // value and goes to position 4; the timbre comes from this stage's own
                            // input, not from row 2.
                            row[0] = features.value(2 * f);
                            row[1] = features.value(width + 2 * f);
                            row[2] = timbre;
                            row[3] = timbre;
                            row[4] = features.value(3 * width + 2 * f);
                            // The 22 har rows follow at positions 5 to 26, which makes 27 in all.
                            // In audio, har row 3 of frame 2 is sample 2 * 600 + 8 = 1208; for the
                            // tail only the first five positions are passed on.
                            for (std::int64_t r = 0; r < 22; ++r) row[static_cast<std::size_t>(5 + r)] = har.value(r * harWidth + 120 * f);
                            if (toTail)
                                for (std::int64_t k = 0; k < 5; ++k) out->setValue(k * (120 * frames + 1) + 120 * f, row[static_cast<std::size_t>(k)]);
                            else
                                for (std::int64_t k = 0; k < 27; ++k) out->setValue(600 * f + k, row[static_cast<std::size_t>(k)]);
                        }
                        call.setOutput(outputName, out);
                    }};
    // The declaration above is for [1, samples] audio, so for the tail it is replaced before the
    // stage is written; otherwise the declared shape would not match the array the body sets.
    if (toTail) generator.outputs = {{"x_pre", Type::float32, {1, 22, -1}}};
    writeStage(folders.fast, set, generator, folders.recorder, packages);
    writeKokoroNativeSource(folders.fast);
    return folders;
}

KokoroStandInStageModels::KokoroStandInStageModels(const fs::path& folder) {
    // A stage whose folder does not exist is passed over here, and the error comes only when
    // stageModel() is asked for it. This lets a partly filled folder be loaded.
    for (KokoroAneStage stage : KokoroAneStage::allCases()) {
        const auto bundle = folder / std::string(stage.bundleName());
        if (fs::exists(bundle)) models_.emplace(stage, platform::ml::MLModel::load(bundle));
    }
}

std::shared_ptr<const platform::ml::MLModel> KokoroStandInStageModels::stageModel(KokoroAneStage stage) {
    std::lock_guard lock(mutex_);
    const auto found = models_.find(stage);
    if (found == models_.end()) throw KokoroAneError::modelNotLoaded(std::string(stage.bundleName()));
    return found->second;
}

// Reads back the five markers at the start of each 600-sample frame. An incomplete frame at the
// end is ignored: 1201 samples give two frames, and fewer than 600 give none.
std::vector<KokoroStandInFrame> decodeKokoroStandInAudio(const std::vector<float>& samples) {
    std::vector<KokoroStandInFrame> frames;
    for (std::size_t f = 0; f + 600 <= samples.size(); f += 600)
        frames.push_back({samples[f], samples[f + 1], samples[f + 2], samples[f + 3], samples[f + 4]});
    return frames;
}

}  // namespace vocalith::test
