// The help behind the help buttons: every context id leads to a page and a
// heading of the user guide, every link and picture of the guide resolves,
// and the help window opens at the section asked for.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "fake_messages.h"
#include "shell/help_file.h"
#include "shell/help_window.h"
#include "shell/main_form.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;
using test::ScopedFakeMessages;
using test::TempDir;

// Guide is built from SourceDir, so the two must stay in this order: constants in one file are
// initialised from top to bottom. The tests read the guide in the source tree, not an installed
// copy.
const fs::path SourceDir = QUELM_SOURCE_DIR;
const fs::path Guide = SourceDir / "docs" / "guide";

// Binary mode keeps the bytes as they are, carriage returns included; Lines drops those later. A
// file that cannot be opened gives an empty string rather than an error, so callers check that the
// page exists first.
std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Blank lines are kept, so an index into the result plus one is the line number in the file.
// "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    // A last line without a newline still counts, while a text that ends in a newline gets no
    // extra empty line.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Up to three blanks may stand before the marker; with four, Markdown takes the line as indented
// code. Whatever follows the marker is ignored, so "```cpp" counts as well.
bool OpensOrClosesFence(const std::string& line)
{
    const auto first = line.find_first_not_of(' ');
    return first != std::string::npos && first < 4 && (line.compare(first, 3, "```") == 0 || line.compare(first, 3, "~~~") == 0);
}

// The anchors of a page's headings as a Markdown host makes them: ATX
// headings outside fenced code, repeated anchors numbered from 1.
std::vector<std::string> PageAnchors(const std::string& text)
{
    // The capture is lazy, so trailing blanks and closing hashes stay out of it: "## Maps ##"
    // yields "Maps". At least one blank must follow the opening hashes.
    static const std::regex heading(R"(^#{1,6}[ \t]+(.*?)[ \t]*#*[ \t]*$)");
    std::vector<std::string> anchors;
    std::map<std::string, int> used;
    bool fenced = false;
    for (const std::string& line : Lines(text)) {
        // A closing fence has already cleared the flag when it reaches the heading test below, but
        // it cannot match there because it does not start with a hash.
        if (OpensOrClosesFence(line)) fenced = !fenced;
        std::smatch m;
        if (fenced || !std::regex_match(line, m, heading)) continue;
        std::string anchor = HeadingAnchor(m[1].str());
        // The count is kept under the plain anchor, before the suffix is added. Three headings "B"
        // therefore give b, b-1 and b-2.
        if (const int n = used[anchor]++; n > 0) anchor += "-" + std::to_string(n);
        anchors.push_back(anchor);
    }
    return anchors;
}

// The target is kept as written, with any "#section" part still on it; the line counts from 1, for
// the failure messages.
struct Link {
    std::string target;
    bool picture;
    int line;
};

// Inline links and pictures outside fenced code and code spans.
std::vector<Link> PageLinks(const std::string& text)
{
    static const std::regex codeSpan("`[^`]*`");
    // Group 1 holds the "!" that marks a picture, group 2 the target without angle brackets or
    // title: ![Map](images/map.png "The map") gives "!" and "images/map.png".
    static const std::regex link(R"((!?)\[[^\]]*\]\(\s*<?([^)\s>]*)>?(?:\s+"[^"]*")?\s*\))");
    std::vector<Link> links;
    bool fenced = false;
    int number = 0;
    for (const std::string& line : Lines(text)) {
        // Counted before any line is skipped, so that lines inside fences do not shift the numbers
        // reported for later links.
        ++number;
        if (OpensOrClosesFence(line)) {
            fenced = !fenced;
            continue;
        }
        if (fenced) continue;
        // Code spans go first, so a link shown as an example is not followed. A link whose text is
        // a code span survives, since the pattern accepts empty brackets. The result needs a name
        // because the regex iterators point into it.
        const std::string prose = std::regex_replace(line, codeSpan, "");
        for (std::sregex_iterator i(prose.begin(), prose.end(), link), end; i != end; ++i)
            links.push_back({(*i)[2].str(), (*i)[1].length() > 0, number});
    }
    return links;
}

