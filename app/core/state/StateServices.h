#pragma once
// The services the application state owns and drives, each behind a small interface so that the
// state machine runs unchanged against fakes in tests. Operations marked "blocking" are slow (a
// recorder stop, a network request) and are only ever called off the main thread; the others are
// called on the main thread. The defaults do nothing: a service that is not wired yet simply
// never reports anything.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/calendar/MeetingInvite.h"
#include "app/core/detection/DetectedCall.h"
#include "app/core/foundation/Date.h"
#include "app/core/integrations/Integration.h"
#include "app/core/meetings/Delivery.h"
#include "app/core/meetings/Meeting.h"
#include "app/core/recording/RecordingResult.h"
#include "app/core/settings/Settings.h"
#include "platform/core/Error.h"

namespace ostrel {

// What to film: the capture layer's own description of a window or display, and the label shown
// while it is filmed ("the whole screen", "Zoom window").
struct CaptureTarget {
    std::shared_ptr<const void> filter;
    std::string label;
};

// How a recorder start went: only the microphone could be captured, and whether video runs.
struct RecorderStart {
    bool micOnly = false;
    bool videoStream = false;
};

class RecorderControl {
public:
    virtual ~RecorderControl() = default;
    // Blocking. Records into `folder` (created when missing), filming `target` when given.
    // Throws what the capture throws.
    virtual RecorderStart start(const std::filesystem::path& folder, const std::optional<CaptureTarget>& target) = 0;
    // Blocking. Films `target` into the running recording; throws what the capture throws.
    virtual void startFilming(const CaptureTarget& target) = 0;
    // Blocking. Stops filming; the recording goes on.
    virtual void stopFilming() = 0;
    // Blocking. Keeps what was recorded from `keepFrom` to `cutAt` and says what the folder holds.
    virtual RecordingResult stop(std::optional<Date> keepFrom, std::optional<Date> cutAt) = 0;
    // Whether the running recording captures the microphone alone.
    virtual bool micOnly() const = 0;
    // Installed once at start-up; called from any thread when the audio stream fails.
    virtual void setStreamErrorHandler(std::function<void(const platform::Error&)> handler) = 0;
};

// Picks the window of the call, or the display, to film. Blocking; none when nothing can be filmed.
class CaptureTargetPicker {
public:
    virtual ~CaptureTargetPicker() = default;
    virtual std::optional<CaptureTarget> choose(const std::optional<DetectedCall>& call, CaptureMode mode) = 0;
};

class CallDetector {
public:
    virtual ~CallDetector() = default;
    using CallHandler = std::function<void(const DetectedCall&)>;
    using EndHandler = std::function<void(std::optional<Date>)>;
    // Installed once at start-up; called on the main thread.
    virtual void setCallbacks(CallHandler warming, CallHandler started, EndHandler ended) = 0;
    virtual void start() = 0;
    virtual std::optional<DetectedCall> activeCall() const = 0;
};

class CalendarAccess {
public:
    virtual ~CalendarAccess() = default;
    // Blocking: asks for access and waits for the answer.
    virtual void requestAccess() = 0;
    // Blocking: a recording's start calls it off the main thread and waits for it no longer
    // than AppServices::inviteDeadline.
    virtual std::optional<MeetingInvite> findInvite(std::optional<Platform> platform, Date now) = 0;
};

class Webhooks {
public:
    virtual ~Webhooks() = default;
    virtual std::vector<Integration> integrations() const = 0;
    // Blocking, never throws: one event about one meeting to one integration, with its retries.
    virtual Delivery deliver(WebhookEvent event, const Meeting& meeting, const Integration& integration) = 0;
};

class Notifications {
public:
    virtual ~Notifications() = default;
    virtual void post(const std::string& title, const std::string& body, const std::string& identifier) = 0;
    // Becomes the notification centre's delegate and asks to show alerts and play sounds; the
    // answer is ignored.
    virtual void requestAuthorisation() {}
};

// Transcription, notes and translation. Every call is blocking and throws an error whose
// description is the text shown to the user.
class PipelineServices {
public:
    virtual ~PipelineServices() = default;
    struct Transcript {
        std::vector<TranscriptSegment> segments;
        std::optional<std::string> language;
    };
    virtual Transcript transcribe(const std::optional<std::filesystem::path>& systemTrack, double systemOffset,
                                  const std::optional<std::filesystem::path>& micTrack, double micOffset,
                                  TranscriptLanguage language, const std::string& myName, bool room) = 0;
    virtual std::string writeMeetingNotes(const Meeting& meeting, OutputLanguage language) = 0;
    // `progress` may be called on the calling thread after each part.
    virtual std::vector<std::string> translateTranscript(const std::vector<TranscriptSegment>& segments,
                                                         OutputLanguage language,
                                                         const std::function<void(double)>& progress) = 0;
};

// The offline cleaning of a saved microphone track, in place. Blocking; never throws.
class MicCleaner {
public:
    virtual ~MicCleaner() = default;
    virtual void cleanMicRecording(const std::filesystem::path& file, MicMode mode) { (void)file, (void)mode; }
};

// Live voice cleaning and the default-input switch.
class NoiseControl {
public:
    virtual ~NoiseControl() = default;
    virtual void start() {}
    // Switches the default input to the virtual microphone when the settings ask for it.
    virtual void switchDefaultInputToVirtual() {}
    // Whether the default input is switched by us and not yet put back.
    virtual bool switchedDefault() const { return false; }
    virtual void setSwitchedDefault(bool value) { (void)value; }
    // The physical microphone to put back; none when there is none.
    virtual std::optional<std::string> physicalInputDevice() { return std::nullopt; }
    virtual void setDefaultInput(const std::string& device) { (void)device; }
};

// The application's own installation: the move into the applications folder and the clean-up of
// copies under former names.
class Installer {
public:
    virtual ~Installer() = default;
    // True when a move is under way: then `completion` runs (on the main thread) only when opening
    // the moved copy failed, and otherwise this process ends.
    virtual bool moveToApplicationsIfNeeded(std::function<void()> completion) { (void)completion; return false; }
    virtual void removeOldCopies() {}
};

// The relay registration at start-up.
class RelayRegistration {
public:
    virtual ~RelayRegistration() = default;
    virtual bool hasDeviceToken() { return false; }
    virtual std::optional<std::string> appInvite() { return std::nullopt; }
    // Blocking; throws on failure.
    virtual void registerInvite(const std::string& invite) { (void)invite; }
};

// A service the state creates and keeps for the views (the scripts, the teleprompter).
class OwnedService {
public:
    virtual ~OwnedService() = default;
};

}  // namespace ostrel
