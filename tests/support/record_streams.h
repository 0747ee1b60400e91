#pragma once
// Storing records into, and loading them from, both forms of the item stream:
// the binary form in memory, the text form through a file, as the simulation
// file, the text parameter file and the snapshots do.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/item_stream.h"
#include "core/stream.h"
#include "core/text_file.h"
#include "support/temp_dir.h"

namespace quelm::test {

using StoreFn = std::function<void(TStream*)>;
using LoadFn = std::function<void(TStream*)>;

inline std::vector<uint8_t> StoreBinary(const StoreFn& store)
{
    TMemoryStream s;
    ItemStreamScope scope(s);
    store(&s);
    return s.Bytes();
}

// Loads from the bytes; returns the number of bytes left unread.
inline int64_t LoadBinary(const std::vector<uint8_t>& bytes, const LoadFn& load)
{
    TMemoryStream s;
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    ItemStreamScope scope(s);
    load(&s);
    return s.GetSize() - s.Position();
}

inline std::string StoreText(const TempDir& dir, const StoreFn& store)
{
    const std::string fn = dir.File("store.txt");
    TextWriter w(fn);
    {
        ItemStreamScope scope(w);
        store(nullptr);
    }
    w.Close();
    return ReadFileBytes(fn);
}

// Loads from the text; returns whether the whole text was read.
inline bool LoadText(const TempDir& dir, const std::string& text, const LoadFn& load)
{
    const std::string fn = dir.File("load.txt");
    WriteFileBytes(fn, text);
    TextReader r(fn);
    ItemStreamScope scope(r);
    load(nullptr);
    return r.AtEnd();
}

// The lines of a text written by StoreText, without their CR LF.
inline std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

inline std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

}  // namespace quelm::test
