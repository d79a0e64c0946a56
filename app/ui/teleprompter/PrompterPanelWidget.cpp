/*
 * Paints a frameless, always-on-top script panel and turns clicks, drags and screen reader presses
 * on it into calls to the prompter controller. The controller holds the script, scroll offset,
 * speed and size; the panel keeps only its text layout, its hover and press state and the last
 * input shape. A notification from the controller lays the text out if needed, refits the window's
 * shape and asks for a repaint, and a timer repeats the last two while the shape moves. The bar
 * and the handles are not child widgets: painting, mouse handling, tool tips and accessibility
 * each rebuild them from the same functions, so what is drawn and what reacts agree.
 */
#include "app/ui/teleprompter/PrompterPanelWidget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <optional>

#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "platform/screen/Screen.h"

namespace ostrel::ui {

namespace {

constexpr double edge = 8;     // thickness of the edge handles
constexpr double corner = 18;  // size of the corner handles

QFont scriptFont(double size) {
    QFont font = QApplication::font();
    // Qt refuses a pixel size of zero or less, so a tiny size still gives 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::Medium);
    return font;
}

// Draws each symbol from fixed offsets around the centre of the box, so a larger box moves a
// symbol without enlarging it. A name that matches no branch ends as the letter "A", at 10 pixels
// if it ends in "smaller" and 15 otherwise.
void drawSymbol(QPainter& p, const QString& name, const QRectF& box) {
    p.save();
    QColor ink(255, 255, 255, int(255 * 0.85));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    QPointF c = box.center();
    auto poly = [&](std::initializer_list<QPointF> points) { p.drawPolygon(QPolygonF(QList<QPointF>(points))); };
    if (name == "play.fill") {
        poly({c + QPointF(-4, -6), c + QPointF(6, 0), c + QPointF(-4, 6)});
    } else if (name == "pause.fill") {
        p.drawRoundedRect(QRectF(c.x() - 5, c.y() - 6, 3.5, 12), 1, 1);
        p.drawRoundedRect(QRectF(c.x() + 1.5, c.y() - 6, 3.5, 12), 1, 1);
    } else if (name == "backward.end.fill") {
        p.drawRect(QRectF(c.x() - 6, c.y() - 5.5, 2.2, 11));
        poly({c + QPointF(5, -5.5), c + QPointF(-3, 0), c + QPointF(5, 5.5)});
    } else if (name == "xmark") {
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-4.5, -4.5), c + QPointF(4.5, 4.5));
        p.drawLine(c + QPointF(4.5, -4.5), c + QPointF(-4.5, 4.5));
    } else {
        // slower and faster: minus and plus beside the speed; text size: a small and a large letter
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (name == "tortoise.fill") {
            p.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
        } else if (name == "hare.fill") {
            p.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
            p.drawLine(c + QPointF(0, -5), c + QPointF(0, 5));
        } else {
            QFont font = QApplication::font();
            font.setWeight(QFont::DemiBold);
            font.setPixelSize(name.endsWith("smaller") ? 10 : 15);
            p.setFont(font);
            p.drawText(box, Qt::AlignCenter, "A");
        }
    }
    p.restore();
}

}  // namespace

