#include "core/numbered_file.h"

#include <cerrno>
#include <fcntl.h>

namespace quelm {

int CreateNumberedFile(const std::string& Base, const std::string& Ext, std::string& Name)
{
    // A bound only against a folder that answers "taken" for every name.
    constexpr int MaxNumber = 1000000;
    for (int n = 0; n <= MaxNumber; ++n) {
        Name = Base + (n == 0 ? std::string() : std::to_string(n)) + Ext;
        const int fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace quelm
