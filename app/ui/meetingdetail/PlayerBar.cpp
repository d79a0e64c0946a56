#include "app/ui/meetingdetail/PlayerBar.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIODevice>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/meetings/TranscriptExport.h"

namespace ostrel::ui {

namespace {

constexpr int mixRate = 48000;
// What the sink has let go of still waits in the sound server and the device for up to this long.
constexpr qint64 outputLatencyMs = 500;
// What the sink is asked to hold ahead (the sound server grants about half). The mix is read on
// the main thread: with the default (about 150 ms) a busy moment of the window, on a loaded
// machine, left the output with nothing to play and the sound broke off for tens of
// milliseconds.
constexpr int bufferMs = 500;

// The mix read as the sound card asks for it: 16-bit mono.
class MixDevice : public QIODevice {
public:
    explicit MixDevice(PlaybackMix& mix) : mix_(mix) {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 1 << 16; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        std::size_t frames = static_cast<std::size_t>(maxSize / 2);
        buffer_.resize(frames);
        frames = mix_.read(buffer_.data(), frames);
        auto* out = reinterpret_cast<qint16*>(data);
        for (std::size_t i = 0; i < frames; ++i)
            out[i] = static_cast<qint16>(std::lround(std::clamp(buffer_[i], -1.0f, 1.0f) * 32767));
        return static_cast<qint64>(frames * 2);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    PlaybackMix& mix_;
    std::vector<float> buffer_;
};

}  // namespace

struct PlayerBar::Impl {
    // Film
    QMediaPlayer* player = nullptr;
    // Mixed audio
    std::unique_ptr<PlaybackMix> mix;
    std::unique_ptr<MixDevice> device;
    QAudioSink* sink = nullptr;
    bool audioPlaying = false;
    QElapsedTimer drainedSince;  // since the mix ended and the sink's buffer emptied