PrompterPanelWidget::PrompterPanelWidget(PrompterController& prompter, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
      prompter_(prompter) {
    // The factory has to be in place before a screen reader first asks for this widget's
    // interface.
    installPrompterPanelAccessibility();
    setProperty("ostrelOwnAccessible", true);  // its interface reads the painted buttons
    setObjectName("prompterPanel");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is held, and neither the hover state nor
    // the handle cursors would work.
    setMouseTracking(true);
    resize(600, 160);
    // While the shape moves the window's shape follows it, painted or not: a window cut to a
    // hidden shape gets no paint events.
    frameTick_.setSingleShot(true);
    // About 60 frames a second. The timer is single-shot and is started again only while the
    // controller reports an animation, so it stops by itself at rest.
    frameTick_.setInterval(16);
    connect(&frameTick_, &QTimer::timeout, this, [this] {
        followShape();
        update();
    });
    token_ = prompter_.observe([this] {
        relayout();
        followShape();
        update();
    });
    relayout();
}

PrompterPanelWidget::~PrompterPanelWidget() { detach(); }

// Runs at most once, whether called directly or by the destructor, so the token is given back a
// single time. Painting, mouse handling and followShape check attached_ first, so events still
// queued after this do nothing. The controller must be alive here, as it is held by reference.
void PrompterPanelWidget::detach() {
    if (!attached_) return;
    attached_ = false;
    prompter_.unobserve(token_);
    hide();
}

// The shape at one moment of its animation, centred in the window: a shape 400 wide in a window
// 600 wide starts at x = 100.
QRectF PrompterPanelWidget::shapeRect(const PrompterController::Presented& shown) const {
    return QRectF(width() / 2.0 - shown.size.width / 2, shown.y, shown.size.width, shown.size.height);
}

// The shape without a moment in time. The bar, the handles and the hover test are placed by this
// one, while the outline is painted by shapeRect.
QRectF PrompterPanelWidget::openShapeRect() const {
    auto size = prompter_.shapeSize();
    return QRectF(width() / 2.0 - size.width / 2, prompter_.shapeY(), size.width, size.height);
}

// The text is laid out once per script, size and width; scrolling only shifts it.
void PrompterPanelWidget::relayout() {
    if (!prompter_.contentVisible()) return;
    std::string text = prompter_.script() ? prompter_.script()->text : std::string();
    double font = prompter_.fontSize();
    // The 60 taken off is the 30 points that paintEvent leaves on either side of the text; the two
    // must change together. A width of 480 gives a column of 420.
    double columnWidth = std::max(1.0, prompter_.width() - 60);
    if (laidOut_ && text == laidText_ && font == laidFont_ && columnWidth == laidWidth_) return;
    // The new key is stored before the controller is called at the end, so a nested call with the
    // same values would return at the check above.
    laidOut_ = true;
    laidText_ = text;
    laidFont_ = font;
    laidWidth_ = columnWidth;
    rows_.clear();
    QFont qfont = scriptFont(font);
    double spacing = 0.15 * font;
    // Text starts a little below the top of the area, and the content height below takes off 1.35
    // times the font size. At size 20 a script of one blank line spans 16.2 to 40.2, which gives a
    // content height of 40.2 - 27 = 13.2.
    double y = 0.6 * 1.35 * font;
    std::vector<Range> blanks;
    bool first = true;
    for (const auto& line : prompter_.lines()) {
        if (!first) y += spacing;
        first = false;
        Row row;
        row.y = y;
        // A blank line has no layout, so it gets a nominal height, and its range is kept for the
        // controller in the same coordinates as the rows.
        if (line.empty()) {
            row.height = 1.2 * font;
            blanks.push_back({y, y + row.height});
        } else {
            const QString text = QString::fromStdString(line);
            row.layout = std::make_unique<QTextLayout>(text, qfont);
            // Each line in its own writing direction: Arabic or Hebrew starts on the right, with
            // its punctuation at its end, whatever the direction of the program's own texts.
            const bool rightToLeft = text.isRightToLeft();
            QTextOption option(rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
            option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
            option.setWrapMode(QTextOption::WordWrap);
            row.layout->setTextOption(option);
            row.layout->beginLayout();
            double lineY = 0;
            bool firstLine = true;
            while (true) {
                QTextLine l = row.layout->createLine();
                // An invalid line means that the paragraph's text is used up.
                if (!l.isValid()) break;
                if (!firstLine) lineY += spacing;
                firstLine = false;
                // Setting the width is what breaks the line: only after it is the height known,
                // and the next createLine goes on from where this one ended.
                l.setLineWidth(columnWidth);
                l.setPosition(QPointF(0, lineY));
                lineY += l.height();
            }
            row.layout->endLayout();
            row.height = lineY;
        }
        y += row.height;
        rows_.push_back(std::move(row));
    }
    prompter_.setBlankLines(std::move(blanks));
    // With no lines at all y is still 0.81 times the font size, so the difference would be
    // negative without the lower bound.
    double contentHeight = std::max(0.0, y - 1.35 * font);
    // Only a changed height is sent back, since this code itself runs from the controller's
    // notification.
    if (contentHeight != prompter_.contentHeight()) prompter_.setContentHeight(contentHeight);
}

// Builds the bar for the given hover state and the controller's state now. While playing without
// the pointer, only the progress remains, and below a width of 400 nothing. The items come back
// from left to right; presses and screen readers refer to them by position, so the order matters.
std::vector<PrompterPanelWidget::BarItem> PrompterPanelWidget::barItems(bool hovering) const {
    QRectF shape = openShapeRect();
    double w = prompter_.width();
    bool wide = w >= 480, medium = w >= 400;
    QRectF bar(shape.left() + 26, shape.top() + 12 + prompter_.textHeight(), shape.width() - 52, 40);
    double cy = bar.center().y();
    // The x of 0 is a placeholder; the loops at the end move each item sideways.
    auto button = [&](const char* symbol, const char* help, std::function<void()> action) {
        return BarItem{BarItem::Kind::button, QRectF(0, cy - 11, 22, 22), symbol, help, std::move(action)};
    };
    std::vector<BarItem> left, right;
    // The actions capture the controller itself through this reference, not the panel, so a copied
    // item can be run after this function returns, as long as the controller lives.
    auto& p = prompter_;
    if (p.playing() && !hovering) {
        if (medium) right.push_back({BarItem::Kind::progress, QRectF(0, cy - 2, 60, 4), "", "", {}});
    } else {
        left.push_back(button(p.playing() ? "pause.fill" : "play.fill", "Play or pause (Ctrl+Alt+Space)", [&p] { p.togglePlay(); }));
        left.push_back(button("backward.end.fill", "Back to the start", [&p] { p.setOffset(0); }));
        left.push_back({BarItem::Kind::divider, QRectF(0, cy - 8, 1, 16), "", "", {}});
        left.push_back(button("tortoise.fill", "Slower (Ctrl+Alt+↓)", [&p] { p.slower(); }));
        left.push_back({BarItem::Kind::label, QRectF(0, cy - 11, 36, 22), "", "", {}});
        left.push_back(button("hare.fill", "Faster (Ctrl+Alt+↑)", [&p] { p.faster(); }));
        if (wide) {
            left.push_back({BarItem::Kind::divider, QRectF(0, cy - 8, 1, 16), "", "", {}});
            // The size moves by 2 and stays within 14 to 48: from 47, smaller gives 45 and larger
            // gives 48.
            left.push_back(button("textformat.size.smaller", "Smaller text",
                                  [&p] { p.setFontSize(std::min(std::max(p.fontSize() - 2, 14.0), 48.0)); }));
            left.push_back(button("textformat.size.larger", "Larger text",
                                  [&p] { p.setFontSize(std::min(std::max(p.fontSize() + 2, 14.0), 48.0)); }));
        }
        if (medium) right.push_back({BarItem::Kind::progress, QRectF(0, cy - 2, 60, 4), "", "", {}});
        right.push_back(button("xmark", "Close (Ctrl+Alt+X)", [&p] { p.close(); }));
    }
    double x = bar.left();
    // Items stand 10 points apart. With the shape's left at 0, the first button covers 26 to 48,
    // the second 58 to 80 and the divider 90 to 91.
    for (auto& item : left) {
        item.rect.moveLeft(x);
        x += item.rect.width() + 10;
    }
    x = bar.right();
    // The right group is placed from its last item inward, so the close button keeps the outer
    // edge. In a shape 480 wide starting at 0 it covers 432 to 454, and the progress 362 to 422.
    for (auto it = right.rbegin(); it != right.rend(); ++it) {
        it->rect.moveRight(x);
        x -= it->rect.width() + 10;
    }
    left.insert(left.end(), std::make_move_iterator(right.begin()), std::make_move_iterator(right.end()));
    return left;
}

// Gives the left, right and bottom edges, then the two lower corners; the top has no handle. A
// drag remembers only the position in this list, so the order must stay the same from call to
// call. The number is -1 for the left side, 1 for the right and 0 for neither. With r at 26 the
// corner squares span 7.8 to 25.8 from the sides, just clear of the edge strips, which stop at 26.
std::vector<PrompterPanelWidget::Handle> PrompterPanelWidget::handles() const {
    QRectF s = openShapeRect();
    double w = s.width(), h = s.height(), r = std::min(h / 2, 26.0);
    auto centred = [&](double cx, double cy, double width, double height) {
        return QRectF(s.left() + cx - width / 2, s.top() + cy - height / 2, width, height);
    };
    return {
        {centred(edge / 2, h / 2, edge, std::max(h - 2 * r, 0.0)), false, -1, Qt::SizeHorCursor},
        {centred(w - edge / 2, h / 2, edge, std::max(h - 2 * r, 0.0)), false, 1, Qt::SizeHorCursor},
        {centred(w / 2, h - edge / 2, std::max(w - 2 * r, 0.0), edge), true, 0, Qt::SizeVerCursor},
        {centred(0.3 * r + corner / 2, h - 0.3 * r - corner / 2, corner, corner), true, -1, Qt::SizeBDiagCursor},
        {centred(w - 0.3 * r - corner / 2, h - 0.3 * r - corner / 2, corner, corner), true, 1, Qt::SizeFDiagCursor},
    };
}

void PrompterPanelWidget::paintEvent(QPaintEvent*) {
    if (!attached_) return;
    auto shown = prompter_.presented(prompterSeconds());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::clamp(shown.opacity, 0.0, 1.0));
    QRectF shape = shapeRect(shown);
    double r = std::min(shape.height() / 2, 26.0);
    const QPainterPath outline = this->outline(shown);

    // The shape's own soft shadow, 6 points down.
    double shadow = shown.contentOpacity > 0 ? 0.4 : 0.15;
    // Seven nested layers, each 2 points larger than the last, add up near the shape and thin out
    // to a single one at 14 points, which gives the soft edge. At a shadow of 0.4 each layer has
    // an alpha of 10 out of 255.
    for (int i = 1; i <= 7; ++i) {
        QPainterPath layer;
        double grow = i * 2.0;
        layer.addRoundedRect(shape.translated(0, 6).adjusted(-grow, -grow, grow, grow), r + grow, r + grow);
        p.fillPath(layer, QColor(0, 0, 0, int(255 * shadow / 10)));
    }
    p.fillPath(outline, Qt::black);
    // From here on followShape may act without waiting for a paint.
    painted_ = true;
    followInputShape(outline, shown.opacity > 0);
    if (shown.animating) frameTick_.start();

    if (shown.contentOpacity > 0) {
        p.save();
        // The bar is placed by the open shape, so while the outline is still smaller the clip
        // keeps it from spilling over.
        p.setClipPath(outline);
        p.setOpacity(std::clamp(shown.opacity, 0.0, 1.0) * shown.contentOpacity);
        QRectF area(shape.left() + 30, shape.top() + 12, std::max(0.0, shape.width() - 60), prompter_.textHeight());
        paintText(p, area);
        // The bar changes form with an ease-out of 0.15 s when the pointer enters or leaves.
        double changing = (prompterSeconds() - hoverChangedAt_) / 0.15;
        double opacity = p.opacity();
        // The time is -1 until the first hover change, so a new panel shows its bar without a
        // fade. During the fade both forms are painted: at a progress of 0.25 the old one has 75 %
        // of the opacity and the new one 25 %.
        if (hoverChangedAt_ >= 0 && changing < 1) {
            double progress = Curve::easeOut(1).progress(changing);
            p.setOpacity(opacity * (1 - progress));
            paintBar(p, barItems(!hovering_));
            p.setOpacity(opacity * progress);
            // The fade is the panel's own and not part of what the controller reports as
            // animating, so it has to ask for its next frame itself.
            QTimer::singleShot(16, this, qOverload<>(&QWidget::update));
        }
        paintBar(p, barItems(hovering_));
        p.restore();
    }
}

QPainterPath PrompterPanelWidget::outline(const PrompterController::Presented& shown) const {
    QRectF shape = shapeRect(shown);
    // Half the height caps the radius of a low shape: 32 high gives 16 and fully round ends, while
    // 52 and more gives 26.
    double r = std::min(shape.height() / 2, 26.0);
    QPainterPath path;
    path.addRoundedRect(shape, r, r);
    return path;
}

// Only once painted: the window is then known to the X server, which the shape calls reach by
// another connection than Qt's.
void PrompterPanelWidget::followShape() {
    if (!attached_ || !painted_) return;
    auto shown = prompter_.presented(prompterSeconds());
    followInputShape(outline(shown), shown.opacity > 0);
    if (shown.animating) frameTick_.start();
}

// The window is larger than the shape, for its shadow and for the strip above it where the menu
// bar or a browser's tabs lie: clicks there must reach the windows below, so the window takes the
// pointer only inside the shape it draws. Without a compositor what it leaves transparent would
// show black over those windows: it is then cut to the shape, shadow and all.
void PrompterPanelWidget::followInputShape(const QPainterPath& outline, bool shown) {
    if (QGuiApplication::platformName() != "xcb") return;
    // A hidden shape gives an empty region, so the window then takes no clicks at all.
    const QRegion shape = shown ? QRegion(outline.toFillPolygon().toPolygon()) : QRegion();
    const WId window = winId();
    // The window's id is compared too, because Qt can create the native window anew, and a new one
    // has not been given this shape.
    if (window == inputShapeWindow_ && shape == inputShape_) return;
    // The X server counts device pixels and Qt logical points: at a ratio of 2, a rectangle 400 by
    // 30 at x = 100 becomes 800 by 60 at x = 200.
    const qreal ratio = devicePixelRatioF();
    std::vector<platform::screen::Rect> rects;
    for (const QRect& r : shape)
        rects.push_back({r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio});
    // On failure the remembered shape is left as it was, so the next call tries again.
    if (!platform::screen::setInputShape(window, rects)) return;
    inputShapeWindow_ = window;
    inputShape_ = shape;
    // Qt takes an empty mask as no mask and would show the whole window. One pixel outside the
    // window hides all of it instead.
    if (!platform::screen::hasCompositor()) setMask(shape.isEmpty() ? QRegion(-1, -1, 1, 1) : shape);
    else if (!mask().isEmpty()) clearMask();
}

void PrompterPanelWidget::paintText(QPainter& painter, const QRectF& area) {
    // An image without pixels cannot be painted on.
    if (area.width() < 1 || area.height() < 1) return;
    qreal ratio = devicePixelRatioF();
    // The text goes to an image of its own because the fade below erases by alpha; done directly
    // on the panel, it would also erase the black shape behind the text.
    QImage image((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is drawn on the panel.
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::white);
        double offset = prompter_.offset();
        for (const auto& row : rows_) {
            double top = row.y - offset;
            // Skips blank rows and rows wholly outside the area: a row at 200, 30 high, with an
            // offset of 250 would span -50 to -20.
            if (!row.layout || top > area.height() || top + row.height < 0) continue;
            row.layout->draw(&p, QPointF(0, top));
        }
        // The text fades out in the top and bottom 18 % of the area.
        QLinearGradient fade(0, 0, 0, area.height());
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(0.18, Qt::black);
        fade.setColorAt(0.82, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        // This mode keeps what is already in the image and multiplies it by the gradient's alpha,
        // so the gradient's black is never seen. In an area 200 high the first and last 36 points
        // fade.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(QRectF(0, 0, area.width(), area.height()), fade);
    }
    painter.drawImage(area.topLeft(), image);
}

void PrompterPanelWidget::paintBar(QPainter& p, const std::vector<BarItem>& items) {
    for (const auto& item : items) {
        switch (item.kind) {
        case BarItem::Kind::button: drawSymbol(p, item.name, item.rect); break;
        case BarItem::Kind::divider: p.fillRect(item.rect, QColor(255, 255, 255, int(255 * 0.3))); break;
        case BarItem::Kind::label: {
            QFont font = QApplication::font();
            font.setPixelSize(12);
            font.setWeight(QFont::DemiBold);
            font.setStyleHint(QFont::Monospace);
            p.setFont(font);
            p.setPen(QColor(255, 255, 255, int(255 * 0.8)));
            // %g drops trailing zeros: 1.5 reads "1.5×" and 2 reads "2×".
            p.drawText(item.rect, Qt::AlignCenter, QString::asprintf("%g×", prompter_.speed()));
            break;
        }
        case BarItem::Kind::progress: {
            double h = prompter_.contentHeight();
            // Without content height there is nothing to divide by, and the progress counts as 0.
            double progress = h > 0 ? std::min(prompter_.offset() / h, 1.0) : 0;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, int(255 * 0.15)));
            p.drawRoundedRect(item.rect, 2, 2);
            if (progress > 0) {
                p.setBrush(QColor(255, 255, 255, int(255 * 0.7)));
                QRectF done = item.rect;
                // The 60 is the width barItems gives the progress item and must follow it. An
                // offset of 50 in a content of 200 fills 15 points.
                done.setWidth(60 * std::max(progress, 0.0));
                p.drawRoundedRect(done, 2, 2);
            }
            break;
        }
        }
    }
}

