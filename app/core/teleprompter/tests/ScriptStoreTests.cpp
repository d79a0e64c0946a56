#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/core/teleprompter/DocumentText.h"
#include "app/core/teleprompter/ScriptStore.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

Date at(const char* iso) { return *parseISO8601(iso); }

struct ScriptLibrary : ::testing::Test {
    testsupport::TempDir dir{"scripts"};
    Date clock = at("2025-03-04T09:15:00Z");
    ScriptStore open() {
        return ScriptStore(dir.path(), [this] { return clock; });
    }
    fs::path file() const { return dir.path() / "scripts.json"; }
};

TEST_F(ScriptLibrary, StartsEmptyAndWritesNothingUntilTheFirstChange) {
    auto store = open();
    EXPECT_TRUE(store.scripts().empty());
    EXPECT_EQ(store.url(), file());
    EXPECT_FALSE(fs::exists(file()));
    store.create();
    EXPECT_TRUE(fs::exists(file()));
}

TEST_F(ScriptLibrary, RoundTripKeepsEverythingButFractionsOfASecond) {
    Script script{*UUID::fromString("0f8fad5b-d9cb-469f-a165-70867728950e"), "Keynote \"draft\"",
                  "Line one\nLine two\ttabbed · ünïcödé 🎤", at("2025-03-04T09:15:00Z") + std::chrono::milliseconds(750)};
    {
        auto store = open();
        store.scripts().push_back(script);
        store.save();
    }
    std::string json = readFile(file());
    // Pretty-printed, upper-case id, whole seconds in UTC, members in their order.
    EXPECT_NE(json.find("\"id\": \"0F8FAD5B-D9CB-469F-A165-70867728950E\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"updatedAt\": \"2025-03-04T09:15:00Z\""), std::string::npos) << json;
    EXPECT_NE(json.find("Line one\\nLine two"), std::string::npos);
    EXPECT_LT(json.find("\"id\""), json.find("\"title\""));
    EXPECT_LT(json.find("\"text\""), json.find("\"updatedAt\""));
    EXPECT_EQ(json.front(), '[');
    EXPECT_NE(json.find("\n  {\n    \"id\""), std::string::npos);

    auto reloaded = open();
    ASSERT_EQ(reloaded.scripts().size(), 1u);
    const auto& back = reloaded.scripts()[0];
    EXPECT_EQ(back.id, script.id);
    EXPECT_EQ(back.title, script.title);
    EXPECT_EQ(back.text, script.text);
    EXPECT_EQ(back.updatedAt, at("2025-03-04T09:15:00Z"));
    EXPECT_TRUE(reloaded.saveError() == std::nullopt);
}

// A bad element used to make the whole library unreadable and the next save wiped every script:
// now only that element is left out, and the file is copied aside before anything replaces it.
TEST_F(ScriptLibrary, AnElementThatDoesNotDecodeCostsOnlyItselfAndTheFileIsKeptBeforeSaving) {
    struct Case {
        const char* name;
        const char* element;
    };
    const Case cases[] = {
        {"missing updatedAt", R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","title":"t","text":"x"})"},
        {"number for a string", R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","title":5,"text":"x","updatedAt":"2025-03-04T09:15:00Z"})"},
        {"id not a UUID", R"({"id":"nope","title":"t","text":"x","updatedAt":"2025-03-04T09:15:00Z"})"},
        {"date not ISO 8601", R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","title":"t","text":"x","updatedAt":"yesterday"})"},
        {"not an object", R"(17)"},
    };
    const std::string good =
        R"({"id":"A1B2C3D4-0000-4000-8000-000000000001","title":"Kept","text":"words","updatedAt":"2025-01-01T00:00:00Z","extra":1})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        std::string original = "[" + good + "," + c.element + "]";
        writeFile(file(), original);
        auto store = open();
        ASSERT_EQ(store.scripts().size(), 1u);
        EXPECT_EQ(store.scripts()[0].title, "Kept");
        EXPECT_FALSE(store.preservedCopy());  // nothing is written while loading
        store.create();
        ASSERT_TRUE(store.preservedCopy());
        EXPECT_EQ(readFile(*store.preservedCopy()), original);
        EXPECT_EQ(open().scripts().size(), 2u);
    }
}

