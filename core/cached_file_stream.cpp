/*
 * Moves bytes between callers and a file through one cached block. The base class keeps the
 * descriptor, the position and the half-open range FCacheStart to FCacheEnd that the block stands
 * for; the reader and the writer differ in how they refill or empty it. Reader positions count
 * from the start of its view, writer positions are file offsets. A read from the writer first
 * writes the block out, then goes through an inner reader that borrows the same descriptor.
 * Whatever changes the file or the view must therefore also reset the affected ranges, or old
 * bytes would be served.
 */
#include "core/cached_file_stream.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/shared_routines.h"

namespace quelm {
namespace {

// The first %s alone is replaced, so a file name that itself contains %s is not expanded again. A
// pattern without %s comes back unchanged.
std::string Formatted(const std::string& pattern, const std::string& fileName)
{
    std::string text = pattern;
    const auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, fileName);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Base

TBaseCachedFileStream::TBaseCachedFileStream(const std::string& FileName, int32_t CacheSize, int Handle,
                                             int (*openHandle)(const std::string&))
    : FFileName(FileName)
{
    // The cache comes first: once the descriptor is open nothing may throw
    // before the constructor completes, or the descriptor would leak.
    FCacheSize = CacheSize < 1 ? DefaultStreamCacheSize : CacheSize;
    // The block starts uninitialised: only bytes between FCacheStart and FCacheEnd mean anything.
    FCache = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(FCacheSize));
    FOwnsHandle = Handle == NoHandle;
    FHandle = FOwnsHandle ? openHandle(FileName) : Handle;
}

TBaseCachedFileStream::~TBaseCachedFileStream()
{
    CloseHandle();
}

void TBaseCachedFileStream::CloseHandle()
{
    // A borrowed descriptor is left open for its owner. This is what lets the writer destroy its
    // inner reader and go on writing.
    if (FOwnsHandle && FHandle != NoHandle) ::close(FHandle);
    FHandle = NoHandle;
}

int64_t TBaseCachedFileStream::Read(void*, int64_t)
{
    RaiseAssertion("Read of the base stream");
}

int64_t TBaseCachedFileStream::Write(const void*, int64_t)
{
    RaiseAssertion("Write of the base stream");
}

// The cached range is left alone, so seeking back into it costs no system call.
int64_t TBaseCachedFileStream::Seek(int64_t Offset, SeekOrigin Origin)
{
    switch (Origin) {
    case SeekOrigin::Beginning: FPosition = Offset; break;
    case SeekOrigin::Current: FPosition = CheckedAdd(FPosition, Offset); break;
    // GetFileSize is virtual: End means the view's length in the reader and the logical size,
    // pending bytes included, in the writer.
    case SeekOrigin::End: FPosition = CheckedAdd(GetFileSize(), Offset); break;
    default: RaiseAssertion("unknown seek origin");
    }
    return FPosition;
}

void TBaseCachedFileStream::SetSize(int64_t NewSize)
{
    FPosition = NewSize;
    if (NewSize < 0 || ::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
        RaiseSystemErrorFmt("SetEndOfFile for %s.", NewSize < 0 ? EINVAL : errno);
}

int64_t TBaseCachedFileStream::GetFileSize()
{
    return OperatingSystemFileSize();
}

int64_t TBaseCachedFileStream::OperatingSystemFileSize()
{
    struct stat info {};
    if (::fstat(FHandle, &info) != 0) RaiseSystemErrorFmt("GetFileSize failed for %s.", errno);
    // Both the reader's constructor and SetViewWindow come through here, which is why neither
    // accepts an empty file.
    if (info.st_size == 0) RaiseSystemErrorFmt("FileSize Returning Zero for %s.");
    return static_cast<int64_t>(info.st_size);
}

int64_t TBaseCachedFileStream::FileRead(int64_t Offset, void* Buffer, int64_t Count)
{
    auto* out = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        const ssize_t n = ::pread(FHandle, out + done, static_cast<size_t>(Count - done),
                                  static_cast<off_t>(Offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            FLastError = static_cast<uint32_t>(errno);
            // Bytes already moved take precedence over the error: if 4096 arrive and the next call
            // fails, the result is 4096 and the code waits in FLastError.
            return done > 0 ? done : -1;
        }
        // End of file is no error at this level; FillCache turns an empty result into
        // StreamEndOfFileError.
        if (n == 0) break;
        done += n;
    }
    FLastError = 0;
    return done;
}

int64_t TBaseCachedFileStream::FileWrite(int64_t Offset, const void* Buffer, int64_t Count)
{
    const auto* in = static_cast<const uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        const ssize_t n = ::pwrite(FHandle, in + done, static_cast<size_t>(Count - done),
                                   static_cast<off_t>(Offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            FLastError = static_cast<uint32_t>(errno);
            return done > 0 ? done : -1;
        }
        if (n == 0) {  // nothing taken and no error: the device is full
            FLastError = ENOSPC;
            return done;
        }
        done += n;
    }
    FLastError = 0;
    return done;
}

// Does nothing while no code is pending. The end-of-data code counts as an error here too, and Msg
// is used without putting in the file name.
void TBaseCachedFileStream::HandleError(const std::string& Msg)
{
    if (FLastError != 0) RaiseSystemError(Msg, static_cast<int>(FLastError));
}

void TBaseCachedFileStream::RaiseSystemError(const std::string& Msg, int LastError) const
{
    throw EStreamError(Trim(Msg), LastError);
}

void TBaseCachedFileStream::RaiseSystemErrorFmt(const std::string& Msg, int LastError) const
{
    RaiseSystemError(Formatted(Msg, FFileName), LastError);
}

void TBaseCachedFileStream::RaiseAssertion(const char* what)
{
    throw EAssertionFailed(std::string("Assertion failure (cached_file_stream: ") + what + ")");
}

int64_t TBaseCachedFileStream::CheckedAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    // The builtin returns true when the sum does not fit, so a position never wraps round to a
    // wrong offset.
    if (__builtin_add_overflow(a, b, &sum)) throw RangeError("Integer overflow");
    return sum;
}

// ---------------------------------------------------------------------------
// Reader

int TReadOnlyCachedFileStream::CreateHandle(const std::string& FileName)
{
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EStreamError(Formatted("Cannot open %s.", FileName), errno);
    // A folder opens on this system but holds no bytes to read.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw EStreamError(Formatted("Cannot open %s.", FileName), EISDIR);
    }
    return fd;
}

