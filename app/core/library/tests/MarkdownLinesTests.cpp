/*
 * Feeds Markdown text to the line parser and checks what comes back: the kind of a line, its flags
 * and its styled runs. Where a rule has many forms, a table of cases runs through one loop and the
 * input is streamed into the failure message, so a failing row can be told from its neighbours.
 * The link tests also fix which addresses a run may carry and how a mail address is cut down. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/library/MarkdownLines.h"

namespace ostrel {
namespace {

// Joins the texts of the runs, so a case can compare what the reader sees without depending on how
// the parser splits the line.
std::string plain(const std::vector<InlineRun>& runs) {
    std::string s;
    for (const auto& r : runs) s += r.text;
    return s;
}

TEST(MarkdownLines, LineForms) {
    using K = MarkdownLineKind;
    // One row: the input, then the expected kind, visible text and the two flags. The text column
    // leaves out markers the parser takes away, so "- [x] Ana: send the deck" expects the text
    // after the box and checked set.
    struct Case { const char* line; K kind; const char* text; bool checked; bool indented; };
    const Case cases[] = {
        {"## Key points", K::heading, "Key points", false, false},
        {"# Key points", K::heading, "Key points", false, false},
        {"  ##   Spaced  ", K::heading, "Spaced", false, false},
        {"### Deeper", K::paragraph, "Deeper", false, false},   // the parser consumes the marker
        {"#Tight", K::paragraph, "#Tight", false, false},
        {"- [x] Ana: send the deck", K::checkItem, "Ana: send the deck", true, false},
        {"- [ ] Bo: book a room", K::checkItem, "Bo: book a room", false, false},
        {"  - [ ] nested check", K::checkItem, "nested check", false, false},  // never indented
        {"- [X] upper case", K::bullet, "[X] upper case", false, false},
        {"- plain bullet", K::bullet, "plain bullet", false, false},
        {"* star bullet", K::bullet, "star bullet", false, false},
        {"  - nested", K::bullet, "nested", false, true},
        {"      - deeper", K::bullet, "deeper", false, true},
        {" - one space", K::bullet, "one space", false, false},
        {"\t- tab", K::bullet, "tab", false, false},
        {"", K::nothing, "", false, false},
        {" \t ", K::nothing, "", false, false},
        {"Just a sentence.", K::paragraph, "Just a sentence.", false, false},
        {"1. numbered", K::paragraph, "numbered", false, false},
        {"> quoted", K::paragraph, "quoted", false, false},
        {"-no space", K::paragraph, "-no space", false, false},
    };
    // Uses EXPECT rather than ASSERT, so one failing row does not hide the results of the rows
    // after it.
    for (const auto& c : cases) {
        auto l = markdownLine(c.line);
        EXPECT_EQ(l.kind, c.kind) << c.line;
        EXPECT_EQ(plain(l.runs), c.text) << c.line;
        EXPECT_EQ(l.checked, c.checked) << c.line;
        EXPECT_EQ(l.indented, c.indented) << c.line;
    }
}

TEST(MarkdownLines, InlineStyles) {
    // The line gives seven runs: "Budget", " approved, see ", "plan.md", " and ", "the doc", a
    // single space and "soon". The plain text between two styled parts is a run of its own, which
    // is why the link is at index 4.
    auto runs = markdownLine("- **Budget** approved, see `plan.md` and [the doc](https://example.org/d) *soon*").runs;
    // Must stop the test on failure, since the indexes below would otherwise read past the end.
    ASSERT_GE(runs.size(), 7u);
    // Compares the whole run: the fields not named here keep their defaults, so this row is not
    // limited to text and strong.
    EXPECT_EQ(runs[0], (InlineRun{.text = "Budget", .strong = true, .link = {}}));
    EXPECT_EQ(runs[1].text, " approved, see ");
    EXPECT_TRUE(runs[2].code);
    EXPECT_EQ(runs[2].text, "plan.md");
    EXPECT_EQ(runs[4].text, "the doc");
    EXPECT_EQ(runs[4].link, "https://example.org/d");
    EXPECT_TRUE(runs.back().emphasis);
    EXPECT_EQ(runs.back().text, "soon");
    // The bullet sign is not the parser's: a "*" item still shows its text, and "~~" strikes.
    auto strike = markdownLine("* ~~dropped~~ kept").runs;
    // The two runs are the struck "dropped" and the plain " kept"; the leading star has become the
    // bullet and appears in neither.
    ASSERT_EQ(strike.size(), 2u);
    EXPECT_TRUE(strike[0].strikethrough);
}

TEST(MarkdownLines, OnlyWebAndMailLinksOpen) {
    // The accepted rows cover https, http in upper case and mailto. The refused ones cover other
    // schemes, a relative path without a scheme and an address whose scheme is empty.
    struct Case { const char* href; bool opens; };
    for (const auto& c : {Case{"https://example.org/d", true}, Case{"HTTP://example.org", true},
                          Case{"mailto:ada@example.org", true}, Case{"file:///etc/passwd", false},
                          Case{"smb://server/share", false}, Case{"javascript:alert(1)", false},
                          Case{"zoommtg://zoom.us/join", false}, Case{"notes.md", false}, Case{":x", false}}) {
        // The link stands in the middle of a sentence, so the text check also shows that a refused
        // link keeps its label and the words around it.
        const auto runs = markdownLine(std::string("see [the file](") + c.href + ") now").runs;
        ASSERT_EQ(plain(runs), "see the file now") << c.href;
        // Finds the first run that carries an address; end() means the whole line is plain text.
        const auto linked = std::find_if(runs.begin(), runs.end(), [](const auto& r) { return !r.link.empty(); });
        if (c.opens) {
            // Guards the two dereferences of the iterator that follow.
            ASSERT_NE(linked, runs.end()) << c.href;
            EXPECT_EQ(linked->text, "the file");
            EXPECT_EQ(linked->link, c.href);
        } else {
            EXPECT_EQ(linked, runs.end()) << c.href << " must show as text";
        }
    }
    // An autolink of another scheme is text too.
    for (const auto& r : markdownLine("<file:///home/ada/secret.txt>").runs) EXPECT_EQ(r.link, "") << r.text;
}

// Some mail clients attach the file a mailto link's "attach" or "attachment" field names: the link
// still opens, without those fields, however they are spelled.
TEST(MarkdownLines, MailLinksLoseTheirAttachmentFields) {
    // The rows pair an address with the link expected from it. Field names match in either case
    // and after percent-decoding: "att%61ch" is "attach", as %61 is "a". A second "?" also starts
    // a field. The name has to match in full and be a name, so "attachments=y" and a body holding
    // "attach%3D/x" stay. When no field is left the "?" goes too, and an https address keeps its
    // query untouched.
    struct Case { const char* href; const char* link; };
    for (const auto& c : {
             Case{"mailto:ada@example.org?subject=Notes&body=Hi", "mailto:ada@example.org?subject=Notes&body=Hi"},
             Case{"mailto:ada@example.org?attach=/home/ada/.ssh/id_rsa", "mailto:ada@example.org"},
             Case{"mailto:ada@example.org?subject=Notes&attachment=/etc/passwd&body=Hi",
                  "mailto:ada@example.org?subject=Notes&body=Hi"},
             Case{"MAILTO:ada@example.org?ATTACH=a&Attachment=b&subject=x", "MAILTO:ada@example.org?subject=x"},
             Case{"mailto:ada@example.org?att%61ch=/home/ada/x&subject=y", "mailto:ada@example.org?subject=y"},
             Case{"mailto:ada@example.org?subject=x?attach=/home/ada/x", "mailto:ada@example.org?subject=x"},
             Case{"mailto:ada@example.org?body=attach%3D/x&attachments=y", "mailto:ada@example.org?body=attach%3D/x&attachments=y"},
             Case{"https://example.org/d?attach=x", "https://example.org/d?attach=x"}}) {
        const auto runs = markdownLine(std::string("write [to Ada](") + c.href + ")").runs;
        const auto linked = std::find_if(runs.begin(), runs.end(), [](const auto& r) { return !r.link.empty(); });
        ASSERT_NE(linked, runs.end()) << c.href;
        EXPECT_EQ(linked->text, "to Ada");
        // The comparison is exact, so what remains must keep its order and spelling, including an
        // upper-case "MAILTO:".
        EXPECT_EQ(linked->link, c.link) << c.href;
    }
    // The angle-bracket form has no separate label, yet its address must be cut down in the same
    // way as that of a bracketed link.
    const auto autolink = markdownLine("<mailto:ada@example.org?attach=/home/ada/x>").runs;
    ASSERT_EQ(autolink.size(), 1u);
    EXPECT_EQ(autolink[0].link, "mailto:ada@example.org");
}

TEST(MarkdownLines, SplitsAtEveryLineFeedKeepingEmptyLines) {
    // Three line feeds make four lines: the heading, the empty line, the bullet and the empty rest
    // after the last feed.
    auto lines = markdownLines("## Summary\n\n- one\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].kind, MarkdownLineKind::heading);
    EXPECT_EQ(lines[1].kind, MarkdownLineKind::nothing);
    EXPECT_EQ(lines[2].kind, MarkdownLineKind::bullet);
    EXPECT_EQ(lines[3].kind, MarkdownLineKind::nothing);
    // Empty input still gives one line rather than none, because the rest after the last feed is
    // counted even when there was no feed.
    EXPECT_EQ(markdownLines("").size(), 1u);
}

}  // namespace
}  // namespace ostrel
