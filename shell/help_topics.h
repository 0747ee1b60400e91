#pragma once
// Where each help request of the program leads in the user guide: the guide
// is a folder of Markdown pages (docs/guide in the sources, share/quelm/guide
// once installed), and every help context id that a window asks for names one
// page and one of its headings. Nothing here needs Qt.
#include <span>
#include <string>
#include <string_view>

namespace quelm {

// The help context ids that the windows ask for.
namespace HelpId {
constexpr int Contents = 1001;
constexpr int MapWindow = 1002;
constexpr int ProfileWindow = 1004;
constexpr int ExecutionOptions = 1005;
constexpr int View3D = 1006;
constexpr int FileSetup = 1007;
constexpr int SalinityRules = 1008;
constexpr int SiteTable = 1009;
constexpr int ElevationAnalysis = 1010;
constexpr int FreshWaterFlows = 1011;
constexpr int SalinityStatistics = 1012;
constexpr int MainWindow = 1013;
constexpr int UncertaintySetup = 1014;
constexpr int SensitivitySetup = 1015;
}  // namespace HelpId

struct HelpTopic {
    int Context;
    std::string_view Page;     // file name within the guide folder
    std::string_view Section;  // anchor of a heading of that page
};

// Every context id with its page and section, in the order of the ids.
std::span<const HelpTopic> HelpTopics();
// The topic of Context; an id the table does not know gets the contents page,
// so that no help request ever ends without a page.
const HelpTopic& FindHelpTopic(int Context);

// The guide's first page, which every other page is reached from.
constexpr std::string_view GuideIndexPage = "index.md";

// The anchor a heading gets, as Markdown hosts make it: lower case, every
// character but letters, digits, blanks, hyphens and underscores dropped,
// blanks turned into hyphens. Markup inside the heading (`code`, *emphasis*)
// disappears with the punctuation.
std::string HeadingAnchor(std::string_view Heading);

}  // namespace quelm
