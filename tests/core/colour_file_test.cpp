/*
 * Saves the classic and California category colours through SaveColourFile, reads them back
 * through LoadColourFile, and checks file bytes, colours and error texts. The tests build the
 * expected text themselves instead of relying on the writer, so a change to the format shows up
 * even when saving and loading still agree. Each test works in its own TempDir. The failure cases
 * also pin down what survives: a failed load keeps the colours read before the bad line, while a
 * failed save leaves the target as it was.
 */
#include "core/colour_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/categories.h"
#include "core/errors.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::MessageRecorder;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Builds the set afresh on each call, so a test can change colours and still call this again to
// get the defaults to compare with.
TCategories Classic()
{
    TCategories c;
    c.SetupQUELMDefault();
    return c;
}

TCategories California()
{
    TCategories c;
    c.SetupCADefault();
    return c;
}

// The file as the format describes it: the version line, then one
// "name:colour" line per category, each ended by CR LF.
std::string ExpectedFile(const TCategories& cats)
{
    // The version line has a blank after its colon, whereas the category lines built below have
    // none; the byte comparison depends on that difference.
    std::string text = "ReadVersionNum: 6.99100000000000E+0000\r\n";
    for (const TCategory& c : cats.Cats) text += c.TextName + ":" + std::to_string(c.Color) + "\r\n";
    return text;
}

// Takes the colours in the order of Cats, so one comparison covers both values and positions.
std::vector<uint32_t> Colours(const TCategories& cats)
{
    std::vector<uint32_t> out;
    for (const TCategory& c : cats.Cats) out.push_back(c.Color);
    return out;
}

TEST(ColourFile, IsWrittenAsTextItemsAndReadBackExactly)
{
    TempDir dir;
    const std::string file = dir.File("colours.QUELMCLR");
    // Both passes use the same path, so the second save has to replace the file left by the first.
    // The single directory entry counted after the loop covers that replacement too.
    for (bool ca : {false, true}) {
        SCOPED_TRACE(ca ? "California" : "classic");
        const TCategories original = ca ? California() : Classic();
        SaveColourFile(file, original);
        const std::string written = ReadFileBytes(file);
        EXPECT_EQ(written, ExpectedFile(original));
        // Fixes the byte order: 45 * 65536 + 3 * 256 + 152 = 2950040, so the first component of
        // the triple is in the lowest byte.
        EXPECT_NE(written.find("Developed Dry Land:2950040\r\n"), std::string::npos);  // (152, 3, 45)

        TCategories other = ca ? California() : Classic();
        // Overwrites the defaults before loading; otherwise an entry that the load skipped would
        // still match the original.
        for (TCategory& c : other.Cats) c.Color = 0x123456;
        LoadColourFile(file, other);
        EXPECT_EQ(Colours(other), Colours(original));
        SaveColourFile(file, other);
        EXPECT_EQ(ReadFileBytes(file), written);
    }
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
              1);
}

TEST(ColourFile, AFileOfTheOtherCategorySetStopsAtTheFirstDifferentName)
{
    TempDir dir;
    const std::string file = dir.File("ca.QUELMCLR");
    TCategories ca = California();
    // Values of 1000 plus the index differ per entry and fit in 24 bits, so a loaded colour shows
    // which line it came from.
    for (size_t i = 0; i < ca.Cats.size(); ++i) ca.Cats[i].Color = static_cast<uint32_t>(1000 + i);
    SaveColourFile(file, ca);

    TCategories classic = Classic();
    const std::vector<uint32_t> before = Colours(classic);
    // Finds the first index at which the two sets disagree. The search has no bounds check, so it
    // relies on the sets differing before either one ends.
    size_t first = 0;
    while (classic.Cats[first].TextName == ca.Cats[first].TextName) ++first;
    // At least one leading name must be shared; otherwise the load would stop at once and the
    // partial result below would go untested.
    ASSERT_GT(first, 0u);
    const std::string line = std::to_string(first + 2);  // after the version line

    MessageRecorder messages;
    try {
        LoadColourFile(file, classic);
        FAIL() << "loaded";
    } catch (const QuelmError& e) {
        EXPECT_EQ(std::string(e.what()), "Integer Conversion Error, Line " + line + " in \"" + file + "\"");
    }
    // A wrong category name is reported twice: the shown message gives both names, and the
    // exception that follows is a conversion error for the same line.
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Text, "Text Read Name Mismatch, Line " + line + " Expecting Variable \"" +
                                          classic.Cats[first].TextName + "\"; read variable \"" +
                                          ca.Cats[first].TextName + "\"");
    // The load is not rolled back: entries before the mismatch hold the file's colours, and the
    // mismatching entry and those after it keep their earlier ones.
    for (size_t i = 0; i < classic.Cats.size(); ++i)
        EXPECT_EQ(classic.Cats[i].Color, i < first ? 1000 + i : before[i]) << i;
}

