/*
 * Turns Markdown notes into a column of child widgets. setMarkdown keeps the source text, empties
 * the layout and walks the lines that markdownLines returns, adding one child for each line that
 * takes room. The inline runs of a line become a rich text label, and list items set that label
 * beside a mark. Each child carries a markdownKind property that tells which sort of line it
 * shows.
 */
#include "app/ui/detail/MarkdownText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/library/MarkdownLines.h"

namespace ostrel::ui {
namespace {

// Makes characters such as ampersands and angle brackets show as typed. It serves link targets
// too, where a bare quote would end the attribute.
QString escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

// The inline runs as rich text for a label: the parser's styles, never its block markers.
QString richText(const std::vector<InlineRun>& runs) {
    QString html;
    for (const auto& r : runs) {
        // Escaping has to come first, or the tags added below would be escaped as well. Each style
        // wraps the one before: a strong, linked run "a & b" has its ampersand escaped, then gets
        // the bold tags, then the anchor outermost.
        QString piece = escaped(r.text);
        if (r.code) piece = "<code>" + piece + "</code>";
        if (r.emphasis) piece = "<i>" + piece + "</i>";
        if (r.strong) piece = "<b>" + piece + "</b>";
        if (r.strikethrough) piece = "<s>" + piece + "</s>";
        if (!r.link.empty()) piece = "<a href=\"" + escaped(r.link) + "\">" + piece + "</a>";
        html += piece;
    }
    return html;
}

QLabel* textLabel(const std::vector<InlineRun>& runs) {
    auto* label = new QLabel(richText(runs));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    label->setOpenExternalLinks(true);
    // Its height follows its width: without that the layout gives it the height of a narrow guess.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

// The text has stretch 1 and so takes the width the mark leaves. Both labels become children of
// the returned widget, so deleting the row deletes them.
QWidget* row(QLabel* mark, QLabel* text, int leading) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(leading, 0, 0, 0);
    h->setSpacing(8);
    mark->setAlignment(Qt::AlignTop);
    h->addWidget(mark, 0, Qt::AlignTop);
    h->addWidget(text, 1, Qt::AlignTop);
    return w;
}

}  // namespace

MarkdownText::MarkdownText(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
}

void MarkdownText::setMarkdown(const std::string& markdown) {
    markdown_ = markdown;
    // takeAt gives null once the layout is empty, which ends the loop. The stretch from an earlier
    // call is taken too; its widget() is null, and deleting null does nothing.
    while (auto* item = layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& line : markdownLines(markdown)) {
        QWidget* child = nullptr;
        switch (line.kind) {
            case MarkdownLineKind::heading: {
                auto* label = textLabel(line.runs);
                QFont font = label->font();
                // Scaled from the label's own font, so a 10 point font gives a 12.5 point heading.
                font.setPointSizeF(font.pointSizeF() * 1.25);
                font.setWeight(QFont::DemiBold);
                label->setFont(font);
                label->setContentsMargins(0, 10, 0, 0);
                label->setProperty("markdownKind", "heading");
                child = label;
                break;
            }
            case MarkdownLineKind::checkItem: {
                auto* box = new QLabel(line.checked ? QStringLiteral("\u2611") : QStringLiteral("\u2610"));
                child = row(box, textLabel(line.runs), 0);
                child->setProperty("markdownKind", line.checked ? "checked" : "unchecked");
                break;
            }
            case MarkdownLineKind::bullet:
                child = row(new QLabel(QStringLiteral("\u2022")), textLabel(line.runs), line.indented ? 18 : 0);
                child->setProperty("markdownKind", line.indented ? "indentedBullet" : "bullet");
                break;
            case MarkdownLineKind::nothing:
                continue;  // takes no room
            case MarkdownLineKind::paragraph:
                child = textLabel(line.runs);
                child->setProperty("markdownKind", "paragraph");
                break;
        }
        layout_->addWidget(child);
    }
    // Takes the spare height, so that short notes stay together at the top.
    layout_->addStretch(1);
}

}  // namespace ostrel::ui
