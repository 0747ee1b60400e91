/*
 * Checks the one-line console display of a progress form. The first test builds the line directly
 * from captions and gauge; the others attach a view to a progress object and compare all that
 * reached the stream. A view writes when its line differs from the last one written, starts with a
 * carriage return to overwrite it, and adds a line feed when the progress is hidden or the view is
 * destroyed with a line still open.
 */
#include "core/headless_progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace quelm {
namespace {

// Captions are trimmed, empty ones drop out and the rest are joined by single blanks. The
// ten-character bar rounds down: 99 fills nine places and 9 fills none, so a full bar means 100.
TEST(HeadlessProgress, LineShowsVisibleCaptionsAndBar)
{
    // Each row: captions (progress, year, SLR, protection), SLR and protection
    // visible, gauge, expected line.
    const struct {
        const char* progress;
        const char* year;
        const char* slr;
        const char* protection;
        // Visibility of both the SLR and the protection caption. When false, their texts "x" and
        // "y" must stay out of the line.
        bool others;
        int gauge;
        const char* line;
    } cases[] = {
        {"Running Yearly Scenario : ", "2050", "", "", false, 50,
         "Running Yearly Scenario : 2050  [#####     ] 50%"},
        {"Running Yearly Scenario : ", "2050", "Scenario A1B Mean", "No Protection", true, 0,
         "Running Yearly Scenario : 2050 Scenario A1B Mean No Protection  [          ] 0%"},
        {"Drawing Map", "", "x", "y", false, 100, "Drawing Map  [##########] 100%"},
        {"Reading", " ", "", "", true, 99, "Reading  [######### ] 99%"},
        {"", "", "", "", true, 9, "[          ] 9%"},
        {"Counting Cells", "", "", "", false, 10, "Counting Cells  [#         ] 10%"},
    };
    for (const auto& c : cases) {
        TProgress p;
        p.ProgressLabel.Caption = c.progress;
        p.YearLabel.Caption = c.year;
        p.SLRLabel = {c.slr, c.others};
        p.ProtectionLabel = {c.protection, c.others};
        p.Gauge = c.gauge;
        EXPECT_EQ(HeadlessProgressView::Line(p), c.line);
    }
}

TEST(HeadlessProgress, WritesOnlyWhenTheLineChanges)
{
    std::ostringstream out;
    TProgress p;
    {
        HeadlessProgressView view(out);
        p.SetView(&view);
        p.SLRLabel.Visible = false;
        p.ProtectionLabel.Visible = false;
        p.CPUs = 1;
        p.Setup("Counting Cells", "", "", "", true);
        EXPECT_EQ(out.str(), "\rCounting Cells  [          ] 0%");
        // The bar stays empty at 5, but the percentage changes, and that is enough for a new
        // write.
        p.Update2Gages(5, 0);
        p.Paint();  // same line: nothing written
        p.Update2Gages(10, 0);
        p.Hide();
        p.Hide();  // ended once
        p.Setup("Reading", "2100", "", "", true);
        p.Update();
        p.Setup("Reading Elevation File", "2100", "", "", true);
        p.Setup("Reading", "2100", "", "", true);
        // The progress object outlives the view, so it is detached before the view goes out of
        // scope. The inner block ends the view before the output is compared, which brings in the
        // last line feed.
        p.SetView(nullptr);
    }
    EXPECT_EQ(out.str(),
              "\rCounting Cells  [          ] 0%"
              "\rCounting Cells  [          ] 5%"
              "\rCounting Cells  [#         ] 10%"
              "\n"
              "\rReading 2100  [          ] 0%"
              "\rReading Elevation File 2100  [          ] 0%"
              // the shorter line blanks the rest of the longer one (15 characters)
              "\rReading 2100  [          ] 0%               "
              // the view ends the line when it goes
              "\n");
}

// Setup is not called, so the progress is not on show. Gauge changes and repaints then write
// nothing, and with no line open the view adds no line feed at its end.
TEST(HeadlessProgress, HiddenProgressWritesNothing)
{
    std::ostringstream out;
    TProgress p;
    {
        HeadlessProgressView view(out);
        p.SetView(&view);
        p.Update2Gages(40, 0);
        p.Paint();
        p.SetView(nullptr);
    }
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace quelm
