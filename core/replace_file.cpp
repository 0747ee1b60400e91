#include "core/replace_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/errors.h"

namespace fs = std::filesystem;

namespace quelm {
namespace {

// A new empty file beside Target under a name no other save uses. It gets
// the permissions of the file it replaces, or those of any new file of the
// user (0666 less the umask), never the owner-only ones of a temporary file.
std::string CreateTemporaryBeside(const fs::path& target, const std::string& FileN)
{
    static std::atomic<unsigned> counter{0};
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    struct stat old {};
    const bool replacing = ::stat(FileN.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A dot name, so that a file left by a crash hides from the file dialogs.
        const std::string name = (folder / ("." + target.filename().string() + ".saving-" +
                                            std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                                     .string();
        const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (replacing) (void)::fchmod(fd, old.st_mode & 07777);
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) break;
    }
    throw QuelmError("Cannot create file \"" + FileN + "\". " + std::strerror(errno));
}

}  // namespace

void WriteReplacing(const std::string& FileN, const std::function<void(const std::string& TempN)>& Write)
{
    const fs::path target(FileN);
    const std::string temp = CreateTemporaryBeside(target, FileN);

    try {
        Write(temp);
        std::error_code ec;
        fs::rename(temp, target, ec);
        if (ec) throw QuelmError("Cannot replace \"" + FileN + "\". " + ec.message());
    } catch (...) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw;
    }
}

}  // namespace quelm