// Only the guide's top folder is searched. Directory order is unspecified, so sorting keeps the
// failures in the same order from run to run.
std::vector<fs::path> GuidePages()
{
    std::vector<fs::path> pages;
    for (const auto& entry : fs::directory_iterator(Guide))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    std::sort(pages.begin(), pages.end());
    return pages;
}

bool HasAnchor(const fs::path& page, const std::string& anchor)
{
    const auto anchors = PageAnchors(ReadText(page));
    return std::find(anchors.begin(), anchors.end(), anchor) != anchors.end();
}

// Every number 1000 to 1099 on a line of the window sources that asks for help
// or names a help context: the ids the program can ask for.
std::set<int> ContextIdsInTheSources()
{
    // The word boundaries keep longer numbers out: 1015 matches, but 10150 and 21015 do not.
    static const std::regex id(R"(\b10\d\d\b)");
    std::set<int> ids;
    for (const char* folder : {"shell", "map", "analysis"}) {
        // The directory iterator throws on a folder that does not exist, so such a folder is
        // passed over.
        if (!fs::exists(SourceDir / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(SourceDir / folder)) {
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            for (const std::string& line : Lines(ReadText(entry.path()))) {
                // Without this filter, any size or count between 1000 and 1099 would pass for a
                // help id. The word and the number have to share a line to be seen.
                if (line.find("ShowHelp") == std::string::npos && line.find("HelpContext") == std::string::npos &&
                    line.find("HelpId") == std::string::npos)
                    continue;
                for (std::sregex_iterator i(line.begin(), line.end(), id), end; i != end; ++i)
                    ids.insert(std::stoi(i->str()));
            }
        }
    }
    return ids;
}

TEST(HelpTopics, EveryContextIdLeadsToAnExistingPageAndSection)
{
    std::set<int> ids;
    for (const HelpTopic& t : HelpTopics()) {
        SCOPED_TRACE(t.Context);
        EXPECT_TRUE(ids.insert(t.Context).second) << "listed twice";
        const fs::path page = Guide / std::string(t.Page);
        // Stops the test here, because a missing page would read as empty text and be reported as
        // a missing heading.
        ASSERT_TRUE(fs::is_regular_file(page)) << page;
        EXPECT_TRUE(HasAnchor(page, std::string(t.Section))) << t.Page << " has no heading #" << t.Section;
    }
    // The ids of the windows: 1001 contents to 1015 sensitivity set-up (1003 is no one's).
    std::set<int> expected;
    for (int id = 1001; id <= 1015; ++id)
        if (id != 1003) expected.insert(id);
    // Comparing whole sets catches both a window id without a topic and a topic outside the 14
    // expected ids.
    EXPECT_EQ(ids, expected);

    const std::set<int> used = ContextIdsInTheSources();
    // If the scan found nothing, the loop below would pass without checking anything; two known
    // ids show that it works.
    EXPECT_TRUE(used.count(HelpId::MapWindow) && used.count(HelpId::ExecutionOptions))
        << "the scan of the window sources found none of the ids it knows are there";
    // This goes one way only: a topic that no source line asks for is not a failure.
    for (const int id : used) {
        EXPECT_TRUE(ids.count(id)) << "the sources ask for help context " << id << ", which has no topic";
    }

    EXPECT_EQ(FindHelpTopic(1003).Page, GuideIndexPage) << "an id without a topic opens the contents";
    EXPECT_EQ(FindHelpTopic(HelpId::Contents).Page, GuideIndexPage);
}

TEST(HelpTopics, HeadingAnchorsAreThoseOfMarkdownHosts)
{
    // Punctuation is dropped but underscores stay, and each blank becomes its own hyphen. That is
    // why "Site & subsite" has two hyphens: the blanks on both sides of the lost "&" remain.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"The map window", "the-map-window"},
        {"3D view", "3d-view"},
        {"Running at once: `ExecuteImmediately`", "running-at-once-executeimmediately"},
        {"Exit codes, threads (QUELM_THREADS)", "exit-codes-threads-quelm_threads"},
        {"Site & subsite parameters", "site--subsite-parameters"},
        {"\"Save Maps to GIF Files\"", "save-maps-to-gif-files"},
    };
    for (const auto& [heading, anchor] : cases) {
        EXPECT_EQ(HeadingAnchor(heading), anchor) << heading;
    }
    // The hash line inside the fence and the one without a blank give no anchor, and the second
    // "B" is numbered b-1.
    EXPECT_EQ(PageAnchors("# A\n## B\n```\n# not a heading\n```\n## B\n#no blank\n"),
              (std::vector<std::string>{"a", "b", "b-1"}));
}

