/*
 * Saves and loads one set-up as a text file: a version number first, then the block that
 * TQUELM_Uncertainty stores and loads itself. The items pass through the stream that an
 * ItemStreamScope has made current, which is why the set-up gets a null TS. A QuelmError raised
 * while items are written or read leaves with the file's name in it.
 */
#include "core/uncert_shell_file.h"

#include "core/errors.h"
#include "core/item_stream.h"
#include "core/number_format.h"
#include "core/replace_file.h"
#include "core/text_file.h"

namespace quelm {

void SaveUncertShell(const std::string& FileN, const TQUELM_Uncertainty& U)
{
    try {
        WriteReplacing(FileN, [&U](const std::string& temp) {
            TextWriter w(temp);
            {
                // In a block of its own so that the scope ends before w is closed.
                ItemStreamScope scope(w);
                TSWrite("ReadVersionNum", VersionNum);
                U.Store(nullptr);
            }
            w.Close();
        });
    } catch (const QuelmError& e) {
        throw QuelmError(std::string(e.what()) + "\nThe set-up was not saved; \"" + FileN +
                         "\" is as it was before.");
    }
}

std::unique_ptr<TQUELM_Uncertainty> LoadUncertShell(const std::string& FileN, TUncertModel* Model)
{
    TextReader reader(FileN);  // names the file when it cannot be opened
    ItemStreamScope scope(reader);
    try {
        double ReadVersionNum = 0;
        TSRead("ReadVersionNum", ReadVersionNum);
        if (ReadVersionNum > VersionNum)
            throw QuelmError("File Version (" + FormatGeneral(ReadVersionNum, 6) +
                             ") is Greater than Executable Version: Unreadable.");
        return std::make_unique<TQUELM_Uncertainty>(ReadVersionNum, nullptr, Model);
    } catch (const QuelmError& e) {
        const std::string what = e.what();
        // A message that already quotes the file goes on unchanged, so the name does not appear
        // twice.
        if (what.find("\"" + FileN + "\"") != std::string::npos) throw;
        throw QuelmError(what + "\n\"" + FileN + "\"");
    }
}

}  // namespace quelm