TReadOnlyCachedFileStream::TReadOnlyCachedFileStream(const std::string& FileName, int32_t CacheSize,
                                                     int Handle)
    : TBaseCachedFileStream(FileName, CacheSize, Handle, &CreateHandle)
{
    SetViewWindow(0, OperatingSystemFileSize());
}

void TReadOnlyCachedFileStream::SetViewWindow(int64_t ViewStart, int64_t ViewLength)
{
    if (ViewStart < 0 || ViewLength < 0 || CheckedAdd(ViewStart, ViewLength) > OperatingSystemFileSize())
        RaiseAssertion("view window outside the file");
    FViewStart = ViewStart;
    FViewLength = ViewLength;
    // Positions are relative to the view, so the same number now names other file bytes; a kept
    // cache would deliver those of the old view.
    FPosition = 0;
    FlushCache();
}

bool TReadOnlyCachedFileStream::FillCache()
{
    int64_t start = FPosition;
    if (FUseAlignedCache) {
        // Rounds down to a multiple of the cache size, counted from the view start. With 49152,
        // position 50000 leaves 848 and loads from 49152. The remainder of a negative position is
        // negative: -1 becomes 49151, and the load starts at -49152.
        const int64_t rest = start % FCacheSize;
        start -= rest < 0 ? rest + FCacheSize : rest;
    }
    const int64_t offset = CheckedAdd(FViewStart, start);
    if (offset < 0) RaiseSystemErrorFmt("SetFilePointerEx failed for %s.", EINVAL);
    const int64_t n = FileRead(offset, FCache.get(), FCacheSize);
    if (n < 0) return false;
    FCacheStart = start;
    FCacheEnd = start + n;
    // An aligned fill can end before the position (the position lies past the
    // end of the data): nothing to deliver then, as when nothing was read.
    if (n == 0 || FPosition >= FCacheEnd) {
        // Example: with an aligned cache of 10 and 15 bytes of data, position 17 loads 10 to 15
        // and still has nothing to deliver.
        FLastError = StreamEndOfFileError;
        return false;
    }
    return true;
}