    QToolButton* button = nullptr;
    QSlider* slider = nullptr;
    QLabel* time = nullptr;
    QTimer* timer = nullptr;
};

PlayerBar* PlayerBar::create(const PlaybackSource& source, QWidget* parent) {
    if (source.empty()) return nullptr;
    auto impl = std::make_unique<Impl>();
    if (source.video) {
        impl->player = new QMediaPlayer();
        impl->player->setSource(QUrl::fromLocalFile(QString::fromStdString(source.video->string())));
    } else {
        impl->mix = std::make_unique<PlaybackMix>(source.tracks, mixRate);
        impl->device = std::make_unique<MixDevice>(*impl->mix);
        impl->device->open(QIODevice::ReadOnly);
    }
    return new PlayerBar(std::move(impl), parent);
}

PlayerBar::PlayerBar(std::unique_ptr<Impl> impl, QWidget* parent) : QWidget(parent), impl_(std::move(impl)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(4);
    if (impl_->player) {
        impl_->player->setParent(this);
        auto* video = new QVideoWidget(this);
        impl_->player->setVideoOutput(video);
        impl_->player->setAudioOutput(new QAudioOutput(this));
        layout->addWidget(video, 1);
        setFixedHeight(260);
    } else {
        QAudioFormat format;
        format.setSampleRate(mixRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        impl_->sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), format, this);
        impl_->sink->setBufferSize(mixRate * 2 * bufferMs / 1000);
        setFixedHeight(40);
    }
    auto* controls = new QHBoxLayout();
    impl_->button = new QToolButton(this);
    impl_->button->setAutoRaise(true);
    connect(impl_->button, &QToolButton::clicked, this, [this] { playing() ? pause() : play(); });
    impl_->slider = new QSlider(Qt::Horizontal, this);
    impl_->slider->setRange(0, 1000);
    connect(impl_->slider, &QSlider::sliderMoved, this, [this](int value) {
        double duration = impl_->mix ? impl_->mix->duration() : impl_->player->duration() / 1000.0;
        bool was = playing();
        seek(duration * value / 1000.0);
        if (!was) pause();
    });
    impl_->time = new QLabel(this);
    impl_->time->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    controls->addWidget(impl_->button);
    controls->addWidget(impl_->slider, 1);
    controls->addWidget(impl_->time);
    layout->addLayout(controls);
    impl_->timer = new QTimer(this);
    connect(impl_->timer, &QTimer::timeout, this, &PlayerBar::updateControls);
    impl_->timer->start(250);
    updateControls();
}

PlayerBar::~PlayerBar() {
    // The sound outputs are closed while this is still whole: closing one may run the event loop,
    // whose events must find no timer of this bar still due and nothing half destroyed.
    impl_->timer->stop();
    if (impl_->sink) {
        impl_->sink->stop();
        delete std::exchange(impl_->sink, nullptr);
    }
    if (impl_->player) {
        impl_->player->stop();
        delete std::exchange(impl_->player, nullptr);
    }
}

bool PlayerBar::hasVideo() const { return impl_->player != nullptr; }

void PlayerBar::seek(double seconds) {
    seconds = std::max(seconds, 0.0);
    if (impl_->player) {
        impl_->player->setPosition(static_cast<qint64>(std::llround(seconds * 1000)));
    } else {
        impl_->sink->stop();
        impl_->mix->seek(seconds);
        impl_->audioPlaying = false;
    }
    play();
}

void PlayerBar::play() {
    if (impl_->player) {
        // Played to its end: again from the start.
        if (impl_->player->mediaStatus() == QMediaPlayer::EndOfMedia) impl_->player->setPosition(0);
        impl_->player->play();
    } else if (!impl_->audioPlaying) {
        if (impl_->mix->position() >= impl_->mix->duration()) {
            impl_->sink->stop();
            impl_->mix->seek(0);
        }
        if (impl_->sink->state() == QAudio::SuspendedState) impl_->sink->resume();
        else impl_->sink->start(impl_->device.get());
        impl_->audioPlaying = true;
    }
    updateControls();
}

void PlayerBar::pause() {
    if (impl_->player) {
        impl_->player->pause();
    } else if (impl_->audioPlaying) {
        impl_->sink->suspend();
        impl_->audioPlaying = false;
    }
    updateControls();
}

bool PlayerBar::playing() const {
    return impl_->player ? impl_->player->playbackState() == QMediaPlayer::PlayingState : impl_->audioPlaying;
}

double PlayerBar::position() const {
    if (impl_->player) return impl_->player->position() / 1000.0;
    // What the mix has handed out, less what still waits in the sink's buffer.
    double queued = impl_->sink->bufferSize() > 0 && impl_->audioPlaying
                        ? (impl_->sink->bufferSize() - impl_->sink->bytesFree()) / 2.0 / mixRate
                        : 0;
    return std::max(0.0, impl_->mix->position() - queued);
}

void PlayerBar::updateControls() {
    // The mix handed out to its end and the sound card played it (or has none to play it on):
    // the playing is over, and the button offers to play again.
    // The output is closed only once what it was handed has had time to play: closed at once, the
    // recording's last moments, still in the sound server, were never heard.
    const auto state = impl_->audioPlaying ? impl_->sink->state() : QAudio::StoppedState;
    const bool drained = impl_->audioPlaying && impl_->mix->position() >= impl_->mix->duration() &&
                         (state != QAudio::ActiveState || impl_->sink->bytesFree() >= impl_->sink->bufferSize());
    if (!drained) {
        impl_->drainedSince.invalidate();
    } else if (!impl_->drainedSince.isValid()) {
        impl_->drainedSince.start();
    }
    const bool stillSounding = state == QAudio::ActiveState || state == QAudio::IdleState;
    if (drained && (!stillSounding || impl_->drainedSince.elapsed() >= outputLatencyMs)) {
        impl_->sink->stop();
        impl_->audioPlaying = false;
        impl_->drainedSince.invalidate();
    }
    const bool on = playing();
    impl_->button->setIcon(style()->standardIcon(on ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    impl_->button->setAccessibleName(on ? QStringLiteral("Pause") : QStringLiteral("Play"));
    double duration = impl_->mix ? impl_->mix->duration() : impl_->player->duration() / 1000.0;
    double now = position();
    if (!impl_->slider->isSliderDown())
        impl_->slider->setValue(duration > 0 ? static_cast<int>(now / duration * 1000) : 0);
    impl_->time->setText(QString::fromStdString(formatClockTime(now) + " / " + formatClockTime(duration)));
}

}  // namespace ostrel::ui
