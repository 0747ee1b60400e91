/*
 * Passes category colours through the current item stream, which a scope object ties to a writer
 * or reader for the length of one call. Saving and loading walk the list in the same order with
 * TextName as the item name, so a renamed or moved category no longer matches an older file.
 * Errors leave as QuelmErrors with the file name added where needed.
 */
#include "core/colour_file.h"

#include "core/categories.h"
#include "core/errors.h"
#include "core/item_stream.h"
#include "core/replace_file.h"
#include "core/text_file.h"

namespace quelm {
namespace {

std::string InFile(const std::string& FileN) { return " in \"" + FileN + "\""; }

}  // namespace

void SaveColourFile(const std::string& FileN, const TCategories& Cats)
{
    for (const TCategory& c : Cats.Cats)
        if (c.Color > MaxColourValue)
            throw QuelmError("The colour " + std::to_string(c.Color) + " of \"" + c.TextName +
                             "\" is not a colour from 0 to 16777215; \"" + FileN + "\" was not written.");

    try {
        WriteReplacing(FileN, [&Cats](const std::string& temp) {
            TextWriter w(temp);
            {
                // The inner block ends the scope before Close, so the stream is no longer current
                // when it is closed.
                ItemStreamScope scope(w);
                TSWrite("ReadVersionNum", VersionNum);
                for (const TCategory& c : Cats.Cats) TSWrite(c.TextName, static_cast<int32_t>(c.Color));
            }
            w.Close();
        });
    } catch (const QuelmError& e) {
        throw QuelmError(std::string(e.what()) + "\nThe colours were not saved; \"" + FileN +
                         "\" is as it was before.");
    }
}

void LoadColourFile(const std::string& FileN, TCategories& Cats)
{
    TextReader reader(FileN);
    ItemStreamScope scope(reader);
    try {
        double ReadVersionNum = 0;
        TSRead("ReadVersionNum", ReadVersionNum);  // read and not checked
        for (TCategory& c : Cats.Cats) {
            int32_t colour = 0;
            TSRead(c.TextName, colour);
            // Tested while still signed: -1 cast first would become 4294967295.
            if (colour < 0 || colour > MaxColourValue)
                throw QuelmError("Colour Out of Range, Line " + std::to_string(GlobalLN) + " Reading Variable \"" +
                                 c.TextName + "\": " + std::to_string(colour) +
                                 " is not a colour from 0 to 16777215");
            c.Color = static_cast<uint32_t>(colour);
        }
    } catch (const QuelmError& e) {
        const std::string what = e.what();
        // Avoids naming the file twice; the range error above, for one, lacks the name.
        if (what.find("\"" + FileN + "\"") != std::string::npos) throw;
        throw QuelmError(what + InFile(FileN));
    }
}

}  // namespace quelm
