#pragma once
// The player above the transcript: a film plays unchanged with its picture (260 high); audio
// tracks play mixed at their offsets with inline controls (40 high).

#include <QWidget>

#include <memory>

#include "app/core/meetingdetail/Playback.h"

namespace ostrel::ui {

class PlayerBar : public QWidget {
    Q_OBJECT
public:
    // None when the meeting has nothing to play.
    static PlayerBar* create(const PlaybackSource& source, QWidget* parent = nullptr);
    ~PlayerBar() override;

    bool hasVideo() const;
    // Moves to `seconds` (negative: the start) and plays.
    void seek(double seconds);
    void play();
    void pause();
    bool playing() const;
    double position() const;

private:
    struct Impl;
    explicit PlayerBar(std::unique_ptr<Impl> impl, QWidget* parent);
    void updateControls();
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostrel::ui