void PrompterPanelWidget::setHovering(bool hovering) {
    // This is called on every move, so without the check each one would start the fade again.
    if (hovering == hovering_) return;
    hovering_ = hovering;
    hoverChangedAt_ = prompterSeconds();
    update();
}

void PrompterPanelWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!attached_) return;
    QPointF pos = event->position();
    // A drag takes every move for itself: the hover state and the cursor stay as they are until
    // the release.
    if (dragHandle_ >= 0) {
        auto all = handles();
        const auto& h = all[std::size_t(dragHandle_)];
        prompter_.resize(h.vertical, h.horizontal, pointerInPoints(event->globalPosition()));
        return;
    }
    // The window is larger than the shape, so being over the window is not enough, and a shape
    // with no opacity does not count as hovered.
    setHovering(openShapeRect().contains(pos) && prompter_.shapeOpacity() > 0);
    Qt::CursorShape cursor = Qt::ArrowCursor;
    if (prompter_.contentVisible())
        for (const auto& h : handles())
            if (h.rect.contains(pos)) cursor = h.cursor;
    setCursor(cursor);
}

void PrompterPanelWidget::mousePressEvent(QMouseEvent* event) {
    if (!attached_ || event->button() != Qt::LeftButton || !prompter_.contentVisible()) return;
    QPointF pos = event->position();
    // Handles are tried before the bar. The controller gets the pointer's position at the press
    // already, before any move.
    auto all = handles();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].rect.contains(pos)) {
            dragHandle_ = int(i);
            prompter_.resize(all[i].vertical, all[i].horizontal, pointerInPoints(event->globalPosition()));
            return;
        }
    auto items = barItems();
    // Only the position is kept here; the action waits for the release. Dividers, the speed label
    // and the progress have no action and cannot be pressed.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].action && items[i].rect.contains(pos)) pressedItem_ = int(i);
}

void PrompterPanelWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!attached_) return;
    if (dragHandle_ >= 0) {
        dragHandle_ = -1;
        prompter_.endResize();
        return;
    }
    // The press is cleared before the action runs, because the action may change or close the
    // panel.
    int pressed = std::exchange(pressedItem_, -1);
    if (pressed < 0) return;
    // The bar may have changed form since the press, so it is built again and the position checked
    // against its new size. A release outside the item's rectangle cancels the press.
    auto items = barItems();
    if (std::size_t(pressed) < items.size() && items[std::size_t(pressed)].rect.contains(event->position()))
        items[std::size_t(pressed)].action();
}

// Moves outside the window no longer arrive, so leaving has to end the hover here.
void PrompterPanelWidget::leaveEvent(QEvent*) { setHovering(false); }

bool PrompterPanelWidget::event(QEvent* event) {
    // The painted items have no tool tips of their own that Qt could show, so the one under the
    // pointer is looked up here.
    if (event->type() == QEvent::ToolTip && attached_) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (const auto& item : barItems())
            if (!item.help.isEmpty() && item.rect.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), item.help, this);
                return true;
            }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace ostrel::ui

// The panel paints its control bar itself: each button of it is given to screen readers as a
// push button named by its help text, which presses it; the panel itself reads as a window.
namespace ostrel::ui {
namespace {

// Stands for one button by its number among the buttons of the bar and looks the item up again at
// each question, so its name, place and action are current. The guarded pointer turns null when
// the panel is deleted, and the interface then reports itself invalid.
class PanelButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PanelButtonAccessible(PrompterPanelWidget* panel, int index) : panel_(panel), index_(index) {}

