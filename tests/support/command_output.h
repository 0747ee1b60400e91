#pragma once
// What a shell command writes on its standard output, for the tests that ask
// an independent tool (gdalinfo, a program of ours) about our files.
#include <cstdio>
#include <memory>
#include <string>

namespace quelm::test {

inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    struct Closer {
        void operator()(std::FILE* f) const { pclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> pipe(popen(command.c_str(), "r"));
    if (!pipe) return out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, n);
    return out;
}

}  // namespace quelm::test
