#pragma once
// Running the independent tools that tests check our files with.
#include <cstdio>
#include <memory>
#include <string>

namespace quelm::test {

// Standard output of a shell command.
inline std::string RunCommand(const std::string& command)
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

// Text as one word of a shell command, whatever it holds.
inline std::string ShellQuoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace quelm::test
