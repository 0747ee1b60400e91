#pragma once
// File streams with a private memory cache, so that a raster can be read and
// written value by value (one, two or four bytes per call) while the operating
// system sees large blocks: one system call per cache load, a memory copy for
// every other call.
//
// The stream position is the stream's own: the file is only touched when the
// cache is filled or written out, always at an explicit offset (pread/pwrite),
// so a writer and the reader it creates on the same descriptor never disturb
// each other.
//
// Reads raise nothing: they return fewer bytes than asked at the end of the
// data and leave the error code in LastError(), which HandleError turns into a
// stream error on request. Errors of the operating system elsewhere raise
// EStreamError with the messages below (the file name in place of %s). Misuse
// (reading the base class, a view outside the file, ...) raises
// EAssertionFailed.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "core/errors.h"
#include "core/stream.h"

namespace quelm {

// An error of the operating system on a stream. The message is the user's;
// the system's error code travels beside it for callers that want to add it.
class EStreamError : public QuelmError {
public:
    explicit EStreamError(const std::string& message, int systemError = 0)
        : QuelmError(message), systemError_(systemError) {}
    int SystemError() const { return systemError_; }

private:
    int systemError_;
};

// A stream used against its contract.
class EAssertionFailed : public QuelmError {
public:
    explicit EAssertionFailed(const std::string& message) : QuelmError(message) {}
};

// The error code that a cache fill which read nothing leaves behind.
inline constexpr uint32_t StreamEndOfFileError = 38;
// The cache size taken when a size below 1 is asked for.
inline constexpr int32_t DefaultStreamCacheSize = 49152;
// No descriptor given: the stream opens the file itself and closes it.
inline constexpr int NoHandle = -1;

class IStreamErrorHandler {
public:
    virtual void HandleError(const std::string& Msg) = 0;

protected:
    ~IStreamErrorHandler() = default;
};

class IDisableStreamReadCache {
public:
    virtual void DisableStreamReadCache() = 0;
    virtual void EnableStreamReadCache() = 0;

protected:
    ~IDisableStreamReadCache() = default;
};

// Owns the descriptor, the cache and the position; raises the stream errors.
class TBaseCachedFileStream : public TStream, public IStreamErrorHandler {
public:
    ~TBaseCachedFileStream() override;

    // Not for the base: an assertion failure.
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Only the position moves; nothing is checked against the file's bounds.
    int64_t Seek(int64_t Offset, SeekOrigin Origin) override;
    int64_t GetSize() override { return GetFileSize(); }
    // Moves the position to NewSize and makes that the end of the file on disk.
    void SetSize(int64_t NewSize) override;
    // The file's size as the operating system reports it; 0 raises
    // "FileSize Returning Zero for %s.".
    virtual int64_t GetFileSize();

    void HandleError(const std::string& Msg) override;

    int32_t CacheSize() const { return FCacheSize; }
    uint32_t LastError() const { return FLastError; }
    const std::string& FileName() const { return FFileName; }
    int Handle() const { return FHandle; }

protected:
    // Handle NoHandle: open the file with openHandle; otherwise use Handle
    // without owning it.
    TBaseCachedFileStream(const std::string& FileName, int32_t CacheSize, int Handle,
                          int (*openHandle)(const std::string&));

    // One transfer at an explicit file offset (looping over partial transfers
    // of the system call); the bytes moved, or -1 with FLastError set.
    int64_t FileRead(int64_t Offset, void* Buffer, int64_t Count);
    int64_t FileWrite(int64_t Offset, const void* Buffer, int64_t Count);
    int64_t OperatingSystemFileSize();
    void CloseHandle();

    [[noreturn]] void RaiseSystemError(const std::string& Msg, int LastError = 0) const;
    // Msg with %s replaced by the file name.
    [[noreturn]] void RaiseSystemErrorFmt(const std::string& Msg, int LastError = 0) const;
    [[noreturn]] static void RaiseAssertion(const char* what);
    static int64_t CheckedAdd(int64_t a, int64_t b);

    int FHandle = NoHandle;
    bool FOwnsHandle = false;
    std::unique_ptr<uint8_t[]> FCache;
    int32_t FCacheSize = 0;
    int64_t FPosition = 0;
    int64_t FCacheStart = 0;
    int64_t FCacheEnd = 0;
    std::string FFileName;
    uint32_t FLastError = 0;
};

// Reads an existing file through a cache window.
class TReadOnlyCachedFileStream final : public TBaseCachedFileStream, public IDisableStreamReadCache {
public:
    // Opens FileName for reading (others may read it too) unless Handle is
    // given; the view is the whole file, so an empty file fails with
    // "FileSize Returning Zero for %s.".
    explicit TReadOnlyCachedFileStream(const std::string& FileName, int32_t CacheSize = 0,
                                       int Handle = NoHandle);

