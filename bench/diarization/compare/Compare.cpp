// Diarizers side by side on inputs whose truth is exact. Each diarizer is a row; the streaming
// diarizers add theirs to `qualityRows` and `speedRows`.
//
//   bench_diarization_compare quality [minutes-a=10] [minutes-b=5]
//     (a) the three espeak-ng voices of the end-to-end tests repeated to minutes-a; truth: each
//         turn's audible span. Goals: chunked DER <= 10 % and at most 5 points above the offline
//         diarizer's; chunked speed at least the offline's.
//     (b) recorded speech of pocketsphinx-testdata, the librivox reader and the "cards" speaker
//         taking turns with 1 s silences, repeated to minutes-b; reported only (the pitch
//         stand-ins tell voices by pitch, and both readers speak at about 80-130 Hz). Truth: a
//         10 ms frame of a file is speech when its energy is within 30 dB of the file's loudest
//         frame and at least 6 dB above the file's noise floor (its 10th-percentile frame); pauses
//         under 0.5 s between speech frames of one file count as speech.
//   bench_diarization_compare speed [hours=1]
//     zero-cost stand-ins, audio from memory. Goal: chunked >= 2000x real time and at least the
//     offline pipeline's figure in the same run.
// The Nemotron 3 rows (whole recording, with a speech mask from frame energy, streamed), the
// Sortformer rows and the LS-EEND rows (streamed in 100 ms pieces, whole recording) are reported
// beside them in both modes: on their "voice" stand-ins for quality, zero-cost for speed.
//
// Every row reports DER with miss, false alarm and confusion (10 ms frames, 0.5 s collar in
// total), the speakers found, and times real time by the wall clock.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Vocalith/diarization/DiarizationDER.h"
#include "Vocalith/diarization/chunked/DiarizerManager.h"
#include "Vocalith/diarization/lseend/LSEENDDiarizer.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Diarizer.h"
#include "Vocalith/diarization/offline/OfflineDiarizerManager.h"
#include "Vocalith/diarization/sortformer/OfflineSortformerDiarizer.h"
#include "Vocalith/diarization/sortformer/SortformerDiarizer.h"
#include "Vocalith/testkit/diarization/ChunkedDiarizerStandIns.h"
#include "Vocalith/testkit/diarization/LSEENDStandIns.h"
#include "Vocalith/testkit/diarization/Nemotron3StandIns.h"
#include "Vocalith/testkit/diarization/OfflineDiarizerStandIns.h"
#include "Vocalith/testkit/diarization/SortformerStandIns.h"
#include "Vocalith/testkit/diarization/ThreeVoiceMeeting.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

using Segments = std::vector<DERSpeakerSegment>;

struct Input {
    std::string name;
    std::vector<float> audio;  // 16 kHz
    Segments truth;
};

struct Row {
    std::string name;
    // Takes its own copy of the audio, made before the clock starts (the offline diarizer keeps
    // what it is given).
    std::function<Segments(std::vector<float>)> run;
};

template <class T>
Segments labelled(const T& segments) {
    Segments out;
    for (const auto& s : segments) out.push_back({s.speakerId(), s.startTimeSeconds(), s.endTimeSeconds()});
    return out;
}

Row chunkedRow(const fs::path& dir, testkit::ChunkedDiarizerStandIns::Behaviour behaviour) {
    testkit::ChunkedDiarizerStandIns standIns;
    standIns.prefix = "compare-chunked";
    standIns.behaviour = behaviour;
    standIns.registerAll();
    const auto models = standIns.load(dir / "chunked");
    return {"chunked", [models](std::vector<float> audio) {
                DiarizerManager manager;
                manager.initialize(models);
                return labelled(manager.performCompleteDiarization(audio).segments());
            }};
}

Row offlineRow(const fs::path& dir, testkit::OfflineDiarizerStandIns::Behaviour behaviour) {
    testkit::OfflineDiarizerStandIns standIns;
    standIns.prefix = "compare-offline";
    standIns.behaviour = behaviour;
    standIns.psi = std::vector<double>(128, 10.0);
    standIns.registerAll();
    const auto models = standIns.load(dir / "offline");
    return {"offline", [models](std::vector<float> audio) {
                OfflineDiarizerManager manager({});
                manager.initialize(models);
                return labelled(manager.process(std::move(audio)).segments());
            }};
}

