#pragma once
// The byte stream that binary files, snapshots and the cached raster streams
// share: read, write, seek, size. Positions and sizes are 64-bit.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quelm {

enum class SeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Reads up to count bytes; returns how many were read (fewer at the end).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes count bytes; returns how many were written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
    virtual int64_t GetSize();
    virtual void SetSize(int64_t newSize) = 0;

    int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(int64_t position) { Seek(position, SeekOrigin::Beginning); }

    // Reads exactly count bytes or throws a QuelmError with the message given;
    // nothing past the stream's end is taken.
    void ReadBuffer(void* buffer, int64_t count, const std::string& whatIsRead);
    // Writes exactly count bytes or throws a QuelmError ("Stream write error").
    void WriteBuffer(const void* buffer, int64_t count);
};

// A growable stream in memory: the snapshots of records before a run or an edit.
class TMemoryStream final : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t GetSize() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t newSize) override;

    const std::vector<uint8_t>& Bytes() const { return data_; }

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};

// A plain file stream without a cache of its own beyond the C library's.
class TFileStream final : public TStream {
public:
    enum class Mode { Create, OpenRead, OpenReadWrite };
    // Throws a QuelmError naming the file when it cannot be opened or created.
    TFileStream(const std::string& fileName, Mode mode);
    ~TFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetSize(int64_t newSize) override;

    // Flushes and closes; throws when the data cannot be written out, so that a
    // full disk never passes as a saved file. The destructor closes silently.
    void Close();
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
    std::FILE* file_ = nullptr;
};

// Flushes and closes a file that was written, and sets it to null; throws a
// QuelmError naming the file when anything could not be written out.
void CloseWrittenFile(std::FILE*& file, const std::string& fileName);

}  // namespace quelm
