#pragma once
// Notes in Markdown, one child per line: headings, check items, bullets, paragraphs, and nothing
// for blank lines. The text can be selected.

#include <QWidget>

#include <string>

class QVBoxLayout;

namespace ostrel::ui {

class MarkdownText : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownText(QWidget* parent = nullptr);
    void setMarkdown(const std::string& markdown);
    const std::string& markdown() const noexcept { return markdown_; }

private:
    QVBoxLayout* layout_;
    std::string markdown_;
};

}  // namespace ostrel::ui