// The Nemotron 3 diarizer (`low`): the whole recording, the same with a speech mask from frame
// energy, and the stream fed in 20 ms pieces.
std::vector<Row> nemotron3Rows(const fs::path& dir, testkit::Nemotron3StandIns::Behaviour behaviour) {
    testkit::Nemotron3StandIns standIns;
    standIns.prefix = "compare-nemotron3";
    standIns.behaviour = behaviour;
    standIns.registerAll();
    const auto& config = Nemotron3Config::low;
    standIns.writeFolder(dir / "nemotron3", config);
    const auto models = std::make_shared<Nemotron3Models>(
        Nemotron3Models::load(config, dir / "nemotron3", platform::ml::MLComputeUnits::cpuOnly));
    const auto turns = [](const std::vector<float>& probabilities, int frames) {
        Segments out;
        for (const auto& t : Nemotron3Diarizer::segments(probabilities, frames, Nemotron3Config::numSpeakers, 0.5f,
                                                         Nemotron3Config::outputFrameSeconds, 0.0f))
            out.push_back({std::string(1, 'S').append(std::to_string(t.speakerIndex)), t.startSeconds, t.endSeconds});
        return out;
    };
    return {{"Nemotron 3", [=](std::vector<float> audio) {
                 Nemotron3Diarizer diarizer(config, *models);
                 const auto r = diarizer.processComplete(audio);
                 return turns(r.probabilities, r.frameCount);
             }},
            {"Nemotron 3 masked", [=](std::vector<float> audio) {
                 std::vector<bool> mask(audio.size() / 160 + 1, false);
                 for (std::size_t f = 0; f * 160 < audio.size(); ++f) {
                     double energy = 0;
                     const std::size_t end = std::min(audio.size(), (f + 1) * 160);
                     for (std::size_t i = f * 160; i < end; ++i) energy += static_cast<double>(audio[i]) * audio[i];
                     mask[f] = energy / 160 > 1e-4;  // -40 dB
                 }
                 Nemotron3Diarizer diarizer(config, *models);
                 const auto r = diarizer.processComplete(audio, &mask);
                 return turns(r.probabilities, r.frameCount);
             }},
            {"Nemotron 3 stream", [=](std::vector<float> audio) {
                 Nemotron3Diarizer diarizer(config, *models);
                 std::vector<float> probabilities;
                 int frames = 0;
                 const auto keep = [&](const std::vector<Nemotron3ChunkResult>& results) {
                     for (const auto& r : results) {
                         probabilities.insert(probabilities.end(), r.probabilities.begin(), r.probabilities.end());
                         frames += r.frameCount;
                     }
                 };
                 for (std::size_t at = 0; at < audio.size(); at += 320) {
                     diarizer.appendAudio(std::span(audio).subspan(at, std::min<std::size_t>(320, audio.size() - at)));
                     keep(diarizer.processBufferedAudio());
                 }
                 keep(diarizer.finishStream());
                 return turns(probabilities, frames);
             }}};
}

Segments timelineSegments(const DiarizerTimeline& timeline) {
    static const std::string labels[] = {"S0", "S1", "S2", "S3"};
    Segments out;
    for (const auto& [slot, speaker] : timeline.speakers())
        for (const auto& s : speaker->finalizedSegments())
            out.push_back({labels[slot & 3], static_cast<double>(s.startTime()), static_cast<double>(s.endTime())});
    return out;
}

// The streaming Sortformer fed 100 ms pieces, the same diarizer on the whole recording, and the
// whole-file Sortformer.
std::vector<Row> sortformerRows(const fs::path& dir, testkit::SortformerStandIns::Behaviour behaviour) {
    testkit::SortformerStandIns standIns;
    standIns.prefix = "compare-sortformer-" + std::to_string(static_cast<int>(behaviour));
    standIns.behaviour = behaviour;
    standIns.registerAll();
    const fs::path folder = dir / standIns.prefix;
    standIns.writeStreaming(folder / "streaming.mlmodelc");
    standIns.writeOffline(folder / "offline.mlmodelc");
    const auto units = platform::ml::MLComputeUnits::cpuOnly;
    const auto models = std::make_shared<SortformerModels>(
        SortformerModels::load(SortformerConfig::fastV2_1, folder / "streaming.mlmodelc", units));
    const auto offline = std::make_shared<OfflineSortformerModels>(
        OfflineSortformerModels::load(OfflineSortformerConfig::offlineV2_1, folder / "offline.mlmodelc", units));
    return {{"Sortformer streaming",
             [models](std::vector<float> audio) {
                 SortformerDiarizer diarizer(SortformerConfig::fastV2_1);
                 diarizer.initialize(*models);
                 for (std::size_t at = 0; at < audio.size(); at += 1600)
                     diarizer.process(std::span<const float>(audio).subspan(at, std::min<std::size_t>(1600, audio.size() - at)),
                                      std::nullopt);
                 diarizer.finalizeSession();
                 return timelineSegments(*diarizer.timeline());
             }},
            {"Sortformer whole recording",
             [models](std::vector<float> audio) {
                 SortformerDiarizer diarizer(SortformerConfig::fastV2_1);
                 diarizer.initialize(*models);
                 return timelineSegments(*diarizer.processComplete(audio, std::nullopt, std::nullopt, true, {}));
             }},
            {"Sortformer whole file", [offline](std::vector<float> audio) {
                 OfflineSortformerDiarizer diarizer;
                 diarizer.initialize(*offline);
                 return timelineSegments(*diarizer.processComplete(audio));
             }}};
}