TEST(Guide, EveryLinkAndPictureResolves)
{
    const auto pages = GuidePages();
    // With no pages, every loop below would pass unnoticed.
    ASSERT_FALSE(pages.empty());
    // The index page is entered beforehand because readers start there and it needs no link to it.
    // Paths are made canonical so that one file reached by different relative paths compares
    // equal.
    std::set<fs::path> linkedPages{fs::weakly_canonical(Guide / std::string(GuideIndexPage))}, pictures;
    for (const fs::path& page : pages) {
        const std::string name = page.filename().string();
        for (const Link& l : PageLinks(ReadText(page))) {
            const std::string where = name + ":" + std::to_string(l.line) + ": " + l.target;
            if (l.target.find("://") != std::string::npos || l.target.rfind("mailto:", 0) == 0) {
                ADD_FAILURE() << where << ": the guide is read offline; it links only its own pages";
                continue;
            }
            const auto hash = l.target.find('#');
            // "salinity.md#salinity-rules" splits into the file and "salinity-rules". Without a
            // hash, substr takes the whole target; with nothing before the hash, the link means
            // the page it stands on.
            const std::string file = l.target.substr(0, hash), anchor = hash == std::string::npos ? "" : l.target.substr(hash + 1);
            const fs::path target = file.empty() ? page : fs::weakly_canonical(page.parent_path() / file);
            if (!fs::is_regular_file(target)) {
                ADD_FAILURE() << where << ": no such file";
                continue;
            }
            // A file can exist in the source tree and still lie outside the guide. Its path
            // relative to the guide then starts with "..".
            const std::string rel = fs::relative(target, fs::weakly_canonical(Guide)).string();
            if (rel.rfind("..", 0) == 0) ADD_FAILURE() << where << ": outside the guide, which is installed alone";
            if (l.picture) {
                pictures.insert(target);
                EXPECT_TRUE(anchor.empty()) << where;
            } else if (target.extension() == ".md") {
                linkedPages.insert(target);
                if (!anchor.empty()) {
                    EXPECT_TRUE(HasAnchor(target, anchor)) << where << ": no such section";
                }
            }
        }
    }
    // This has to wait until all pages are read, since the link to a page may stand on a later
    // one.
    for (const fs::path& page : pages) {
        EXPECT_TRUE(linkedPages.count(fs::weakly_canonical(page))) << page.filename() << " is linked from no page";
    }
    if (fs::exists(Guide / "images")) {
        // The reverse of the link check: a picture left in the folder after its last use fails the
        // test.
        for (const auto& entry : fs::directory_iterator(Guide / "images")) {
            EXPECT_TRUE(pictures.count(fs::weakly_canonical(entry.path())))
                << entry.path().filename() << " is shown on no page";
        }
    }
}

// The help window finds a section by the anchors it gives the headings it
// shows; those must be the ones the links are written with.
TEST(Guide, TheHelpWindowKnowsEverySectionOfEveryPage)
{
    for (const fs::path& page : GuidePages()) {
        QTextDocument doc;
        // Here Qt's own Markdown reader finds the headings, which makes it an independent check on
        // the pattern in PageAnchors.
        doc.setMarkdown(QString::fromStdString(ReadText(page)));
        AddHeadingAnchors(doc);
        std::vector<std::string> shown;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            if (b.blockFormat().headingLevel() > 0)
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    const QStringList names = it.fragment().charFormat().anchorNames();
                    if (!names.isEmpty()) {
                        // A heading with mixed formatting consists of several fragments. Only the
                        // first anchor name is taken, so each heading counts once; a heading
                        // without one makes the lists differ.
                        shown.push_back(names.front().toStdString());
                        break;
                    }
                }
        EXPECT_EQ(shown, PageAnchors(ReadText(page))) << page.filename();
    }
}

