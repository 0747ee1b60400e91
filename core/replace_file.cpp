#include "core/replace_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "core/errors.h"

namespace fs = std::filesystem;

namespace quelm {

void WriteReplacing(const std::string& FileN, const std::function<void(const std::string& TempN)>& Write)
{
    const fs::path target(FileN);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A dot name, so that a file left by a crash hides from the file dialogs.
    std::string temp = (folder / ("." + target.filename().string() + ".saving-XXXXXX")).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) throw QuelmError("Cannot create file \"" + FileN + "\". " + std::strerror(errno));
    ::close(fd);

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
