#pragma once
// Line-oriented text files as the model files use them. Lines are written with
// CR LF in UTF-8; on reading, CR LF, bare LF and bare CR all end a line, and a
// line that is not valid UTF-8 is taken as Windows-1252 (files from older
// installations), so what comes back is always UTF-8.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/errors.h"

namespace quelm {

class TextReader {
public:
    // Throws a QuelmError naming the file when it cannot be opened.
    explicit TextReader(const std::string& fileName);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Reads the next line without its line end; false at the end of the file.
    bool ReadLine(std::string& line);
    bool AtEnd();
    // Bytes between the reading position and the end of the file, so that a
    // loader can refuse a count its file cannot back; -1 when the file cannot
    // tell (a pipe).
    int64_t BytesLeft();
    const std::string& FileName() const { return fileName_; }

private:
    int Next();
    QuelmError ReadFailure() const;
    std::string fileName_;
    std::FILE* file_ = nullptr;
    std::string raw_;
    bool firstLine_ = true;
};

// A file that was to be created new is there already (TextWriter::Mode::CreateNew).
class FileExistsError : public QuelmError {
public:
    using QuelmError::QuelmError;
};

class TextWriter {
public:
    // Create replaces a file of the name; CreateNew never does (a
    // FileExistsError when the name is taken), so no other writer can share it.
    enum class Mode { Create, CreateNew, Append };
    // Throws a QuelmError naming the file when it cannot be created or opened.
    explicit TextWriter(const std::string& fileName, Mode mode = Mode::Create);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void Write(const std::string& text);
    // Writes text and CR LF.
    void WriteLine(const std::string& text);
    // Flushes and closes; throws when anything could not be written, so that a
    // full disk is never taken for a saved file.
    void Close();
    const std::string& FileName() const { return fileName_; }

private:
    void Check();
    std::string fileName_;
    std::FILE* file_ = nullptr;
};

}  // namespace quelm