    bool isValid() const override { return panel_ && item().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return panel_ ? panel_->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(panel_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        auto i = item();
        if (!i) return {};
        if (t == QAccessible::Name) return i->help.isEmpty() ? i->name : i->help;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        auto i = item();
        if (!i || !panel_) return {};
        // Rounds outward, so the whole-number rectangle covers the entire button.
        const QRect r = i->rect.toAlignedRect();
        return QRect(panel_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!panel_ || !panel_->isVisible()) s.invisible = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Qt finds the press action through this cast; without it the button could be read but not
        // pressed.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name != pressAction()) return;
        if (auto i = item(); i && i->action) i->action();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The button's item now: the bar changes form as the pointer comes and goes.
    std::optional<PrompterPanelWidget::BarItem> item() const {
        if (!panel_) return std::nullopt;
        int seen = 0;
        // Counts in the full bar, whatever the pointer does, so a number does not shift when
        // playback hides the buttons. The width does shift it: from 480 up, number 4 is the
        // smaller text button and close is 6; below that, close is 4.
        for (const auto& i : panel_->barItems(true))
            if (i.kind == PrompterPanelWidget::BarItem::Kind::button && seen++ == index_) return i;
        return std::nullopt;
    }
    QPointer<PrompterPanelWidget> panel_;
    int index_;
};

// Lists the panel's real child widgets first and the painted buttons after them; child, childCount
// and indexOfChild must keep to this same numbering.
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(PrompterPanelWidget* panel) : QAccessibleWidget(panel, QAccessible::Window) {}
    ~PanelAccessible() override {
        // The button interfaces are registered with QAccessible, which holds them by id, so they
        // are removed through it and not deleted directly.
        for (auto id : buttons_) QAccessible::deleteAccessibleInterface(id);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return QStringLiteral("Teleprompter");
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return QAccessibleWidget::childCount() + buttonCount(); }
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index < own) return QAccessibleWidget::child(index);
        const int b = index - own;
        if (b >= buttonCount()) return nullptr;
        // Interfaces are made on demand and without gaps, so the place in buttons_ is also the
        // button's number, and asking twice gives the same object. Asking first for button 2
        // creates 0, 1 and 2.
        while (int(buttons_.size()) <= b)
            buttons_.push_back(QAccessible::registerAccessibleInterface(
                new PanelButtonAccessible(static_cast<PrompterPanelWidget*>(widget()), int(buttons_.size()))));
        return QAccessible::accessibleInterface(buttons_[std::size_t(b)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Only buttons already handed out by child can be asked about here, so searching the
        // created ones is enough.
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            if (QAccessible::accessibleInterface(buttons_[i]) == child) return QAccessibleWidget::childCount() + int(i);
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    // Gives 7 buttons from a width of 480 and 5 below, counted in the full bar just as the buttons
    // number themselves.
    int buttonCount() const {
        int n = 0;
        for (const auto& i : static_cast<PrompterPanelWidget*>(widget())->barItems(true))
            n += i.kind == PrompterPanelWidget::BarItem::Kind::button;
        return n;
    }
    // Mutable because child is const but fills it. It does not shrink when the bar loses buttons;
    // the interfaces left over find no item and report themselves invalid.
    mutable std::vector<QAccessible::Id> buttons_;
};

// Qt offers every class name and object to the factory. A null answer leaves the object to the
// other factories.
QAccessibleInterface* panelAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(PrompterPanelWidget::staticMetaObject.className()))
        if (auto* panel = qobject_cast<PrompterPanelWidget*>(object)) return new PanelAccessible(panel);
    return nullptr;
}

}  // namespace

void installPrompterPanelAccessibility() {
    // The initialiser of a static runs on the first call only, so further panels do not install
    // the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(panelAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace ostrel::ui
