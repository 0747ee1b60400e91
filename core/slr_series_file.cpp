/*
 * Saves and loads a list of series as text items, with both functions going through the same items
 * in the same order. An ItemStreamScope directs TSWrite and TSRead to the open file, which is why
 * the series are given a null stream. Failures are rethrown with the file's name added.
 */
#include "core/slr_series_file.h"

#include "core/errors.h"
#include "core/item_checks.h"
#include "core/item_stream.h"
#include "core/replace_file.h"
#include "core/text_file.h"

namespace quelm {

void SaveSLRSeriesFile(const std::string& FileN, const std::vector<TTimeSerSLR>& Series)
{
    try {
        WriteReplacing(FileN, [&Series](const std::string& temp) {
            TextWriter w(temp);
            {
                // The inner block ends the scope before the writer is closed.
                ItemStreamScope scope(w);
                TSWrite("ReadVersionNum", VersionNum);
                TSWrite("NTimeSerSLR", static_cast<int32_t>(Series.size()));
                for (const TTimeSerSLR& s : Series) s.Store(nullptr);
            }
            // Closing inside the callback finishes the temporary file before WriteReplacing
            // carries on.
            w.Close();
        });
    } catch (const QuelmError& e) {
        throw QuelmError(std::string(e.what()) + "\nThe SLR scenarios were not saved; \"" + FileN +
                         "\" is as it was before.");
    }
}

std::vector<TTimeSerSLR> LoadSLRSeriesFile(const std::string& FileN)
{
    // Filled locally, so a failure midway hands the caller no partial list.
    std::vector<TTimeSerSLR> series;
    try {
        TextReader r(FileN);
        ItemStreamScope scope(r);
        double version = 0;  // every version holds the same items
        TSRead("ReadVersionNum", version);
        const int32_t n = ReadItemCount("NTimeSerSLR", TimeSerSLRBinaryBytes, TimeSerSLRTextBytes);
        series.reserve(ReserveFor(n));
        for (int32_t i = 0; i < n; ++i) series.emplace_back(version, nullptr);
    } catch (const QuelmError& e) {
        throw QuelmError(std::string(e.what()) + "\nThe SLR scenarios of \"" + FileN + "\" were not loaded.");
    }
    return series;
}

}  // namespace quelm
