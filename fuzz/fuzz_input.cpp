/*
 * Turns the fuzzer's bytes into a file on disk and silences the program's messages. The folder is
 * made on first use, carries the process id so that fuzzers running side by side keep separate
 * inputs, and is removed at normal exit.
 */
#include "fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "core/user_messages.h"

namespace quelm::fuzz {
namespace {

class SilentMessages final : public UserMessages {
public:
    void Show(MsgKind, const std::string&) override {}
    MsgAnswer Ask(MsgKind, const std::string&, MsgButtons, MsgAnswer defaultAnswer) override { return defaultAnswer; }
};

std::string Folder()
{
    static const std::string folder = [] {
        const auto f = std::filesystem::temp_directory_path() / ("quelm-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(f);
        // atexit takes a plain function, so the handler can capture nothing and builds the path
        // again. The error code keeps a failed removal from throwing during exit.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("quelm-fuzz-" + std::to_string(::getpid())),
                                        ec);
        });
        return f.string();
    }();
    return folder;
}

}  // namespace

std::string InputFile(const uint8_t* Data, size_t Size, const std::string& Extension)
{
    const std::string name = Folder() + "/input" + Extension;
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) std::abort();
    // An empty input skips the write and leaves an empty file, as opening has already truncated
    // it.
    if (Size > 0 && std::fwrite(Data, 1, Size, f) != Size) std::abort();
    std::fclose(f);
    return name;
}

void Quiet()
{
    static bool installed = false;
    if (installed) return;
    SetMessages(std::make_unique<SilentMessages>());
    installed = true;
}

}  // namespace quelm::fuzz