TEST_F(ScriptLibrary, AFileThatIsNotAnArrayStartsEmptyAndIsKeptAsideBeforeTheFirstSave) {
    writeFile(file(), "{ not json");
    writeFile(dir.path() / "scripts.json.unreadable", "an older copy");
    auto store = open();
    EXPECT_TRUE(store.scripts().empty());
    store.create();
    ASSERT_TRUE(store.preservedCopy());
    EXPECT_EQ(readFile(*store.preservedCopy()), "{ not json");
    EXPECT_EQ(readFile(dir.path() / "scripts.json.unreadable"), "an older copy");
    store.create();  // one copy is enough
    EXPECT_FALSE(fs::exists(dir.path() / "scripts.json.unreadable-2"));
}

// A failed save used to be dropped silently; it is now kept for the window to show, and the list
// stays in memory until a later save succeeds.
TEST_F(ScriptLibrary, AFailedSaveIsReportedAndClearedByTheNextSuccessfulOne) {
    auto store = open();
    int notified = 0;
    store.observe([&] { ++notified; });
    fs::create_directories(file());  // a folder where the file belongs cannot be replaced
    store.create();
    ASSERT_TRUE(store.saveError());
    EXPECT_NE(store.saveError()->find("Could not save your scripts"), std::string::npos);
    EXPECT_EQ(store.scripts().size(), 1u);
    EXPECT_GE(notified, 1);
    fs::remove(file());
    store.save();
    EXPECT_FALSE(store.saveError());
    EXPECT_EQ(open().scripts().size(), 1u);
}

TEST_F(ScriptLibrary, ListOperations) {
    auto store = open();
    auto a = store.create();
    auto b = store.create();
    EXPECT_EQ(store.scripts()[0].id, b.id);  // new scripts go to the top
    EXPECT_EQ(store.scripts()[0].title, "New script");
    EXPECT_EQ(store.scripts()[0].text, "");

    clock = at("2025-06-01T12:00:00Z");
    Script edited = a;
    edited.text = "changed";
    store.update(edited);
    ASSERT_EQ(store.scripts().size(), 2u);
    EXPECT_EQ(store.scripts()[1].id, a.id);  // in place
    EXPECT_EQ(store.scripts()[1].text, "changed");
    EXPECT_EQ(store.scripts()[1].updatedAt, clock);
    EXPECT_EQ(store.scripts()[0], b);

    Script unknown;
    unknown.text = "ghost";
    auto before = readFile(file());
    store.update(unknown);
    EXPECT_EQ(store.scripts().size(), 2u);
    EXPECT_EQ(readFile(file()), before);

    // Two scripts with one id: update and look-up reach the first, delete removes both.
    Script twin = b;
    twin.title = "twin";
    store.scripts().push_back(twin);
    Script renamed = b;
    renamed.title = "renamed";
    store.update(renamed);
    EXPECT_EQ(store.lookUp(b.id)->title, "renamed");
    EXPECT_EQ(store.scripts()[2].title, "twin");
    store.remove(b.id);
    ASSERT_EQ(store.scripts().size(), 1u);
    EXPECT_EQ(open().scripts().size(), 1u);
    EXPECT_EQ(store.lookUp(b.id), nullptr);
}

TEST_F(ScriptLibrary, ImportsTextFilesByExtensionAndSkipsUnreadableOnes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> text;  // none: skipped
        const char* title;
    };
    const Case cases[] = {
        {"NOTES.TXT", "Hello\r\nthere", "Hello\r\nthere", "NOTES"},
        {"empty.txt", "", "", "empty"},
        {"latin1.txt", "caf\xE9", std::nullopt, ""},
        {"Talk.final.md", "# Title\n*bold* text", "# Title\n*bold* text", "Talk.final"},
        {"a.markdown", "x", "x", "a"},
        {"b.text", "y", "y", "b"},
        {"garbage.rtf", "not rtf at all", std::nullopt, ""},
        {"broken.docx", "PK\x03\x04 truncated", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = open();
        store.scripts().clear();
        writeFile(dir.path() / c.name, c.bytes);
        auto imported = store.importFiles({dir.path() / c.name});
        ASSERT_EQ(imported.has_value(), c.text.has_value());
        if (!c.text) {
            EXPECT_TRUE(store.scripts().empty());
            continue;
        }
        EXPECT_EQ(imported->text, *c.text);
        EXPECT_EQ(imported->title, c.title);
        EXPECT_EQ(imported->updatedAt, clock);
        EXPECT_EQ(store.scripts().front(), *imported);
    }
    auto store = open();
    EXPECT_FALSE(store.importFiles({dir.path() / "missing.txt"}));
}

