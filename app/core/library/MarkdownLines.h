#pragma once
// Notes in Markdown as the notes tab draws them: not laid out as a document but cut into lines,
// each given one of five looks from how it begins, with inline Markdown (emphasis, strong
// emphasis, code spans, links, strike-through) parsed inside each line.

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One piece of a line's text with the inline styles the parser gave it.
struct InlineRun {
    std::string text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    bool strikethrough = false;
    std::string link;  // the destination while inside an http, https or mailto link (a mailto
                       // link without its "attach" and "attachment" fields)

    bool operator==(const InlineRun&) const = default;
};

// The inline text of a piece of a line. Text the parser rejects comes back unchanged as one plain
// run. Block markers the parser finds in the piece (a list number, a quote bar, "### ") are
// consumed and leave no trace.
std::vector<InlineRun> parseInline(std::string_view piece);

enum class MarkdownLineKind { heading, checkItem, bullet, nothing, paragraph };

struct MarkdownLine {
    MarkdownLineKind kind = MarkdownLineKind::nothing;
    bool checked = false;   // check items: "- [x] "
    bool indented = false;  // bullets whose line begins with two spaces
    std::vector<InlineRun> runs;
};

// The look of one line (without its line feed).
MarkdownLine markdownLine(std::string_view line);

// Every line of `markdown`, split at each line feed, empty lines kept.
std::vector<MarkdownLine> markdownLines(std::string_view markdown);

}  // namespace ostrel
