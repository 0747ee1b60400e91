/*
 * Reads and writes text files over C file handles opened in binary mode, so line ends are handled
 * here and not by the C library. The reader gathers raw bytes up to a line end, drops a byte-order
 * mark from the first line and converts what is not UTF-8. The writer passes text on unchanged and
 * tests the file's error flag after each write; failures held back by buffering show up in Close.
 */
#include "core/text_file.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "core/errors.h"
#include "core/stream.h"
#include "core/text_encoding.h"

namespace quelm {

TextReader::TextReader(const std::string& fileName) : fileName_(fileName)
{
    file_ = std::fopen(fileName.c_str(), "rb");
    if (!file_) throw QuelmError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    // A folder opens but cannot be read: say so now, not at the first line.
    struct stat st {};
    if (fstat(fileno(file_), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file_);
        file_ = nullptr;
        throw QuelmError("Cannot open file \"" + fileName + "\". " + std::strerror(EISDIR));
    }
}

TextReader::~TextReader()
{
    if (file_) std::fclose(file_);
}

int TextReader::Next() { return std::getc(file_); }

QuelmError TextReader::ReadFailure() const
{
    return QuelmError("Error reading file \"" + fileName_ + "\". " + std::strerror(errno));
}

// Peeks by reading one character and giving it back. A read error also answers true, but the error
// flag stays set, so a following ReadLine throws.
bool TextReader::AtEnd()
{
    const int c = std::getc(file_);
    if (c == EOF) return true;
    std::ungetc(c, file_);
    return false;
}

int64_t TextReader::BytesLeft()
{
    struct stat st {};
    const off_t at = ftello(file_);  // counts a character given back by AtEnd as unread
    if (at < 0 || fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size) - static_cast<int64_t>(at);
}

bool TextReader::ReadLine(std::string& line)
{
    raw_.clear();
    int c = Next();
    // Nothing at all before the end means no more lines; a last line without a line end still has
    // characters and is returned as a line.
    if (c == EOF) {
        if (std::ferror(file_)) throw ReadFailure();
        return false;
    }
    while (c != EOF && c != '\n' && c != '\r') {
        raw_.push_back(static_cast<char>(c));
        c = Next();
    }
    if (c == '\r') {
        // One character of look-ahead tells CR LF from a bare CR: the LF is swallowed, any other
        // character is given back to begin the next line.
        const int after = Next();
        if (after != '\n' && after != EOF) std::ungetc(after, file_);
    }
    // An error in mid-line throws here, so a line cut short is not passed off as a whole one.
    if (std::ferror(file_)) throw ReadFailure();
    // A byte-order mark at the head of the file is the editor's, not the text's.
    if (firstLine_ && raw_.compare(0, 3, "\xEF\xBB\xBF") == 0) raw_.erase(0, 3);
    firstLine_ = false;
    // The caller's string is assigned only now, so it keeps its old content when the method
    // returns false or throws.
    line = IsValidUtf8(raw_) ? raw_ : Windows1252ToUtf8(raw_);
    return true;
}

// ---------------------------------------------------------------------------

TextWriter::TextWriter(const std::string& fileName, Mode mode) : fileName_(fileName)
{
    // The "x" makes the existence test and the creation one step, so a file that appears in
    // between is not overwritten.
    file_ = std::fopen(fileName.c_str(), mode == Mode::Create ? "wb" : mode == Mode::CreateNew ? "wbx" : "ab");
    if (!file_) {
        // Saved at once because building the message may change errno.
        const int err = errno;
        const char* verb = mode == Mode::Append ? "Cannot open file \"" : "Cannot create file \"";
        const std::string message = verb + fileName + "\". " + std::strerror(err);
        if (mode == Mode::CreateNew && err == EEXIST) throw FileExistsError(message);
        throw QuelmError(message);
    }
}

// A failure in this close goes unreported; call Close first to learn of it.
TextWriter::~TextWriter()
{
    if (file_) std::fclose(file_);
}

void TextWriter::Check()
{
    // The error flag is not cleared, so after one failed write each later one throws too.
    if (std::ferror(file_))
        throw QuelmError("Error writing file \"" + fileName_ + "\". " + std::strerror(errno));
}

void TextWriter::Write(const std::string& text)
{
    // Close leaves the handle null, so writing after it ends here; WriteLine relies on this check
    // as well.
    if (!file_) throw QuelmError("File not open for writing: \"" + fileName_ + "\"");
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file_);
    Check();
}

void TextWriter::WriteLine(const std::string& text)
{
    Write(text);
    std::fwrite("\r\n", 1, 2, file_);
    Check();
}

void TextWriter::Close()
{
    CloseWrittenFile(file_, fileName_);
}

}  // namespace quelm
