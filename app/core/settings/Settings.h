#pragma once
// The settings enumerations and their readers. Settings live in the standard user defaults and
// are read afresh at every call: nothing here keeps state, and no reader fails.

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/RawEnum.h"
#include "platform/defaults/UserDefaults.h"

namespace ostrel {

namespace cases {
enum class TranscriptLanguage { automatic, en, lt };
enum class NotesMode { off, local, cloud };
enum class MicMode { justMe, room, off };
enum class OutputLanguage {
    english, french, german, spanish, italian, portuguese, dutch,
    polish, swedish, lithuanian, latvian, estonian, ukrainian, greek
};
enum class TranscriptionProvider { local, elevenLabs, openAI };
}  // namespace cases

// The spoken language of meetings. `auto` is a keyword here: its case is `automatic`.
class TranscriptLanguage : public platform::RawEnum<TranscriptLanguage, cases::TranscriptLanguage, 3> {
public:
    using RawEnum::RawEnum;
    using enum cases::TranscriptLanguage;
    static constexpr std::array<std::string_view, 3> rawValues{"auto", "en", "lt"};
    std::string_view id() const noexcept { return rawValue(); }
    std::string_view label() const noexcept;
    // The language code sent with an upload: none for automatic detection.
    std::optional<std::string_view> uploadCode() const noexcept;
    static TranscriptLanguage current();
};

class NotesMode : public platform::RawEnum<NotesMode, cases::NotesMode, 3> {
public:
    using RawEnum::RawEnum;
    using enum cases::NotesMode;
    static constexpr std::array<std::string_view, 3> rawValues{"off", "local", "cloud"};
    std::string_view id() const noexcept { return rawValue(); }
    std::string_view label() const noexcept;
    static NotesMode current();
};

class MicMode : public platform::RawEnum<MicMode, cases::MicMode, 3> {
public:
    using RawEnum::RawEnum;
    using enum cases::MicMode;
    static constexpr std::array<std::string_view, 3> rawValues{"justMe", "room", "off"};
    std::string_view id() const noexcept { return rawValue(); }
    static MicMode current();
};

// The language of notes and translations; its raw value is also its label.
class OutputLanguage : public platform::RawEnum<OutputLanguage, cases::OutputLanguage, 14> {
public:
    using RawEnum::RawEnum;
    using enum cases::OutputLanguage;
    static constexpr std::array<std::string_view, 14> rawValues{
        "English", "French", "German", "Spanish", "Italian", "Portuguese", "Dutch",
        "Polish", "Swedish", "Lithuanian", "Latvian", "Estonian", "Ukrainian", "Greek"};
    std::string_view id() const noexcept { return rawValue(); }
    static OutputLanguage current();
};

class TranscriptionProvider : public platform::RawEnum<TranscriptionProvider, cases::TranscriptionProvider, 3> {
public:
    using RawEnum::RawEnum;
    using enum cases::TranscriptionProvider;
    static constexpr std::array<std::string_view, 3> rawValues{"local", "elevenLabs", "openAI"};
    std::string_view id() const noexcept { return rawValue(); }
    static TranscriptionProvider current();
};

// Reads `key` as a string and returns the second case when it equals the second raw value, the
// third when it equals the third, and the first case for anything else.
template <class E>
E readEnumDefault(std::string_view key, const std::array<E, 3>& cases) {
    auto stored = platform::defaults::UserDefaults::standard()->string(key).value_or("");
    if (stored == cases[1].rawValue()) return cases[1];
    if (stored == cases[2].rawValue()) return cases[2];
    return cases[0];
}

// Whether cloud transcription may send audio to ElevenLabs.
bool canUseElevenLabs();

namespace Settings {

// "myName" without spaces and tabs at either end; "Me" when missing or empty.
std::string myName();

// The one-time migrations, then the registered defaults. Once per launch, before any reader.
void migrateAndRegisterDefaults();

// The local model server's address when nothing else is set.
inline constexpr std::string_view defaultLocalServer = "http://localhost:11434/v1";

}  // namespace Settings

}  // namespace ostrel