// Copies piece by piece, refilling whenever the position leaves the cached range. With a cache of
// 10 and 22 bytes of data, a request for 25 from the start copies 10, 10 and 2; the next fill
// finds nothing and 22 is returned.
int64_t TReadOnlyCachedFileStream::Read(void* Buffer, int64_t Count)
{
    if (Count <= 0) return 0;
    auto* out = static_cast<uint8_t*>(Buffer);
    if (FDisableStreamReadCacheRefCount > 0) {
        const int64_t offset = CheckedAdd(FViewStart, FPosition);
        if (offset < 0) RaiseSystemErrorFmt("SetFilePointerEx failed for %s.", EINVAL);
        // A failure counts as zero bytes, so the position stays put and the code remains in
        // FLastError.
        const int64_t n = std::max<int64_t>(0, FileRead(offset, out, Count));
        FPosition = CheckedAdd(FPosition, n);
        return n;
    }
    int64_t result = 0;
    while (Count > 0) {
        if (FPosition < FCacheStart || FPosition >= FCacheEnd) {
            if (!FillCache()) return result;
        }
        const int64_t n = std::min(FCacheEnd - FPosition, Count);
        std::memcpy(out, FCache.get() + (FPosition - FCacheStart), static_cast<size_t>(n));
        FPosition += n;
        out += n;
        result += n;
        Count -= n;
    }
    return result;
}

// The span points into the cache itself and holds only until the next fill overwrites it. The
// position does not move until Advance is called.
std::span<const uint8_t> TReadOnlyCachedFileStream::CachedBytes()
{
    if (FPosition < FCacheStart || FPosition >= FCacheEnd) {
        if (!FillCache()) return {};
    }
    return {FCache.get() + (FPosition - FCacheStart), static_cast<size_t>(FCacheEnd - FPosition)};
}

// Calls nest: after two disables, it takes two enables before reads use the cache again.
void TReadOnlyCachedFileStream::DisableStreamReadCache()
{
    if (FDisableStreamReadCacheRefCount == INT32_MAX) throw RangeError("Integer overflow");
    ++FDisableStreamReadCacheRefCount;
}

void TReadOnlyCachedFileStream::EnableStreamReadCache()
{
    if (FDisableStreamReadCacheRefCount == INT32_MIN) throw RangeError("Integer overflow");
    --FDisableStreamReadCacheRefCount;
}

// ---------------------------------------------------------------------------
// Writer

int TWriteCachedFileStream::CreateHandle(const std::string& FileName)
{
    // Opened for reading as well, because the inner reader uses this same descriptor.
    const int fd = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw EStreamError(Formatted("Cannot create %s.", FileName), errno);
    return fd;
}

TWriteCachedFileStream::TWriteCachedFileStream(const std::string& FileName, int32_t CacheSize, int Handle)
    : TBaseCachedFileStream(FileName, CacheSize, Handle, &CreateHandle)
{
}

TWriteCachedFileStream::TWriteCachedFileStream(const std::string& FileName, int32_t CacheSize,
                                               int32_t ReadStreamCacheSize, bool ReadStreamUseAlignedCache)
    : TBaseCachedFileStream(FileName, CacheSize, NoHandle, &CreateHandle),
      FReadStreamCacheSize(ReadStreamCacheSize),
      FReadStreamUseAlignedCache(ReadStreamUseAlignedCache)
{
}

TWriteCachedFileStream::~TWriteCachedFileStream()
{
    // A destructor cannot report a failure; Close is the way to learn of one.
    try {
        // Runs before the base destructor closes the descriptor, so the pending bytes can still be
        // written.
        if (!FClosed) FlushCache();
    } catch (...) {
    }
}

int64_t TWriteCachedFileStream::Write(const void* Buffer, int64_t Count)
{
    if (FClosed) RaiseAssertion("Write after Close");
    if (Count <= 0) return 0;
    const int64_t given = Count;
    const auto* in = static_cast<const uint8_t*>(Buffer);
    while (Count > 0) {
        // The position may touch the end of the range but not lie beyond it: the block is written
        // out in one piece, and a gap would put uninitialised bytes into the file. With a cache of
        // 8, writing 20 bytes at 0 writes out 8 and 8 and keeps 4 pending.
        if (FCacheStart <= FPosition && FPosition <= FCacheEnd) {
            if (FPosition - FCacheStart == FCacheSize) FlushCache();
        } else {
            FlushCache();
        }
        if (FPosition < FCacheStart || FPosition - FCacheStart >= FCacheSize)
            RaiseAssertion("cache not at the position after a write-out");
        const int64_t n = std::min(CheckedAdd(FCacheStart, FCacheSize) - FPosition, Count);
        std::memcpy(FCache.get() + (FPosition - FCacheStart), in, static_cast<size_t>(n));
        FPosition += n;
        in += n;
        // Overwriting the middle of the range must not shorten it: rewriting 10 to 20 of a cached
        // 0 to 100 keeps the end at 100.
        FCacheEnd = std::max(FCacheEnd, FPosition);
        Count -= n;
    }
    FFileSize = std::max(FFileSize, FPosition);
    return given;
}