// The LS-EEND diarizer fed 100 ms pieces, and the same on the whole recording.
std::vector<Row> lseendRows(const fs::path& dir, testkit::LSEENDStandIns::Behaviour behaviour) {
    testkit::LSEENDStandIns standIns;
    standIns.prefix = "compare-lseend-" + std::to_string(static_cast<int>(behaviour));
    standIns.behaviour = behaviour;
    standIns.registerAll();
    const fs::path bundle = dir / standIns.prefix / "model.mlmodelc";
    standIns.writeBundle(bundle);
    const auto model = std::make_shared<LSEENDModel>(bundle, platform::ml::MLComputeUnits::cpuOnly);
    return {{"LS-EEND streaming",
             [model](std::vector<float> audio) {
                 LSEENDDiarizer diarizer(model, std::nullopt);
                 for (std::size_t at = 0; at < audio.size(); at += 1600)
                     diarizer.process(std::span<const float>(audio).subspan(at, std::min<std::size_t>(1600, audio.size() - at)),
                                      std::nullopt);
                 diarizer.finalizeSession();
                 return timelineSegments(*diarizer.timeline());
             }},
            {"LS-EEND whole recording", [model](std::vector<float> audio) {
                 LSEENDDiarizer diarizer(model, std::nullopt);
                 return timelineSegments(*diarizer.processComplete(audio, std::nullopt, std::nullopt, true, {}));
             }}};
}

std::vector<Row> qualityRows(const fs::path& dir) {
    std::vector<Row> rows{chunkedRow(dir, testkit::ChunkedDiarizerStandIns::Behaviour::pitch),
                          offlineRow(dir, testkit::OfflineDiarizerStandIns::Behaviour::pitch)};
    for (auto& row : nemotron3Rows(dir, testkit::Nemotron3StandIns::Behaviour::voice)) rows.push_back(std::move(row));
    for (auto& row : sortformerRows(dir, testkit::SortformerStandIns::Behaviour::voice)) rows.push_back(std::move(row));
    for (auto& row : lseendRows(dir, testkit::LSEENDStandIns::Behaviour::voice)) rows.push_back(std::move(row));
    return rows;
}

std::vector<Row> speedRows(const fs::path& dir) {
    std::vector<Row> rows{chunkedRow(dir, testkit::ChunkedDiarizerStandIns::Behaviour::zeroCost),
                          offlineRow(dir, testkit::OfflineDiarizerStandIns::Behaviour::zeroCost)};
    for (auto& row : nemotron3Rows(dir, testkit::Nemotron3StandIns::Behaviour::zeroCost)) rows.push_back(std::move(row));
    for (auto& row : sortformerRows(dir, testkit::SortformerStandIns::Behaviour::zeroCost)) rows.push_back(std::move(row));
    for (auto& row : lseendRows(dir, testkit::LSEENDStandIns::Behaviour::zeroCost)) rows.push_back(std::move(row));
    return rows;
}

// Copies of `audio` and its truth, back to back, until `seconds` are covered.
Input repeated(std::string name, const std::vector<float>& audio, const Segments& truth, double seconds) {
    Input input{std::move(name), {}, {}};
    const double length = static_cast<double>(audio.size()) / 16000;
    for (double at = 0; at < seconds; at += length) {
        input.audio.insert(input.audio.end(), audio.begin(), audio.end());
        for (const auto& s : truth) input.truth.push_back({s.speaker, s.start + at, s.end + at});
    }
    return input;
}

Input threeVoices(const fs::path& dir, double minutes) {
    const auto meeting = testkit::makeThreeVoiceMeeting(dir);
    const char* names[] = {"A", "B", "C"};
    Segments truth;
    for (const auto& t : meeting.turns) truth.push_back({names[t.speaker], t.start, t.end});
    return repeated("(a) three voices", testsupport::readWav(meeting.wav).samples, truth, minutes * 60);
}

// Pauses shorter than this inside one file are part of the speech: the scoring collar would
// otherwise leave little of a reader's speech scored.
constexpr double kBridge = 0.5;

