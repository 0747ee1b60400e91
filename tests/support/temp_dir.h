/*
 * Pairs a folder that lives as long as its TempDir object with whole-file byte reads and writes
 * that take full names, such as File returns.
 */
#pragma once
// A fresh folder for one test's files, removed with everything in it at the end.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace quelm::test {

class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the six X's in place, so path_ is taken from pattern only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "quelm-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TempDir()
    {
        // With an error code, remove_all reports filesystem errors without throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy's destructor would remove the folder while the other object still used it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string ReadFileBytes(const std::string& fileName)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(fileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& fileName, const std::string& bytes)
{
    std::ofstream out(fileName, std::ios::binary);
    out << bytes;
}

}  // namespace quelm::test
