#include "core/replace_file.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "tests/support/temp_dir.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

void WriteText(const std::string& FileN, const std::string& text)
{
    std::ofstream(FileN, std::ios::binary) << text;
}

mode_t PermissionsOf(const std::string& FileN)
{
    struct stat st {};
    EXPECT_EQ(::stat(FileN.c_str(), &st), 0);
    return st.st_mode & 07777;
}

size_t FilesIn(const fs::path& folder)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A saved file is readable as any file the user makes, not only by its owner
// as a temporary file would be; a replaced file keeps its own permissions.
TEST(WriteReplacing, SavedFilesGetTheUsersOrTheReplacedFilesPermissions)
{
    test::TempDir dir;
    const mode_t oldMask = ::umask(022);
    const std::string fresh = dir.File("fresh.txt");
    WriteReplacing(fresh, [](const std::string& temp) { WriteText(temp, "new"); });
    EXPECT_EQ(PermissionsOf(fresh), 0644u);

    const std::string kept = dir.File("kept.txt");
    WriteText(kept, "old");
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    WriteReplacing(kept, [](const std::string& temp) { WriteText(temp, "new"); });
    ::umask(oldMask);
    EXPECT_EQ(PermissionsOf(kept), 0640u);
    EXPECT_EQ(test::ReadFileBytes(kept), "new");
}

TEST(WriteReplacing, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    test::TempDir dir;
    const std::string target = dir.File("sim.txt");
    WriteText(target, "old");
    EXPECT_THROW(WriteReplacing(target,
                                [](const std::string& temp) {
                                    WriteText(temp, "half");
                                    throw QuelmError("disk full");
                                }),
                 QuelmError);
    EXPECT_EQ(test::ReadFileBytes(target), "old");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

// Writers that choose the format by the name (rasters) see the final name's
// extension; every save gets a temporary file of its own, made exclusively.
TEST(WriteReplacing, EachSaveHasItsOwnHiddenTemporaryFileWithTheFinalExtension)
{
    test::TempDir dir;
    const std::string target = dir.File("map, 2100_GIS.QUB");
    std::vector<std::string> temps;
    WriteReplacing(target, [&](const std::string& outer) {
        temps.push_back(outer);
        WriteReplacing(target, [&](const std::string& inner) {
            temps.push_back(inner);
            WriteText(inner, "inner");
        });
        WriteText(outer, "outer");
    });
    ASSERT_EQ(temps.size(), 2u);
    EXPECT_NE(temps[0], temps[1]);
    for (const std::string& t : temps) {
        const std::string name = fs::path(t).filename().string();
        EXPECT_EQ(name.front(), '.') << name;
        EXPECT_TRUE(name.ends_with(".QUB")) << name;
        EXPECT_EQ(fs::path(t).parent_path(), fs::path(target).parent_path());
    }
    EXPECT_EQ(test::ReadFileBytes(target), "outer");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

}  // namespace
}  // namespace quelm
