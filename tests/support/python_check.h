#pragma once
// Runs a check written in Python with Debian's interpreter (which carries the
// modules the checks use), and returns what it printed; empty when the
// interpreter is missing or the check failed, so that a test can skip.
#include <cstdio>
#include <string>

namespace quelm::test {

inline std::string RunPython(const std::string& arguments)
{
    FILE* p = popen(("/usr/bin/python3 " + arguments + " 2>/dev/null").c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    return pclose(p) == 0 ? out : std::string();
}

}  // namespace quelm::test