// The file's speech frames by the energy rule, as spans starting at `offset`.
Segments audibleSpans(const std::vector<float>& samples, const std::string& speaker, double offset) {
    const std::size_t frame = 160;
    std::vector<double> db;
    for (std::size_t i = 0; i + frame <= samples.size(); i += frame) {
        double energy = 0;
        for (std::size_t j = i; j < i + frame; ++j) energy += static_cast<double>(samples[j]) * samples[j];
        db.push_back(10 * std::log10(energy / frame + 1e-12));
    }
    if (db.empty()) return {};
    auto sorted = db;
    std::sort(sorted.begin(), sorted.end());
    const double threshold = std::max(sorted.back() - 30, sorted[sorted.size() / 10] + 6);
    Segments spans;
    for (std::size_t f = 0; f < db.size(); ++f) {
        if (db[f] < threshold) continue;
        const double start = offset + static_cast<double>(f) * 0.01, end = start + 0.01;
        if (!spans.empty() && start - spans.back().end < kBridge - 1e-9) spans.back().end = end;
        else spans.push_back({speaker, start, end});
    }
    return spans;
}

Input recordedSpeech(double minutes) {
    const std::string data = "/usr/share/pocketsphinx/test/data/";
    const std::vector<std::string> reader{"0870", "0880", "0890", "0920", "0930"};
    std::vector<float> audio;
    Segments truth;
    for (std::size_t i = 0; i < reader.size(); ++i) {
        const std::pair<std::string, std::string> turns[] = {
            {"reader", data + "librivox/sense_and_sensibility_01_austen_64kb-" + reader[i] + ".wav"},
            {"cards", data + "cards/00" + std::to_string(i + 1) + ".wav"}};
        for (const auto& [speaker, file] : turns) {
            const auto samples = testsupport::readWav(file).samples;
            const auto spans = audibleSpans(samples, speaker, static_cast<double>(audio.size()) / 16000);
            truth.insert(truth.end(), spans.begin(), spans.end());
            audio.insert(audio.end(), samples.begin(), samples.end());
            audio.insert(audio.end(), 16000, 0.0f);
        }
    }
    return repeated("(b) recorded speech", audio, truth, minutes * 60);
}

// Prints the row; returns its times real time.
double report(const Row& row, const Input& input) {
    auto audio = input.audio;
    const auto start = std::chrono::steady_clock::now();
    const auto hyp = row.run(std::move(audio));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto der = DiarizationDER::compute(input.truth, hyp, 0.01, 0.5);
    std::set<std::string> speakers;
    for (const auto& s : hyp) speakers.insert(s.speaker);
    const double audioSeconds = static_cast<double>(input.audio.size()) / 16000;
    std::printf("%-22s %-8s DER %6.2f %%  miss %7.2f s  false alarm %7.2f s  confusion %7.2f s  of %8.2f s  "
                "speakers %2zu  %8.0fx real time\n",
                input.name.c_str(), row.name.c_str(), 100 * der.der, der.miss, der.falseAlarm, der.confusion,
                der.totalRefSpeech, speakers.size(), audioSeconds / seconds);
    std::fflush(stdout);
    return audioSeconds / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "quality";
    testsupport::TempDir dir("diarization-compare");
    if (mode == "quality") {
        const double a = argc > 2 ? std::atof(argv[2]) : 10, b = argc > 3 ? std::atof(argv[3]) : 5;
        const auto rows = qualityRows(dir.path());
        for (const auto& input : {threeVoices(dir.path(), a), recordedSpeech(b)})
            for (const auto& row : rows) report(row, input);
        return 0;
    }
    if (mode == "speed") {
        const double hours = argc > 2 ? std::atof(argv[2]) : 1;
        const Input silence{"zero cost, " + std::to_string(hours).substr(0, 4) + " h",
                            std::vector<float>(static_cast<std::size_t>(hours * 3600 * 16000), 0.1f), {}};
        std::map<std::string, double> speed;
        for (const auto& row : speedRows(dir.path())) {
            row.run(std::vector<float>(16000 * 30, 0.1f));  // warm caches and pools
            speed[row.name] = report(row, silence);
        }
        const double chunked = speed["chunked"], offline = speed["offline"];
        std::printf("goal: chunked >= 2000x real time (%.0fx: %s) and at least the offline figure (%.2fx of it: %s)\n",
                    chunked, chunked >= 2000 ? "met" : "NOT met", chunked / offline, chunked >= offline ? "met" : "NOT met");
        return 0;
    }
    std::fprintf(stderr, "usage: %s quality [minutes-a] [minutes-b] | speed [hours]\n", argv[0]);
    return 2;
}
