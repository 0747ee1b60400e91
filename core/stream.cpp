/*
 * Implements the byte streams over memory and over a C FILE. The exact-count calls and the default
 * GetSize are built on the virtual Read, Write and Seek, so a concrete stream supplies the
 * primitives and inherits the rest. Each stream has one position that reads and writes share and
 * move. File trouble surfaces as a QuelmError, but bytes may sit in the C library's buffer after a
 * write, so only a Close that returns shows that they went out.
 */
#include "core/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/errors.h"

namespace quelm {

// Measures by seeking to the end and back; the place is noted first because the seek to the end
// loses it.
int64_t TStream::GetSize()
{
    const int64_t here = Seek(0, SeekOrigin::Current);
    const int64_t size = Seek(0, SeekOrigin::End);
    Seek(here, SeekOrigin::Beginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count, const std::string& whatIsRead)
{
    // An empty item succeeds without touching the buffer, so callers need no special case for zero
    // bytes.
    if (count <= 0) return;
    // On a short read the bytes that were there are already in the buffer and the position has
    // moved past them when this throws.
    if (Read(buffer, count) != count) throw QuelmError(whatIsRead);
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count <= 0) return;
    if (Write(buffer, count) != count) throw QuelmError("Stream write error");
}

// ---------------------------------------------------------------------------

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    const int64_t size = GetSize();
    // A Seek may have left the position past the end; that reads as end of data instead of giving
    // a negative length below.
    if (count <= 0 || position_ >= size) return 0;
    const int64_t n = std::min(count, size - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0) return 0;
    const int64_t end = position_ + count;
    // Only growth resizes: 4 bytes written at position 2 of a 10-byte stream replace bytes 2 to 5
    // and the size stays 10. After a seek past the end, resize fills the gap with zeros.
    if (end > GetSize()) data_.resize(static_cast<size_t>(end));
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin)
{
    int64_t base = 0;
    if (origin == SeekOrigin::Current) base = position_;
    if (origin == SeekOrigin::End) base = GetSize();
    // A target before the start becomes 0, while one past the end is kept; the data grows only
    // when something is written there.
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
}

void TMemoryStream::SetSize(int64_t newSize)
{
    data_.resize(static_cast<size_t>(std::max<int64_t>(0, newSize)));
    position_ = std::min(position_, GetSize());
}

// ---------------------------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, Mode mode) : fileName_(fileName)
{
    // "w+b" empties an existing file, whereas "r+b" needs the file to exist and keeps its
    // contents.
    const char* how = mode == Mode::Create ? "w+b" : mode == Mode::OpenRead ? "rb" : "r+b";
    file_ = std::fopen(fileName.c_str(), how);
    if (!file_) {
        const std::string verb = mode == Mode::Create ? "Cannot create file \"" : "Cannot open file \"";
        throw QuelmError(verb + fileName + "\". " + std::strerror(errno));
    }
    // A folder opens for reading but holds no bytes: say so, not "truncated".
    struct stat st {};
    if (fstat(fileno(file_), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file_);
        file_ = nullptr;
        throw QuelmError("Cannot open file \"" + fileName + "\". " + std::strerror(EISDIR));
    }
}

TFileStream::~TFileStream()
{
    if (file_) std::fclose(file_);
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    if (count <= 0) return 0;
    const auto n = static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), file_));
    // A disk that fails is not a file that ends.
    if (n < count && std::ferror(file_))
        throw QuelmError("Error reading file \"" + fileName_ + "\". " + std::strerror(errno));
    return n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0) return 0;
    // A short count is returned, not thrown; WriteBuffer turns it into an exception.
    return static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), file_));
}

// Also serves as the repositioning that C requires between a read and a following write on a file
// open for both.
int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin)
{
    const int whence = origin == SeekOrigin::Beginning ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    if (fseeko(file_, static_cast<off_t>(offset), whence) != 0)
        throw QuelmError("Stream seek error in \"" + fileName_ + "\"");
    return static_cast<int64_t>(ftello(file_));
}

void TFileStream::SetSize(int64_t newSize)
{
    // Buffered bytes must reach the file before its length changes, or a later flush would write
    // them after the cut.
    std::fflush(file_);
    if (ftruncate(fileno(file_), static_cast<off_t>(newSize)) != 0)
        throw QuelmError("SetEndOfFile for " + fileName_ + ".");
    // The position goes to the new end even when the file grew; the memory stream instead keeps
    // its position if that still fits.
    Seek(newSize, SeekOrigin::Beginning);
}

void CloseWrittenFile(std::FILE*& file, const std::string& fileName)
{
    if (!file) return;
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    // The close runs even after a failed flush so that the handle is released, and the pointer is
    // cleared before the throw so that a destructor cannot close it twice.
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (!flushed || !closed) throw QuelmError("Error writing file \"" + fileName + "\". " + std::strerror(errno));
}

void TFileStream::Close()
{
    CloseWrittenFile(file_, fileName_);
}

}  // namespace quelm