TEST_F(ScriptLibrary, SeveralFilesGoOnTopInReverseOrderAndTheLastIsReturned) {
    auto store = open();
    auto old = store.create();
    writeFile(dir.path() / "A.txt", "a");
    writeFile(dir.path() / "B.txt", "b");
    writeFile(dir.path() / "bad.txt", "\xFF");
    auto last = store.importFiles({dir.path() / "A.txt", dir.path() / "B.txt", dir.path() / "bad.txt"});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->title, "B");
    ASSERT_EQ(store.scripts().size(), 3u);
    EXPECT_EQ(store.scripts()[0].title, "B");
    EXPECT_EQ(store.scripts()[1].title, "A");
    EXPECT_EQ(store.scripts()[2].id, old.id);
    EXPECT_EQ(open().scripts(), store.scripts());
}

// RTF and Word documents made by pandoc, as a user's word processor would write them.
TEST_F(ScriptLibrary, ImportsRtfRtfdAndWordDocumentsAsPlainText) {
    if (!testsupport::haveProgram("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    writeFile(dir.path() / "talk.md", "Good **morning**, everyone.\n\nWe start with *café* numbers — 42.\n");
    auto made = testsupport::runProcess({"pandoc", "-s", (dir.path() / "talk.md").string(), "-o",
                                         (dir.path() / "Talk.rtf").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    made = testsupport::runProcess({"pandoc", (dir.path() / "talk.md").string(), "-o",
                                    (dir.path() / "Talk.docx").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    fs::create_directories(dir.path() / "Bundle.rtfd");
    fs::copy_file(dir.path() / "Talk.rtf", dir.path() / "Bundle.rtfd" / "TXT.rtf");

    const std::string expected = "Good morning, everyone.\nWe start with café numbers — 42.";
    writeFile(dir.path() / "lists.md", "Steps:\n\n1. First\n2. Second\n    a. Sub\n3. Third\n\n- Point\n    - Inner\n");
    made = testsupport::runProcess({"pandoc", (dir.path() / "lists.md").string(), "-o", (dir.path() / "Lists.docx").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_EQ(readScriptText(dir.path() / "Lists.docx"),
              "Steps:\n1.\tFirst\n2.\tSecond\n\ta.\tSub\n3.\tThird\n\u2022\tPoint\n\t\u2013\tInner");
    for (const char* name : {"Talk.rtf", "Talk.docx", "Bundle.rtfd"}) {
        SCOPED_TRACE(name);
        auto text = readScriptText(dir.path() / name);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, expected);
    }
    auto store = open();
    auto imported = store.importFiles({dir.path() / "Talk.docx"});
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->title, "Talk");
}

TEST(RtfText, DecodesCodePagesEscapesAndLeavesHiddenGroupsOut) {
    struct Case {
        const char* name;
        std::string rtf;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"code page byte", R"({\rtf1\ansi\ansicpg1252 caf\'e9\par})", "café"},
        {"other code page", R"({\rtf1\ansi\ansicpg1257 \'e0\'f0})", "ąš"},
        {"unicode with fallback", R"({\rtf1\uc1 \u8364?\u-10180?\u-8284? end})", "€🎤 end"},
        {"two fallback characters", R"({\rtf1\uc2 \u8212\'97\'97x})", "—x"},
        {"hidden destinations", R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue0;}{\*\generator X;}{\*\unknown y}Hi})", "Hi"},
        {"field shows its result", R"({\rtf1{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})", "link"},
        {"escaped symbols and tabs", R"({\rtf1 a\{b\}\\c\tab d\line e})", "a{b}\\c\td\ne"},
        {"binary data skipped", std::string("{\\rtf1 a{\\*\\blob\\bin3 }{\\}b}"), "ab"},
        // WordPad on a Western system: the Cyrillic font's bytes are in its own code page.
        {"font character set", R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fnil\fcharset0 Calibri;}{\f1\fnil\fcharset204 Calibri;}}\f0 Hi \f1\'cf\'f0\'e8\'e2\'e5\'f2\f0  caf\'e9})",
         "Hi Привет café"},
        {"font of a group", R"({\rtf1{\fonttbl{\f0\fcharset0 A;}{\f2\fcharset161 B;}}{\f2\'e1}\'e1})", "αá"},
        // Word, LibreOffice and TextEdit write a list item's number or bullet for readers that
        // draw no lists; it is what the reader sees.
        {"list numbers and bullets",
         R"({\rtf1{\*\listtable{\list{\listlevel{\leveltext\'02\'00.;}}}}{\listtext 1.\tab}First\par{\listtext\tab \uc0\u8226 \tab}Point\par{\pntext\f1 2.\tab}Second})",
         "1.\tFirst\n\t•\tPoint\n2.\tSecond"},
        {"not rtf", "plain", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plainTextOfRtf(c.rtf), c.text);
    }
    // Deep nesting is refused, not recursed into.
    EXPECT_FALSE(plainTextOfRtf("{\\rtf1" + std::string(100000, '{')));
}

}  // namespace