void TWriteCachedFileStream::FlushCache()
{
    if (FCache && FCacheEnd > FCacheStart) {
        if (FCacheStart < 0) RaiseSystemErrorFmt("SetFilePointerEx failed for %s.", EINVAL);
        const int64_t length = FCacheEnd - FCacheStart;
        // A throw here leaves the range as it was, so a later flush tries the same bytes again.
        if (FileWrite(FCacheStart, FCache.get(), length) != length)
            RaiseSystemErrorFmt("FileWrite failed for %s.", static_cast<int>(FLastError));
        // The reader may hold older contents of the bytes just written.
        if (FReadStream) FReadStream->FlushCache();
        if (FWriteBackEvery > 0 && FCacheEnd - FWriteBackFrom >= FWriteBackEvery) {
            // A block written behind the mark pulls the mark back, so that the request covers it
            // too. With an interval of 100 and blocks ending at 60 and 120, the second one hands
            // over 0 to 120.
            if (FCacheStart < FWriteBackFrom) FWriteBackFrom = FCacheStart;
            (void)::sync_file_range(FHandle, FWriteBackFrom, FCacheEnd - FWriteBackFrom, SYNC_FILE_RANGE_WRITE);
            FWriteBackFrom = FCacheEnd;
        }
    }
    // Done even with nothing to write: this is how an empty cache follows a position moved by Seek
    // or Read.
    FCacheStart = FCacheEnd = FPosition;
}

int64_t TWriteCachedFileStream::Read(void* Buffer, int64_t Count)
{
    if (FClosed) RaiseAssertion("Read after Close");
    FlushCache();
    // Nothing written yet: nothing to read, and no reader can open an empty file.
    if (FFileSize == 0 || Count <= 0) return 0;
    CreateReadStream();
    if (FReadStream->ViewStart() != 0) RaiseAssertion("reader view not at the file start");
    // The file may have grown or shrunk since the last read. The flush above has to come first,
    // since the window is checked against the size on disk, and the seek has to follow, since
    // setting the window rewinds the reader.
    if (FReadStream->GetFileSize() != FFileSize) FReadStream->SetViewWindow(0, FFileSize);
    FReadStream->Seek(FPosition, SeekOrigin::Beginning);
    const int64_t n = FReadStream->Read(Buffer, Count);
    FPosition = CheckedAdd(FPosition, n);
    return n;
}

void TWriteCachedFileStream::SetSize(int64_t NewSize)
{
    FlushCache();
    TBaseCachedFileStream::SetSize(NewSize);
    FFileSize = NewSize;
    // The base call moved the position to the new end, after the flush had collapsed the range at
    // the old one.
    FCacheStart = FCacheEnd = FPosition;
    if (FReadStream) FReadStream->FlushCache();
}

void TWriteCachedFileStream::Close()
{
    if (FClosed) return;
    FlushCache();
    FReadStream.reset();
    // Set only after the flush succeeded, so a failed one can be repeated by calling Close again.
    // A failing close of the descriptor is reported once and not retried.
    FClosed = true;
    if (FOwnsHandle && FHandle != NoHandle) {
        const int fd = FHandle;
        // Cleared before closing, so that the destructor cannot close the same number again after
        // the system has given it to another file.
        FHandle = NoHandle;
        if (::close(fd) != 0) RaiseSystemErrorFmt("FileWrite failed for %s.", errno);
    }
}

// The file must already hold bytes on disk, as the reader refuses an empty one; Read flushes
// beforehand for that reason.
void TWriteCachedFileStream::CreateReadStream()
{
    if (FReadStream) return;
    FReadStream = std::make_unique<TReadOnlyCachedFileStream>(FFileName, FReadStreamCacheSize, FHandle);
    FReadStream->SetUseAlignedCache(FReadStreamUseAlignedCache);
}

void TWriteCachedFileStream::DisableStreamReadCache()
{
    CreateReadStream();
    FReadStream->DisableStreamReadCache();
}

void TWriteCachedFileStream::EnableStreamReadCache()
{
    if (!FReadStream) RaiseAssertion("EnableStreamReadCache without a reader");
    FReadStream->EnableStreamReadCache();
}

}  // namespace quelm
