#pragma once
// The prompter panel: a black rounded shape at the top of the screen holding the scrolling
// script (faded at its top and bottom), the control bar and the resize handles. It never takes
// the keyboard focus: clicks act without activating the application.

#include <QPainterPath>
#include <QRegion>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "app/core/teleprompter/PrompterController.h"

namespace ostrel::ui {

Point pointerInPoints(const QPointF& global);
// Gives screen readers the panel's painted buttons (once per process; the panel asks for it).
void installPrompterPanelAccessibility();
// The continuous clock of the prompter's animations, in seconds.
double prompterSeconds();

class PrompterPanelWidget : public QWidget {
    Q_OBJECT
public:
    explicit PrompterPanelWidget(PrompterController& prompter, QWidget* parent = nullptr);
    ~PrompterPanelWidget() override;
    // The controller lets the panel go: it no longer reads it (the widget is deleted later).
    void detach();

    // One element of the control bar, in the panel's coordinates.
    struct BarItem {
        enum class Kind { button, divider, label, progress } kind;
        QRectF rect;
        QString name;  // the symbol
        QString help;
        std::function<void()> action;
    };
    std::vector<BarItem> barItems() const { return barItems(hovering_); }
    std::vector<BarItem> barItems(bool hovering) const;
    bool hovering() const noexcept { return hovering_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Handle {
        QRectF rect;
        bool vertical;
        double horizontal;
        Qt::CursorShape cursor;
    };
    struct Row {
        double y = 0, height = 0;
        std::unique_ptr<QTextLayout> layout;  // none for a blank row
    };

    QRectF shapeRect(const PrompterController::Presented& shown) const;
    QRectF openShapeRect() const;
    std::vector<Handle> handles() const;
    void relayout();
    void paintText(QPainter& painter, const QRectF& area);
    void paintBar(QPainter& painter, const std::vector<BarItem>& items);
    void setHovering(bool hovering);
    QPainterPath outline(const PrompterController::Presented& shown) const;
    void followShape();
    void followInputShape(const QPainterPath& outline, bool shown);

    PrompterController& prompter_;
    Observers::Token token_;
    bool attached_ = true;
    bool hovering_ = false;
    double hoverChangedAt_ = -1;  // when the bar began to change form
    int pressedItem_ = -1;
    int dragHandle_ = -1;
    // The laid-out script, and what it was laid out for.
    std::vector<Row> rows_;
    std::string laidText_;
    double laidFont_ = 0, laidWidth_ = 0;
    bool laidOut_ = false;
    QTimer frameTick_;  // the next frame of a moving shape
    bool painted_ = false;
    // The input shape last given to the window, and which window it was given to.
    QRegion inputShape_;
    WId inputShapeWindow_ = 0;
};

}  // namespace ostrel::ui