namespace {
std::string docxFixture(const std::string& name) {
    auto bytes = testsupport::readFile(testsupport::sourcePath("app/core/teleprompter/tests/fixtures/" + name));
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}
std::string docxSeed(const std::string& name) {
    return testsupport::readFile(testsupport::sourcePath("app/core/teleprompter/fuzz/docx_text/" + name));
}

// A Word document of the given parts (name, XML), as a word processor zips them.
std::string wordDocument(const std::vector<std::pair<std::string, std::string>>& parts) {
    testsupport::TempDir dir{"docx"};
    const fs::path path = dir / "made.docx";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        ADD_FAILURE() << "zip_open: " << error;
        return {};
    }
    for (const auto& [name, xml] : parts) {
        zip_source_t* source = zip_source_buffer(archive, xml.data(), xml.size(), 0);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            ADD_FAILURE() << "zip_file_add: " << name;
            zip_source_free(source);
        }
    }
    EXPECT_EQ(zip_close(archive), 0);
    return readFile(path);
}

// One paragraph of a document body: its style, its own list and level where given, its text.
struct WordParagraph {
    const char* style;
    std::optional<int> list, level;
    const char* text;
};

std::string wordBody(const std::vector<WordParagraph>& paragraphs) {
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
    for (const auto& p : paragraphs) {
        xml += "<w:p><w:pPr>";
        if (p.style) xml += std::string(R"(<w:pStyle w:val=")") + p.style + R"("/>)";
        if (p.list || p.level) {
            xml += "<w:numPr>";
            if (p.level) xml += R"(<w:ilvl w:val=")" + std::to_string(*p.level) + R"("/>)";
            if (p.list) xml += R"(<w:numId w:val=")" + std::to_string(*p.list) + R"("/>)";
            xml += "</w:numPr>";
        }
        xml += std::string("</w:pPr><w:r><w:t>") + p.text + "</w:t></w:r></w:p>";
    }
    return xml + "<w:sectPr/></w:body></w:document>";
}

// Lists 1 (1., a.) and 2 (bullets of the symbol font, then "o") as Word writes them; lists 3 and
// 4 are instances of one list of "1." and "1.1.", whose first level 3 replaces with "A)" from 3.
const std::string wordNumbering =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:abstractNum w:abstractNumId="0">)"
    R"(<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:pStyle w:val="ListNumber"/><w:lvlText w:val="%1."/></w:lvl>)"
    R"(<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%2."/></w:lvl></w:abstractNum>)"
    R"(<w:abstractNum w:abstractNumId="1">)"
    R"(<w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val=")" "\uF0B7" R"("/><w:rPr><w:rFonts w:ascii="Symbol"/></w:rPr></w:lvl>)"
    R"(<w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/><w:lvlText w:val="o"/></w:lvl></w:abstractNum>)"
    R"(<w:abstractNum w:abstractNumId="2">)"
    R"(<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>)"
    R"(<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1.%2."/></w:lvl></w:abstractNum>)"
    R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"
    R"(<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)"
    R"(<w:num w:numId="3"><w:abstractNumId w:val="2"/><w:lvlOverride w:ilvl="0">)"
    R"x(<w:lvl w:ilvl="0"><w:start w:val="3"/><w:numFmt w:val="upperLetter"/><w:lvlText w:val="%1)"/></w:lvl></w:lvlOverride></w:num>)x"
    R"(<w:num w:numId="4"><w:abstractNumId w:val="2"/></w:num>)"
    R"(</w:numbering>)";