// Where the heading Text of the page shown lies, in pixels from the top of
// the help window's view; none when the page has no such heading.
std::optional<int> HeadingTop(const THelpForm& w, const std::string& Text)
{
    const QTextDocument& doc = *w.Browser.document();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.blockFormat().headingLevel() > 0 && b.text().toStdString() == Text)
            return static_cast<int>(doc.documentLayout()->blockBoundingRect(b).top()) -
                   w.Browser.verticalScrollBar()->value();
    return std::nullopt;
}

// The section is at the top of the view, or as near as the end of the page lets it.
void ExpectSectionShown(const THelpForm& w, const std::string& Heading)
{
    const auto top = HeadingTop(w, Heading);
    // The assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(top) << "the page has no heading " << Heading;
    const QScrollBar& bar = *w.Browser.verticalScrollBar();
    EXPECT_GE(*top, 0) << Heading << " lies above the view";
    EXPECT_LT(*top, w.Browser.viewport()->height()) << Heading << " lies below the view";
    // At its maximum the bar cannot bring a late heading any higher, so being visible is enough.
    // On a page of 1000 pixels in a view of 400, a heading at 850 stops at 250.
    if (bar.value() < bar.maximum()) {
        EXPECT_LE(*top, 8) << Heading << " is not at the top of the view";
    }
}

// The destructor runs even when an assertion leaves the test early, so no help window is carried
// into the next test. The test without a guide relies on this when it expects none open.
struct HelpWindowFixture {
    ~HelpWindowFixture() { CloseHelpWindow(); }
};

TEST(HelpWindow, OpensAtTheSectionOfTheId)
{
    HelpWindowFixture closes;
    // The order matters at the end: the last case, the salinity rules, is where Back must return
    // to.
    const std::vector<std::tuple<int, std::string, std::string>> cases{
        {HelpId::ExecutionOptions, "running.md", "The execution options window"},
        {HelpId::FreshWaterFlows, "salinity.md", "Fresh-water flows"},
        {HelpId::UncertaintySetup, "uncertainty.md", "Uncertainty analysis"},
        {HelpId::SensitivitySetup, "uncertainty.md", "Sensitivity analysis"},
        {HelpId::SalinityRules, "salinity.md", "Salinity rules"},
    };
    for (const auto& [id, page, heading] : cases) {
        SCOPED_TRACE(id);
        THelpForm& w = ShowGuideTopic(Guide, id);
        // Scroll positions mean little until the window is shown and laid out, so the checks wait
        // for that and for pending events.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QApplication::processEvents();
        EXPECT_EQ(w.windowTitle().toStdString(), "QUELM Help");
        EXPECT_EQ(fs::path(w.Browser.source().toLocalFile().toStdString()).filename(), page);
        EXPECT_EQ(w.Browser.source().fragment().toStdString(), HeadingAnchor(heading));
        EXPECT_GT(w.Browser.verticalScrollBar()->value(), 0) << "the view did not move to the section";
        ExpectSectionShown(w, heading);
    }
    // Contents goes back to the first page; Back returns to the last section.
    THelpForm& w = *OpenHelpWindow();
    w.ContentsButton.click();
    QApplication::processEvents();
    EXPECT_EQ(fs::path(w.Browser.source().toLocalFile().toStdString()).filename(), GuideIndexPage);
    ExpectSectionShown(w, "QUELM user guide");
    ASSERT_TRUE(w.BackButton.isEnabled());
    w.BackButton.click();
    QApplication::processEvents();
    EXPECT_EQ(fs::path(w.Browser.source().toLocalFile().toStdString()).filename(), "salinity.md");
    ExpectSectionShown(w, "Salinity rules");
}

TEST(HelpWindow, AnIdWithoutATopicOpensTheContents)
{
    HelpWindowFixture closes;
    THelpForm& w = ShowGuideTopic(Guide, 1003);
    EXPECT_EQ(fs::path(w.Browser.source().toLocalFile().toStdString()).filename(), GuideIndexPage);
    EXPECT_TRUE(w.isVisible());
}

