/*
 * Turns an audio file into timed words and, on request, gives each word a speaker. transcribe()
 * loads the recognizer if none is held, runs it, joins token timings into words, then has the
 * diarizer label stretches of the same file. spansOf() sorts those stretches by time and renames
 * their speakers, and speakerOf() matches words to them. The models are the state kept between
 * calls, until release() drops them. looksLithuanian() stands apart and judges plain text by its
 * letters.
 */
#include "app/core/transcription/LocalTranscriber.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Vocalith/recognition/asr/AsrManager.h"
#include "Vocalith/recognition/asr/AsrModels.h"
#include "Vocalith/recognition/asr/TdtDecoderState.h"
#include "Vocalith/diarization/offline/OfflineDiarizerManager.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/log/Log.h"

namespace ostrel {

namespace {

const platform::log::Logger& logger() {
    static const platform::log::Logger instance("transcription");
    return instance;
}

std::vector<LocalTranscriber::SpeakerSpan> spansOf(const vocalith::DiarizationResult& result) {
    std::vector<const vocalith::TimedSpeakerSegment*> sorted;
    for (const auto& s : result.segments()) sorted.push_back(&s);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](auto* a, auto* b) { return a->startTimeSeconds() < b->startTimeSeconds(); });
    // Numbers follow first appearance in time: ids B, A, B become speaker_0, speaker_1, speaker_0.
    // An id already in the map keeps its number.
    std::map<std::string, std::size_t> numbers;
    std::vector<LocalTranscriber::SpeakerSpan> spans;
    for (const auto* s : sorted) {
        auto [it, added] = numbers.emplace(s->speakerId(), numbers.size());
        spans.push_back({double(s->startTimeSeconds()), double(s->endTimeSeconds()), "speaker_" + std::to_string(it->second)});
    }
    return spans;
}

}  // namespace

// Defined here, where the manager types are complete: the header only declares them, and
// unique_ptr needs the full type to destroy its object.
LocalTranscriber::LocalTranscriber() = default;
LocalTranscriber::~LocalTranscriber() = default;

std::optional<std::string> LocalTranscriber::speakerOf(double start, double end, const std::vector<SpeakerSpan>& spans) {
    const double m = (start + end) * 0.5;
    for (const auto& s : spans)
        if (s.start <= m && m <= s.end) return s.speaker;
    const SpeakerSpan* nearest = nullptr;
    double best = 0;
    for (const auto& s : spans) {
        // No span holds m by now. With spans 0 to 2 and 5 to 6, a word from 3.0 to 3.4 has its
        // middle at 3.2, which is 1.2 from the first and 1.8 from the second, so it gets the
        // first.
        const double d = m < s.start ? s.start - m : m - s.end;
        if (!nearest || d < best) nearest = &s, best = d;
    }
    return nearest ? std::optional(nearest->speaker) : std::nullopt;
}

std::vector<Transcriber::Word> LocalTranscriber::transcribe(const std::filesystem::path& file, bool diarize,
                                                           std::stop_token stop) {
    platform::checkCancellation(stop);
    if (!asr_) {
        auto folder = vocalith::AsrModels::download(std::nullopt, false, vocalith::AsrModelVersion::v3,
                                                    vocalith::ParakeetEncoderPrecision::int8);
        platform::checkCancellation(stop);
        auto models = vocalith::AsrModels::load(folder, std::nullopt, vocalith::AsrModelVersion::v3,
                                                vocalith::ParakeetEncoderPrecision::int8);
        auto manager = std::make_unique<vocalith::AsrManager>(vocalith::ASRConfig::defaultConfig());
        manager->loadModels(std::move(models));
        // Stored only once loading has succeeded: a throw above leaves asr_ null, and the next
        // call starts over.
        asr_ = std::move(manager);
    }
    auto state = vocalith::TdtDecoderState::make(2);
    const auto began = std::chrono::steady_clock::now();
    // No stop token goes in, so a stop during recognition waits for the check before diarization.
    const auto result = asr_->transcribe(file, state);
    const auto timings = vocalith::buildWordTimings(result.tokenTimings.value_or(std::vector<vocalith::TokenTiming>{}));
    if (platform::log::isEnabled(platform::log::Type::defaultType)) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        char message[96];
        std::snprintf(message, sizeof message, "Transcribed %llds of audio on this computer in %.1fs",
                      static_cast<long long>(result.duration), elapsed);
        logger().notice(message);
    }

    std::vector<SpeakerSpan> spans;
    // No words means nothing to label, so the diarizer is neither prepared nor run. When diarize
    // is false, spans stays empty and the words go out without a speaker.
    if (diarize && !timings.empty()) {
        platform::checkCancellation(stop);
        if (!diarizer_) {
            auto manager = std::make_unique<vocalith::OfflineDiarizerManager>(vocalith::OfflineDiarizerConfig::defaultConfig());
            manager->prepareModels();
            diarizer_ = std::move(manager);
        }
        platform::checkCancellation(stop);
        spans = spansOf(diarizer_->process(file));
    }

    std::vector<Transcriber::Word> words;
    words.reserve(timings.size());
    for (const auto& t : timings)
        words.push_back({" " + t.word, t.startTime, t.endTime, "word", speakerOf(t.startTime, t.endTime, spans)});
    return words;
}

void LocalTranscriber::release() {
    if (asr_) asr_->cleanup();
    asr_.reset();
    diarizer_.reset();
}

bool looksLithuanian(std::string_view text) {
    static constexpr std::u32string_view marked = U"ąčęėįšųūžĄČĘĖĮŠŲŪŽ";
    UErrorCode status = U_ZERO_ERROR;
    // Composed, so that a letter written with a combining mark equals its one-code-point form.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return false;
    const icu::UnicodeString s =
        nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size()))), status);
    if (U_FAILURE(status)) return false;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return false;
    it->setText(s);
    std::size_t letters = 0, hits = 0;
    for (std::int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        // A character is a letter when its base is; it is one of the set only when it is that
        // one code point alone (with further marks it is another character).
        const UChar32 base = s.char32At(start);
        if (!u_isalpha(base)) continue;
        ++letters;
        // An ą followed by a combining acute has no single composed form, so it spans two code
        // points and adds to letters but not to hits.
        if (s.moveIndex32(start, 1) == end && marked.find(char32_t(base)) != std::u32string_view::npos) ++hits;
    }
    // The count is tested first, which also keeps zero letters out of the division. Of 100
    // letters, one hit gives 0.01 and fails, two give 0.02 and pass.
    return letters > 40 && double(hits) / double(letters) > 0.015;
}

}  // namespace ostrel