// Word's "List Number" takes list 1 from the style it is based on; "List Number 2" adds level 1;
// "Unnumbered" turns its base's list off; LoopA and LoopB are based on each other.
const std::string listStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:docDefaults><w:pPrDefault><w:pPr><w:spacing w:after="160"/></w:pPr></w:pPrDefault></w:docDefaults>)"
    R"(<w:latentStyles w:count="376"><w:lsdException w:name="List Number"/></w:latentStyles>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="ListBase"><w:name w:val="List Base"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:numPr><w:numId w:val="1"/></w:numPr><w:ind w:left="360"/></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="ListNumber"><w:name w:val="List Number"/><w:basedOn w:val="ListBase"/>)"
    R"(<w:pPr><w:contextualSpacing/></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="ListNumber2"><w:name w:val="List Number 2"/><w:basedOn w:val="ListNumber"/>)"
    R"(<w:pPr><w:numPr><w:ilvl w:val="1"/></w:numPr></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="2"/></w:numPr></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Unnumbered"><w:basedOn w:val="ListNumber"/>)"
    R"(<w:pPr><w:numPr><w:numId w:val="0"/></w:numPr></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="LoopA"><w:basedOn w:val="LoopB"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="LoopB"><w:basedOn w:val="LoopA"/>)"
    R"(<w:pPr><w:numPr><w:numId w:val="2"/></w:numPr></w:pPr></w:style>)"
    R"(<w:style w:type="character" w:styleId="ListNumberChar"><w:name w:val="List Number Char"/></w:style>)"
    R"(</w:styles>)";

// A document of these lists, and of these styles where given.
std::string listDocument(const std::vector<WordParagraph>& paragraphs, const std::optional<std::string>& styles = {}) {
    std::vector<std::pair<std::string, std::string>> parts{{"word/document.xml", wordBody(paragraphs)},
                                                            {"word/numbering.xml", wordNumbering}};
    if (styles) parts.emplace_back("word/styles.xml", *styles);
    return wordDocument(parts);
}
}  // namespace

TEST(WordText, RunsTabsBreaksAndParagraphsDeletedTextAndFieldCodesLeftOut) {
    EXPECT_EQ(plainTextOfDocx(docxSeed("minimal.docx")), "Hello");
    EXPECT_EQ(plainTextOfDocx(docxSeed("empty-body.docx")), "");
    EXPECT_EQ(plainTextOfDocx(docxSeed("runs.docx")), "Good\t morning & \nall\u2011\nx<y\n\n\ncafé");
}

// List items show their numbers and bullets as Word draws them, before a tab as in RTF, a tab of
// indentation per nesting level: letters, Roman numerals, numbers of the levels above, the
// symbol font's bullet; instances of one list continue its numbers unless they restart them.
TEST(WordText, ListItemsShowTheirNumbersAndBullets) {
    EXPECT_EQ(plainTextOfDocx(docxSeed("lists.docx")),
              "1.\tOne\n\ta.\tSub\n\t\t(i)\tDeep\n\tb.\tSub two\n2.\tTwo\n\ta.\tSub again\nBetween\n"
              "1.\tAgain\n\u2022\tPoint\n\to\tInner\nIV. Fourth\n1.\tSection\n\t1.1.\tPart\nPlain\nUnknown");
    // A numbering part that cannot be read leaves the items' text, without markers.
    EXPECT_EQ(plainTextOfDocx(docxFixture("lists-numbering-dtd.docx")),
              "One\nSub\nDeep\nSub two\nTwo\nSub again\nBetween\nAgain\nPoint\nInner\nFourth\nSection\nPart\nPlain\nUnknown");
}

// A list instance may replace a level of its list: the new marker shows at that level and in the
// levels below it, the numbers count on, and the list's other instances keep the level as it was.
TEST(WordText, LevelReplacedInAListInstanceShowsItsMarker) {
    EXPECT_EQ(plainTextOfDocx(listDocument({{nullptr, 3, {}, "Third"}, {nullptr, 3, 1, "Part"},
                                            {nullptr, 3, {}, "Fourth"}, {nullptr, 4, 1, "Other"}})),
              "C)\tThird\n\tC.1.\tPart\nD)\tFourth\n\t4.1.\tOther");
}

