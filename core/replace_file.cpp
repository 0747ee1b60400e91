#include "core/replace_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>


namespace fs = std::filesystem;

namespace quelm {
namespace {

fs::path FolderOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// A new empty file beside Target under a name no other save uses. It gets
// the permissions of the file it replaces, or those of any new file of the
// user (0666 less the umask), never the owner-only ones of a temporary file.
std::string NewTemporaryBeside(const fs::path& target, const std::string& FileN)
{
    static std::atomic<unsigned> counter{0};
    const fs::path folder = FolderOf(target);
    struct stat old {};
    const bool replacing = ::stat(FileN.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // The extension stays last: writers that choose a format by the name (the
    // rasters) see the final name's.
    const std::string base = target.filename().string();
    const size_t dot = base.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A dot name, so that a file left by a crash hides from the file dialogs.
        const std::string name = (folder / ("." + stem + ".saving-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(counter++) + ext))
                                     .string();
        const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (replacing) (void)::fchmod(fd, old.st_mode & 07777);
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) break;
    }
    const std::string reason = std::strerror(errno);
    throw SaveError("Cannot create file \"" + FileN + "\". " + reason, reason);
}

// fsync of the file or folder at Path; errno when it fails, else 0.
int SyncPath(const std::string& Path, int flags)
{
    const int fd = ::open(Path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    int result = 0;
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        // A folder or file system that cannot be flushed (some network and
        // special file systems) has nothing more to flush.
        if (errno != EINVAL && errno != ENOTSUP) result = errno;
        break;
    }
    ::close(fd);
    return result;
}

// Makes the file's name in its folder last too. A failure here is not the
// save's: the file is whole under its name, and were the name lost in a crash
// the disk would hold the old file, whole.
void SyncFolder(const fs::path& target) { (void)SyncPath(FolderOf(target).string(), O_RDONLY | O_DIRECTORY); }

}  // namespace

std::string CreateTemporaryBeside(const std::string& FileN) { return NewTemporaryBeside(fs::path(FileN), FileN); }

void CommitTemporary(const std::string& TempN, const std::string& FileN)
{
    const fs::path target(FileN);
    try {
        if (const int err = SyncPath(TempN, O_RDONLY); err != 0)
            throw SaveError("Cannot write \"" + FileN + "\" to the disk. " + std::strerror(err), std::strerror(err));
        std::error_code ec;
        fs::rename(TempN, target, ec);
        if (ec) throw SaveError("Cannot replace \"" + FileN + "\". " + ec.message(), ec.message());
    } catch (...) {
        std::error_code ignored;
        fs::remove(TempN, ignored);
        throw;
    }
    // The new name is in the folder only once the folder is on the disk too.
    SyncFolder(target);
}

void WriteReplacing(const std::string& FileN, const std::function<void(const std::string& TempN)>& Write)
{
    const std::string temp = CreateTemporaryBeside(FileN);
    try {
        Write(temp);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw;
    }
    CommitTemporary(temp, FileN);
}

void FlushToDisk(const std::string& FileN)
{
    if (const int err = SyncPath(FileN, O_RDONLY); err != 0)
        throw SaveError("Cannot write \"" + FileN + "\" to the disk. " + std::strerror(err), std::strerror(err));
    SyncFolder(fs::path(FileN));
}

}  // namespace quelm