    // Stream position 0 becomes file offset ViewStart; the stream reports
    // ViewLength as its size. Empties the cache and rewinds.
    void SetViewWindow(int64_t ViewStart, int64_t ViewLength);
    int64_t GetFileSize() override { return FViewLength; }
    int64_t ViewStart() const { return FViewStart; }

    // Fewer bytes than asked at the end of the data, possibly 0; the view's
    // length does not cap a read.
    int64_t Read(void* Buffer, int64_t Count) override;

    // Read with the common case inline: the bytes already in the cache.
    int64_t ReadCached(void* Buffer, int64_t Count)
    {
        if (FDisableStreamReadCacheRefCount <= 0 && Count > 0 && FPosition >= FCacheStart &&
            Count <= FCacheEnd - FPosition) {
            std::memcpy(Buffer, FCache.get() + (FPosition - FCacheStart), static_cast<size_t>(Count));
            FPosition += Count;
            return Count;
        }
        return Read(Buffer, Count);
    }

    // The cached bytes from the position on, filling the cache first when the
    // position lies outside it (whatever the disable counter); empty at the
    // end of the data or after a failed fill. Advance moves past bytes of
    // that span, so a scanner can walk the cache without a call per byte.
    std::span<const uint8_t> CachedBytes();
    void Advance(int64_t Count) { FPosition += Count; }

    void FlushCache() { FCacheStart = FCacheEnd = 0; }

    bool UseAlignedCache() const { return FUseAlignedCache; }
    void SetUseAlignedCache(bool Value) { FUseAlignedCache = Value; }

    void DisableStreamReadCache() override;
    void EnableStreamReadCache() override;

private:
    static int CreateHandle(const std::string& FileName);
    // Loads the cache at the position; false when it read nothing or failed.
    bool FillCache();

    bool FUseAlignedCache = false;
    int64_t FViewStart = 0;
    int64_t FViewLength = 0;
    int32_t FDisableStreamReadCacheRefCount = 0;
};

// Creates a file (replacing an existing one) and collects writes in its cache.
// The bytes reach the file when the cache is full, when a write lands outside
// the cached range, when the stream is read, and at Close. The destructor
// writes out what is pending too, but cannot report a failure: callers that
// must know the file is complete call Close.
class TWriteCachedFileStream final : public TBaseCachedFileStream, public IDisableStreamReadCache {
public:
    explicit TWriteCachedFileStream(const std::string& FileName, int32_t CacheSize = 0,
                                    int Handle = NoHandle);
    TWriteCachedFileStream(const std::string& FileName, int32_t CacheSize, int32_t ReadStreamCacheSize,
                           bool ReadStreamUseAlignedCache);
    ~TWriteCachedFileStream() override;

    int64_t Write(const void* Buffer, int64_t Count) override;
    // Writes the cache out, then reads the file through a reader that shares
    // the descriptor.
    int64_t Read(void* Buffer, int64_t Count) override;
    // The logical size: the largest position written so far.
    int64_t GetFileSize() override { return FFileSize; }
    // Writes the pending bytes out first, so that the new end holds.
    void SetSize(int64_t NewSize) override;

    // Write with the common case inline: room in the cache right at the position.
    int64_t WriteCached(const void* Buffer, int64_t Count)
    {
        if (Count > 0 && FPosition >= FCacheStart && FPosition <= FCacheEnd &&
            Count <= FCacheStart + FCacheSize - FPosition) {
            std::memcpy(FCache.get() + (FPosition - FCacheStart), Buffer, static_cast<size_t>(Count));
            FPosition += Count;
            if (FPosition > FCacheEnd) FCacheEnd = FPosition;
            if (FPosition > FFileSize) FFileSize = FPosition;
            return Count;
        }
        return Write(Buffer, Count);
    }

    // Writes the cached bytes out ("FileWrite failed for %s." on a failed or
    // short write) and collapses the cache to the position.
    void FlushCache();
    // From now on, the system is asked to start writing the bytes out to the
    // disk every Bytes written, without waiting for it: for a file that will
    // be flushed to the disk when complete, so that the flush finds little
    // left and the dirty pages never pile up. A failure shows at that flush.
    void StartWriteBackEvery(int64_t Bytes) { FWriteBackEvery = Bytes; }
    // Writes everything out and closes the file; raises the stream error when
    // the data did not reach it. Idempotent.
    void Close();

    void CreateReadStream();
    void DisableStreamReadCache() override;
    void EnableStreamReadCache() override;

private:
    static int CreateHandle(const std::string& FileName);

    int64_t FFileSize = 0;
    std::unique_ptr<TReadOnlyCachedFileStream> FReadStream;
    int32_t FReadStreamCacheSize = 0;
    bool FReadStreamUseAlignedCache = false;
    bool FClosed = false;
    int64_t FWriteBackEvery = 0;
    int64_t FWriteBackFrom = 0;  // the bytes before it were handed to the write-back
};

}  // namespace quelm