TEST(ColourFile, ColoursOutsideTwentyFourBitsAreRefusedNamingTheFileAndLine)
{
    TempDir dir;
    const std::string file = dir.File("bad.QUELMCLR");
    const TCategories base = Classic();
    struct Case {
        std::string value;
        bool accepted;
    };
    // The upper limit is 2^24 - 1 = 16777215, so 16777216 is the first value refused. A leading
    // blank is accepted, and std::stol skips it as well when the expected value is worked out
    // below.
    for (const Case& c : {Case{"16777215", true}, Case{"0", true}, Case{"16777216", false}, Case{"-1", false},
                          Case{" 255", true}}) {
        SCOPED_TRACE(c.value);
        std::string text = "ReadVersionNum: 6.99100000000000E+0000\r\n";
        for (size_t i = 0; i < base.Cats.size(); ++i)
            text += base.Cats[i].TextName + ":" + (i == 2 ? c.value : std::to_string(i)) + "\r\n";
        WriteFileBytes(file, text);
        TCategories cats = Classic();
        const uint32_t third = cats.Cats[2].Color;
        if (c.accepted) {
            LoadColourFile(file, cats);
            EXPECT_EQ(cats.Cats[2].Color, static_cast<uint32_t>(std::stol(c.value)));
            // A later entry shows that reading carried on past the tested line; this needs a set
            // of at least 24 categories.
            EXPECT_EQ(cats.Cats[23].Color, 23u);
            continue;
        }
        try {
            LoadColourFile(file, cats);
            FAIL() << "accepted";
        } catch (const QuelmError& e) {
            EXPECT_EQ(std::string(e.what()), "Colour Out of Range, Line 4 Reading Variable \"Swamp\": " + c.value +
                                                 " is not a colour from 0 to 16777215 in \"" + file + "\"");
        }
        EXPECT_EQ(cats.Cats[1].Color, 1u);  // read before the failing line
        // The refused value is not stored, and the entry after it is never reached, so both keep
        // their defaults.
        EXPECT_EQ(cats.Cats[2].Color, third);
        EXPECT_EQ(cats.Cats[3].Color, Classic().Cats[3].Color);
    }
}

TEST(ColourFile, BrokenFilesRaiseTheItemReadersErrors)
{
    TempDir dir;
    const std::string file = dir.File("broken.QUELMCLR");
    const std::string head = "ReadVersionNum: 6.99100000000000E+0000\r\nDeveloped Dry Land:5\r\n";
    struct Case {
        std::string text;
        std::string error;
    };
    // A line without a colon gives the same conversion error as a value that is not a number. A
    // wrong name on the version line puts the mismatch text and the file name in the exception
    // itself, unlike a wrong category name.
    for (const Case& c : {
             Case{head, "Unexpected end of file \"" + file + "\", Line 3 Expecting Variable \"Undeveloped Dry Land\""},
             Case{head + "Undeveloped Dry Land 7\r\n", "Integer Conversion Error, Line 3 in \"" + file + "\""},
             Case{head + "Undeveloped Dry Land:green\r\n", "Integer Conversion Error, Line 3 in \"" + file + "\""},
             Case{"Version: 6.991\r\n", "Text Read Name Mismatch, Line 1 Expecting Variable \"ReadVersionNum\"; read "
                                         "variable \"Version\" in \"" + file + "\""},
         }) {
        SCOPED_TRACE(c.text);
        WriteFileBytes(file, c.text);
        MessageRecorder messages;
        TCategories cats = Classic();
        try {
            LoadColourFile(file, cats);
            FAIL() << "loaded";
        } catch (const QuelmError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    // A path that does not exist must raise QuelmError too, not leave the defaults in place
    // silently.
    TCategories cats = Classic();
    EXPECT_THROW(LoadColourFile(dir.File("missing.QUELMCLR"), cats), QuelmError);
}

TEST(ColourFile, AFailedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    TempDir dir;
    // The target is a folder holding a file: the rename over it fails.
    const std::string target = dir.File("taken.QUELMCLR");
    std::filesystem::create_directory(target);
    WriteFileBytes(target + "/inside", "kept");
    try {
        SaveColourFile(target, Classic());
        FAIL() << "saved";
    } catch (const QuelmError& e) {
        EXPECT_NE(std::string(e.what()).find("The colours were not saved; \"" + target + "\" is as it was before."),
                  std::string::npos);
    }
    EXPECT_EQ(ReadFileBytes(target + "/inside"), "kept");
    // The one entry is the target folder itself; a leftover temporary file would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
              1);

    // A colour beyond 24 bits is refused before the old file is touched.
    const std::string file = dir.File("old.QUELMCLR");
    WriteFileBytes(file, "old");
    TCategories cats = Classic();
    // 0x1000000 is 16777216, one more than the largest colour allowed.
    cats.Cats[4].Color = 0x1000000;
    EXPECT_THROW(SaveColourFile(file, cats), QuelmError);
    EXPECT_EQ(ReadFileBytes(file), "old");
    // The parent folders do not exist, so the save cannot create its file and must raise an error.
    EXPECT_THROW(SaveColourFile(dir.File("no/such/folder.QUELMCLR"), Classic()), QuelmError);
}

}  // namespace
}  // namespace quelm