// Most windows that have a help button are modal; their help must not be
// blocked by them, nor keep the program running once its windows closed.
TEST(HelpWindow, StaysUsableWhileTheModalWindowThatAskedIsOpen)
{
    HelpWindowFixture closes;
    QDialog dialog;
    // Both start at the failing value, so a window that never appears fails the test instead of
    // passing it.
    bool clicked = false, blockedContents = true;
    // The timer is set before exec() but fires inside the dialog's event loop, when the dialog is
    // already modal.
    QTimer::singleShot(0, &dialog, [&] {
        THelpForm& w = ShowGuideTopic(Guide, HelpId::ExecutionOptions);
        QObject::connect(&w.ContentsButton, &QPushButton::clicked, [&] { clicked = true; });
        if (QTest::qWaitForWindowExposed(&w)) {
            const QPoint centre = w.ContentsButton.mapTo(&w, w.ContentsButton.rect().center());
            // The click goes to the native window, as a user's would, so modal blocking applies to
            // it. Calling click() on the button would bypass that. The position is therefore in
            // window coordinates.
            QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, centre);
            QApplication::processEvents();
            blockedContents = fs::path(w.Browser.source().toLocalFile().toStdString()).filename() != GuideIndexPage;
        }
        // Must run whether or not the window appeared, or exec() would never return.
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(clicked) << "the modal window blocked the help window";
    EXPECT_FALSE(blockedContents);
    ASSERT_NE(OpenHelpWindow(), nullptr);
    // Qt quits when the last visible window with this attribute closes; a help window carrying it
    // would hold the program open.
    EXPECT_FALSE(OpenHelpWindow()->testAttribute(Qt::WA_QuitOnClose));
}

TEST(HelpFile, TheGuideIsFoundBesideTheProgramThenWhereItIsInstalled)
{
    TempDir dir;
    const fs::path bin = dir.Path() / "bin";
    const fs::path installed = dir.Path() / "share" / "quelm" / "guide";
    fs::create_directories(bin);
    EXPECT_FALSE(FindGuide(bin)) << "no guide anywhere";

    fs::create_directories(installed);
    // The temporary stream closes at the end of the statement, so the page is on disk before
    // FindGuide looks.
    std::ofstream(installed / "index.md") << "# QUELM user guide\n";
    EXPECT_EQ(FindGuide(bin), installed);

    // The installed guide stays in place for the rest of the test, so the last check shows that
    // the folder beside the program wins once it has its first page.
    fs::create_directories(bin / "guide");
    EXPECT_EQ(FindGuide(bin), installed) << "a folder without the first page is no guide";
    std::ofstream(bin / "guide" / "index.md") << "# QUELM user guide\n";
    EXPECT_EQ(FindGuide(bin), bin / "guide");
}

TEST(HelpFile, WithoutAGuideTheMessageSaysWhereItWasLookedFor)
{
    // The tests' program has no guide beside it.
    ASSERT_FALSE(ProgramGuide());
    ScopedFakeMessages m({});
    ShowHelp(HelpId::MainWindow);
    // Has to stop the test, since the loop below reads the first message.
    ASSERT_EQ(m->shown.size(), 1u);
    for (const fs::path& folder : GuideFolders(QCoreApplication::applicationDirPath().toStdString()))
        EXPECT_NE(m->shown[0].text.find((folder / "index.md").string()), std::string::npos) << m->shown[0].text;
    EXPECT_EQ(OpenHelpWindow(), nullptr);
}

TEST(HelpFile, TheMainWindowAsksForItsTopicAndTheContents)
{
    TempDir dir;
    TMainForm form(dir.File("QUELM6.INI"));
    std::vector<int> asked;
    // The viewer holds a reference to the local list, so the previous one must be put back before
    // the test returns.
    HelpViewer previous = SetHelpViewer([&](int context) { asked.push_back(context); });
    form.HelpButton.click();
    form.Contents1->trigger();
    SetHelpViewer(std::move(previous));
    // Compares order and number too: each control asks exactly once, the button first.
    EXPECT_EQ(asked, (std::vector<int>{HelpId::MainWindow, HelpId::Contents}));
}

}  // namespace
}  // namespace quelm