// Word's list styles and many templates number a paragraph through its style: the style, or one
// it is based on, gives the list and the level, each unless the paragraph gives its own.
TEST(WordText, ListItemsNumberedThroughTheirStyleShowTheirMarkers) {
    struct Case {
        const char* name;
        std::vector<WordParagraph> paragraphs;
        const char* text;
    };
    const Case cases[] = {
        {"list of the style it is based on", {{"ListNumber", {}, {}, "First"}, {"ListNumber", {}, {}, "Second"}},
         "1.\tFirst\n2.\tSecond"},
        {"level of the style", {{"ListNumber", {}, {}, "One"}, {"ListNumber2", {}, {}, "Sub"}}, "1.\tOne\n\ta.\tSub"},
        {"own level over the style's", {{"ListNumber", {}, 1, "Sub"}, {"ListNumber2", {}, 0, "Top"}},
         "\ta.\tSub\n1.\tTop"},
        // the list is the paragraph's and the level still the style's
        {"own list over the style's", {{"ListNumber", 2, {}, "Point"}, {"ListNumber2", 2, {}, "Inner"}},
         "\u2022\tPoint\n\to\tInner"},
        {"bullet style", {{"ListBullet", {}, {}, "Point"}}, "\u2022\tPoint"},
        // neither is counted: the next item is the first
        {"list 0 turns it off", {{"ListNumber", 0, {}, "Plain"}, {"Unnumbered", {}, {}, "Also plain"}, {"ListNumber", {}, {}, "First"}},
         "Plain\nAlso plain\n1.\tFirst"},
        {"bases in a loop", {{"LoopA", {}, {}, "Looped"}}, "\u2022\tLooped"},
        {"unknown, character or no style: the default one",
         {{"Missing", {}, {}, "A"}, {"ListNumberChar", {}, {}, "B"}, {nullptr, {}, {}, "C"}}, "A\nB\nC"},
        {"own list beside styles", {{"Normal", 1, {}, "Direct"}, {nullptr, 1, 1, "Sub"}}, "1.\tDirect\n\ta.\tSub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plainTextOfDocx(listDocument(c.paragraphs, listStyles)), c.text);
    }

    // A default style that numbers numbers every paragraph that names no other.
    std::string numberedNormal = listStyles;
    numberedNormal.replace(numberedNormal.find(R"(<w:name w:val="Normal"/>)"), 0,
                           R"(<w:pPr><w:numPr><w:numId w:val="2"/></w:numPr></w:pPr>)");
    EXPECT_EQ(plainTextOfDocx(listDocument({{nullptr, {}, {}, "A"}, {"Missing", {}, {}, "B"}, {"ListNumber", {}, {}, "C"}},
                                           numberedNormal)),
              "\u2022\tA\n\u2022\tB\n1.\tC");
}

// A styles part that is missing or fails a check takes away only the markers that styles give,
// even where the check fails after every style was read.
TEST(WordText, StylesPartThatCannotBeReadLeavesTheTextAndOwnNumbering) {
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
    const std::string root = R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)";
    const std::size_t from = listStyles.find("<w:docDefaults>"), to = listStyles.rfind("</w:styles>");
    const std::string styles = listStyles.substr(from, to - from);
    std::string flood;
    for (int i = 0; i < 2'000'000; ++i) flood += "<a/>";
    const std::pair<const char*, std::optional<std::string>> parts[] = {
        {"missing", {}},
        {"with a DTD", head + R"(<!DOCTYPE w:styles [<!ENTITY e "x">]><w:styles)" + root + styles + "</w:styles>"},
        {"not well-formed", listStyles.substr(0, to)},
        {"another root", head + "<w:numbering" + root + styles + "</w:numbering>"},
        {"too many nodes", head + "<w:styles" + root + styles + flood + "</w:styles>"},
    };
    for (const auto& [name, part] : parts) {
        SCOPED_TRACE(name);
        EXPECT_EQ(plainTextOfDocx(listDocument({{"ListNumber", {}, {}, "First"}, {"ListNumber", 1, {}, "Own"}}, part)),
                  "First\n1.\tOwn");
    }
}

// Word documents come from other people: an entity of 60 KB used 200,000 times in a 1 KB file,
// entities nested ten deep, a flood of nodes or of text end the import of that file, not the
// application.
TEST(WordText, DocumentsThatWouldCostWithoutBoundAreRefused) {
    for (const char* name : {"entity-bomb.docx", "entity-nesting.docx", "many-nodes.docx", "long-text.docx"}) {
        SCOPED_TRACE(name);
        std::string bytes = docxFixture(name);
        EXPECT_LT(bytes.size(), 20'000u);
        EXPECT_FALSE(plainTextOfDocx(bytes));
    }
}

}  // namespace ostrel
