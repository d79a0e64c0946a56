#include "Vocalith/registry/Repo.h"

namespace vocalith {

namespace {

constexpr std::string_view organisationPrefix = "Quenmar/";

struct RepoRow {
    std::string_view rawValue;
    std::string_view folderName;
    std::string_view remotePath;
    std::optional<std::string_view> subPath;
};

// In the order of the cases.
constexpr std::array<RepoRow, Repo::caseCount> rows{{
    // cuaS1Forms
    {"Quenmar/cua-s1-forms-coreml", "cua-s1-forms", "Quenmar/cua-s1-forms-coreml", std::nullopt},
    // vad
    {"Quenmar/silero-vad-coreml", "silero-vad", "Quenmar/silero-vad-coreml", std::nullopt},
    // localVqe
    {"Quenmar/localvqe-coreml", "localvqe", "Quenmar/localvqe-coreml", std::nullopt},
    // parakeetV3
    {"Quenmar/parakeet-tdt-0.6b-v3-coreml", "parakeet-tdt-0.6b-v3",
     "Quenmar/parakeet-tdt-0.6b-v3-coreml", std::nullopt},
    // parakeetRedux
    {"Quenmar/parakeet-redux-coreml", "parakeet-redux", "Quenmar/parakeet-redux-coreml", std::nullopt},
    // parakeetUltra
    {"Quenmar/parakeet-ultra-coreml", "parakeet-ultra", "Quenmar/parakeet-ultra-coreml", std::nullopt},
    // vedori2
    {"Quenmar/vedori-2-coreml", "vedori-2", "Quenmar/vedori-2-coreml", std::nullopt},
    // parakeetV2
    {"Quenmar/parakeet-tdt-0.6b-v2-coreml", "parakeet-tdt-0.6b-v2",
     "Quenmar/parakeet-tdt-0.6b-v2-coreml", std::nullopt},
    // parakeetCtc110m
    {"Quenmar/parakeet-ctc-110m-coreml", "parakeet-ctc-110m-coreml", "Quenmar/parakeet-ctc-110m-coreml", std::nullopt},
    // parakeetCtc06b
    {"Quenmar/parakeet-ctc-0.6b-coreml", "parakeet-ctc-0.6b-coreml", "Quenmar/parakeet-ctc-0.6b-coreml", std::nullopt},
    // senseVoiceSmall
    {"Quenmar/sensevoice-small-coreml", "sensevoice-small", "Quenmar/sensevoice-small-coreml", std::nullopt},
    // campPlus
    {"Quenmar/campplus-coreml", "campplus", "Quenmar/campplus-coreml", std::nullopt},
    // fsmnVad
    {"Quenmar/fsmn-vad-coreml", "fsmn-vad", "Quenmar/fsmn-vad-coreml", std::nullopt},
    // paraformerLargeZh
    {"Quenmar/paraformer-large-zh-coreml", "paraformer-large-zh", "Quenmar/paraformer-large-zh-coreml", std::nullopt},
    // parakeetJa
    {"Quenmar/parakeet-0.6b-ja-coreml", "parakeet-ja", "Quenmar/parakeet-0.6b-ja-coreml", std::nullopt},
    // parakeetEou160
    {"Quenmar/parakeet-realtime-eou-120m-coreml/160ms", "parakeet-eou-streaming/160ms",
     "Quenmar/parakeet-realtime-eou-120m-coreml", "160ms"},
    // parakeetEou320
    {"Quenmar/parakeet-realtime-eou-120m-coreml/320ms", "parakeet-eou-streaming/320ms",
     "Quenmar/parakeet-realtime-eou-120m-coreml", "320ms"},
    // parakeetEou1280
    {"Quenmar/parakeet-realtime-eou-120m-coreml/1280ms", "parakeet-eou-streaming/1280ms",
     "Quenmar/parakeet-realtime-eou-120m-coreml", "1280ms"},
    // nemotronStreaming2240
    {"Quenmar/nemotron-speech-streaming-en-0.6b-coreml/2240ms", "nemotron-streaming/2240ms",
     "Quenmar/nemotron-speech-streaming-en-0.6b-coreml", "nemotron_coreml_2240ms"},
    // nemotronStreaming1120
    {"Quenmar/nemotron-speech-streaming-en-0.6b-coreml/1120ms", "nemotron-streaming/1120ms",
     "Quenmar/nemotron-speech-streaming-en-0.6b-coreml", "nemotron_coreml_1120ms"},
    // nemotronStreaming560
    {"Quenmar/nemotron-speech-streaming-en-0.6b-coreml/560ms", "nemotron-streaming/560ms",
     "Quenmar/nemotron-speech-streaming-en-0.6b-coreml", "nemotron_coreml_560ms"},
    // parakeetUnified
    {"Quenmar/parakeet-unified-en-0.6b-coreml", "parakeet-unified-en-0.6b",
     "Quenmar/parakeet-unified-en-0.6b-coreml", std::nullopt},
    // nemotronMultilingual
    {"Quenmar/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML", "nemotron-multilingual",
     "Quenmar/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML", std::nullopt},
    // diarizer
    {"Quenmar/speaker-diarization-coreml", "speaker-diarization", "Quenmar/speaker-diarization-coreml", std::nullopt},
    // kokoro
    {"Quenmar/kokoro-82m-coreml", "kokoro", "Quenmar/kokoro-82m-coreml", std::nullopt},
    // kokoroAne
    {"Quenmar/kokoro-82m-coreml/ANE", "kokoro-82m-coreml/ANE", "Quenmar/kokoro-82m-coreml", "ANE"},
    // kokoroAneZh
    {"Quenmar/kokoro-82m-coreml/ANE-zh", "kokoro-82m-coreml/ANE-zh", "Quenmar/kokoro-82m-coreml", "ANE-zh"},
    // kokoroAneJa
    {"Quenmar/kokoro-82m-coreml/ANE-ja", "kokoro-82m-coreml/ANE-ja", "Quenmar/kokoro-82m-coreml", "ANE-ja"},
    // sortformer
    {"Quenmar/diar-streaming-sortformer-coreml", "sortformer",
     "Quenmar/diar-streaming-sortformer-coreml", std::nullopt},
    // nemotron3Diarization
    {"Quenmar/nemotron-3-diarization-coreml", "nemotron-3-diarization",
     "Quenmar/nemotron-3-diarization-coreml", std::nullopt},
    // lseendAmi
    {"Quenmar/ls-eend-coreml/optimized/ami", "ls-eend/ami", "Quenmar/ls-eend-coreml", "optimized/ami"},
    // lseendCallHome
    {"Quenmar/ls-eend-coreml/optimized/ch", "ls-eend/ch", "Quenmar/ls-eend-coreml", "optimized/ch"},
    // lseendDihard2
    {"Quenmar/ls-eend-coreml/optimized/dih2", "ls-eend/dih2", "Quenmar/ls-eend-coreml", "optimized/dih2"},
    // lseendDihard3
    {"Quenmar/ls-eend-coreml/optimized/dih3", "ls-eend/dih3", "Quenmar/ls-eend-coreml", "optimized/dih3"},
    // pocketTts
    {"Quenmar/pocket-tts-coreml", "pocket-tts", "Quenmar/pocket-tts-coreml", std::nullopt},
    // multilingualG2p
    {"Quenmar/charsiu-g2p-byt5-coreml", "charsiu-g2p-byt5", "Quenmar/charsiu-g2p-byt5-coreml", std::nullopt},
    // parakeetTdtCtc110m
    {"Quenmar/parakeet-tdt-ctc-110m-coreml", "parakeet-tdt-ctc-110m",
     "Quenmar/parakeet-tdt-ctc-110m-coreml", std::nullopt},
    // cohereTranscribeCoreml
    {"Quenmar/cohere-transcribe-03-2026-coreml/q8", "cohere-transcribe/q8",
     "Quenmar/cohere-transcribe-03-2026-coreml", "q8"},
    // canary1bV2
    {"Quenmar/canary-1b-v2-coreml", "canary-1b-v2", "Quenmar/canary-1b-v2-coreml", std::nullopt},
    // styletts2
    {"Quenmar/StyleTTS-2-coreml/iteration_3/compiled", "styletts2",
     "Quenmar/StyleTTS-2-coreml", "iteration_3/compiled"},
    // supertonic3
    {"Quenmar/supertonic-3-coreml", "supertonic-3", "Quenmar/supertonic-3-coreml", std::nullopt},
    // neuTts
    {"Quenmar/neutts-2e-coreml", "neutts-2e", "Quenmar/neutts-2e-coreml", std::nullopt},
    // luxtts
    {"Quenmar/luxtts-coreml", "luxtts", "Quenmar/luxtts-coreml", std::nullopt},
    // inflectMicro
    {"Quenmar/inflect-v2-coreml/micro", "inflect-v2-coreml/micro", "Quenmar/inflect-v2-coreml", "micro"},
    // inflectNano
    {"Quenmar/inflect-v2-coreml/nano", "inflect-v2-coreml/nano", "Quenmar/inflect-v2-coreml", "nano"},
    // paradeeInt8
    {"Quenmar/paradee-8m-coreml/int8", "paradee-8m-coreml/int8", "Quenmar/paradee-8m-coreml", "int8"},
    // paradeeFp32
    {"Quenmar/paradee-8m-coreml/fp32", "paradee-8m-coreml/fp32", "Quenmar/paradee-8m-coreml", "fp32"},
    // chatterbox
    {"Quenmar/chatterbox-multilingual-coreml", "chatterbox-multilingual",
     "Quenmar/chatterbox-multilingual-coreml", std::nullopt},
    // chatterboxNano
    {"Quenmar/chatterbox-nano-coreml", "chatterbox-nano", "Quenmar/chatterbox-nano-coreml", std::nullopt},
}};

const RepoRow& row(Repo repo) { return rows[static_cast<std::size_t>(static_cast<Repo::Value>(repo))]; }

}  // namespace

std::optional<Repo> Repo::fromRawValue(std::string_view rawValue) noexcept {
    for (std::size_t i = 0; i < caseCount; ++i) {
        if (rows[i].rawValue == rawValue) return Repo(static_cast<Value>(i));
    }
    return std::nullopt;
}

std::string_view Repo::rawValue() const noexcept { return row(*this).rawValue; }

std::string_view Repo::name() const noexcept { return rawValue().substr(organisationPrefix.size()); }

std::string_view Repo::folderName() const noexcept { return row(*this).folderName; }

std::string_view Repo::remotePath() const noexcept { return row(*this).remotePath; }

std::optional<std::string_view> Repo::subPath() const noexcept { return row(*this).subPath; }

std::string_view Repo::revision() const noexcept { return value_ == diarizer ? diarizerPinnedRevision : "main"; }

}  // namespace vocalith
