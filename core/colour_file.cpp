#include "core/colour_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "core/categories.h"
#include "core/errors.h"
#include "core/item_stream.h"
#include "core/text_file.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

// A new empty file beside Target, with the permissions a new file of the user
// gets, under a name no other save uses.
std::string CreateTemporaryBeside(const std::string& Target)
{
    static std::atomic<unsigned> counter{0};
    const fs::path target(Target);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = (folder / ("." + target.filename().string() + ".saving-" +
                                            std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                                     .string();
        const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) break;
    }
    throw QuelmError("Cannot create file \"" + Target + "\". " + std::strerror(errno));
}

std::string InFile(const std::string& FileN) { return " in \"" + FileN + "\""; }

}  // namespace

void SaveColourFile(const std::string& FileN, const TCategories& Cats)
{
    for (const TCategory& c : Cats.Cats)
        if (c.Color > MaxColourValue)
            throw QuelmError("The colour " + std::to_string(c.Color) + " of \"" + c.TextName +
                             "\" is not a colour from 0 to 16777215; \"" + FileN + "\" was not written.");

    const std::string temp = CreateTemporaryBeside(FileN);
    try {
        TextWriter w(temp);
        {
            ItemStreamScope scope(w);
            TSWrite("ReadVersionNum", VersionNum);
            for (const TCategory& c : Cats.Cats) TSWrite(c.TextName, static_cast<int32_t>(c.Color));
        }
        w.Close();
        std::error_code ec;
        fs::rename(temp, FileN, ec);
        if (ec) throw QuelmError("Cannot replace \"" + FileN + "\". " + ec.message());
    } catch (const QuelmError& e) {
        std::error_code ignored;
        fs::remove(temp, ignored);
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
            if (colour < 0 || colour > MaxColourValue)
                throw QuelmError("Colour Out of Range, Line " + std::to_string(GlobalLN) + " Reading Variable \"" +
                                 c.TextName + "\": " + std::to_string(colour) +
                                 " is not a colour from 0 to 16777215");
            c.Color = static_cast<uint32_t>(colour);
        }
    } catch (const QuelmError& e) {
        const std::string what = e.what();
        if (what.find("\"" + FileN + "\"") != std::string::npos) throw;
        throw QuelmError(what + InFile(FileN));
    }
}

}  // namespace quelm
