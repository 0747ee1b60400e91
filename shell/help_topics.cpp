/*
 * Maps help context ids to a page and heading anchor of the guide, and makes anchors from heading
 * text. The two belong together: a Section in the table leads to its heading only if HeadingAnchor
 * turns that heading into the same string.
 */
#include "shell/help_topics.h"

#include <algorithm>
#include <array>

namespace quelm {
namespace {

using namespace HelpId;

// The contents entry must stay first, because FindHelpTopic falls back to front(). Change the size
// along with the entries: too small a size does not compile, too large a one leaves empty topics
// at the end.
constexpr std::array<HelpTopic, 14> Topics{{
    {Contents, "index.md", "quelm-user-guide"},
    {MapWindow, "map-window.md", "the-map-window"},
    {ProfileWindow, "map-window.md", "elevation-profile"},
    {ExecutionOptions, "running.md", "the-execution-options-window"},
    {View3D, "map-window.md", "3d-view"},
    {FileSetup, "study-site.md", "the-file-set-up-window"},
    {SalinityRules, "salinity.md", "salinity-rules"},
    {SiteTable, "site-parameters.md", "the-site-and-subsite-table"},
    {ElevationAnalysis, "elevation-analysis.md", "the-elevation-analysis-window"},
    {FreshWaterFlows, "salinity.md", "fresh-water-flows"},
    {SalinityStatistics, "salinity.md", "salinity-statistics"},
    {MainWindow, "main-window.md", "the-main-window"},
    {UncertaintySetup, "uncertainty.md", "uncertainty-analysis"},
    {SensitivitySetup, "uncertainty.md", "sensitivity-analysis"},
}};

}  // namespace

std::span<const HelpTopic> HelpTopics() { return Topics; }

const HelpTopic& FindHelpTopic(int Context)
{
    const auto found = std::find_if(Topics.begin(), Topics.end(), [&](const HelpTopic& t) { return t.Context == Context; });
    return found != Topics.end() ? *found : Topics.front();
}

// Each blank gives its own hyphen: "3D View" becomes "3d-view", and "Q & A" becomes "q--a".
std::string HeadingAnchor(std::string_view Heading)
{
    std::string anchor;
    for (const char c : Heading) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would fail the range
        // test below.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 'A' && u <= 'Z')
            anchor += static_cast<char>(u - 'A' + 'a');
        else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '_' || u >= 0x80)
            anchor += c;  // bytes of non-ASCII letters stay as they are
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

}  // namespace quelm
