// The set-up file: what is saved reads back the same, a file of a later
// version or a broken one is refused with a message naming it, and a save
// that fails keeps the file it would have replaced.
#include "core/uncert_shell_file.h"

#include <fstream>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/item_stream.h"
#include "core/site.h"
#include "core/site_uncert_model.h"
#include "core/text_file.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

struct Study {
    TSite site;
    std::vector<double> customSLR{1.1};
    // The model is built from the site and the rises, so both must be declared, and thus
    // constructed, before it.
    TSiteUncertModel model{site, customSLR};
    Study() { site.AddSubSite(); }
};

// The set-up as the text form writes it, which names every stored item.
std::string TextOf(const TQUELM_Uncertainty& U, const test::TempDir& dir)
{
    const std::string fileN = dir.File("text-of.txt");
    {
        TextWriter w(fileN);
        {
            // Store with a null stream writes to the text writer that the scope makes current. The
            // scope ends before Close, and Close comes before the read, so the returned text is
            // complete.
            ItemStreamScope scope(w);
            U.Store(nullptr);
        }
        w.Close();
    }
    return test::ReadFileBytes(fileN);
}

void WriteText(const std::string& fileN, const std::string& text)
{
    std::ofstream(fileN, std::ios::binary) << text;
}

TEST(UncertShellFile, ASavedSetUpReadsBackTheSame)
{
    Study s;
    test::TempDir dir;
    TQUELM_Uncertainty u;
    auto& tri = *u.DistArray.emplace_back(std::make_unique<TInputDist>(6, &s.model, false, 1));
    // Colons are the risky characters here, since a colon also parts an item's name from its value
    // in the file.
    tri.DName = "Tide range: a name with \"quotes\", commas and : colons";
    tri.Notes = "from the 2009 survey";
    tri.DistType = TDistType::Triangular;
    // The last value has 15 significant digits, as many as the text form writes, so it comes back
    // exactly.
    tri.Parm.Values = {1, 0.7, 1.4, 0.123456789012345};
    tri.DisplayCDF = true;
    u.DistArray.emplace_back(std::make_unique<TInputDist>(2, &s.model, true, 0));
    u.SensArray.emplace_back(std::make_unique<TSensParam>(7, &s.model, true, 0));
    u.Seed = -12;
    u.Iterations = 250;
    u.GIS_Start_Num = 40;
    u.UseSeed = false;
    u.UseSEGTSlope = false;
    u.SEGTSlope = 0.71;
    u.PctToVary = 25;

    const std::string fileN = dir.File("shell.txt");
    SaveUncertShell(fileN, u);
    const std::string text = test::ReadFileBytes(fileN);
    EXPECT_EQ(text.rfind("ReadVersionNum:", 0), 0u) << text;

    const auto back = LoadUncertShell(fileN, &s.model);
    // Comparing the two texts covers the stored items in one step. The model pointers are not
    // stored; the load sets them from its argument, and they are checked below.
    EXPECT_EQ(TextOf(*back, dir), TextOf(u, dir));
    ASSERT_EQ(back->NumDists(), 2);
    EXPECT_EQ(back->DistArray[0]->Notes, "from the 2009 survey");
    EXPECT_EQ(back->DistArray[0]->TSS, &s.model);
    EXPECT_EQ(back->SensArray.at(0)->TSS, &s.model);
    EXPECT_EQ(back->Seed, -12);
}

TEST(UncertShellFile, ALaterVersionIsRefusedWithItsNumber)
{
    Study s;
    test::TempDir dir;
    const std::string fileN = dir.File("later.txt");
    SaveUncertShell(fileN, TQUELM_Uncertainty{});
    std::string text = test::ReadFileBytes(fileN);
    // Just the first line is exchanged, so the version alone can be the reason for the refusal.
    // The rest is still a readable set-up.
    text.replace(0, text.find('\n'), "ReadVersionNum: 7.00000000000000E+0000");
    WriteText(fileN, text);
    try {
        LoadUncertShell(fileN, &s.model);
        FAIL() << "a later version was read";
    } catch (const QuelmError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("File Version (7) is Greater than Executable Version: Unreadable.", 0), 0u) << what;
        EXPECT_NE(what.find(fileN), std::string::npos) << what;
    }
}

TEST(UncertShellFile, BrokenFilesAreRefusedNamingTheFile)
{
    Study s;
    test::TempDir dir;
    const std::string good = dir.File("good.txt");
    TQUELM_Uncertainty u;
    u.DistArray.emplace_back(std::make_unique<TInputDist>(3, &s.model, true, 0));
    SaveUncertShell(good, u);
    const std::string text = test::ReadFileBytes(good);

    const std::string missing = dir.File("missing.txt");
    const std::string truncated = dir.File("truncated.txt");
    // Half the text ends the file inside the set-up, so the load has to notice the missing items.
    WriteText(truncated, text.substr(0, text.size() / 2));
    const std::string wrongFirst = dir.File("not-a-shell.txt");
    WriteText(wrongFirst, "Something:1\n");
    const std::string badKind = dir.File("bad-kind.txt");
    std::string kind = text;
    const size_t at = kind.find("DistType:");
    // The 9 is a well-formed number outside the kinds 0 to 4, so it is the range check that must
    // refuse it.
    kind.replace(at, kind.find('\n', at) - at, "DistType:9");
    WriteText(badKind, kind);

    for (const std::string& fileN : {missing, truncated, wrongFirst, badKind}) {
        SCOPED_TRACE(fileN);
        try {
            LoadUncertShell(fileN, &s.model);
            ADD_FAILURE() << "read";
        } catch (const QuelmError& e) {
            EXPECT_NE(std::string(e.what()).find(fileN), std::string::npos) << e.what();
        }
    }
}

TEST(UncertShellFile, AFailedSaveKeepsTheFileItWouldReplace)
{
    Study s;
    test::TempDir dir;
    const std::string fileN = dir.File("shell.txt");
    SaveUncertShell(fileN, TQUELM_Uncertainty{});
    const std::string before = test::ReadFileBytes(fileN);

    TQUELM_Uncertainty big;
    // 200 distributions make a text well beyond the limit below, which allows 100 bytes more than
    // the old file, so the save cannot complete.
    for (int i = 0; i < 200; ++i) big.DistArray.emplace_back(std::make_unique<TInputDist>(3, &s.model, true, 0));
    {
        // The limit is lifted at the end of the block, before the old file is read back.
        test::ScopedFileSizeLimit limit(before.size() + 100);
        EXPECT_THROW(SaveUncertShell(fileN, big), QuelmError);
    }
    EXPECT_EQ(test::ReadFileBytes(fileN), before);
    // A folder that does not exist ends in the same error type as a write that breaks off.
    EXPECT_THROW(SaveUncertShell(dir.File("no such folder/shell.txt"), big), QuelmError);
}

}  // namespace
}  // namespace quelm
