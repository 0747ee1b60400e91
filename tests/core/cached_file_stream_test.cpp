/*
 * Exercises the cached reader and writer on real files in a temporary directory, so that what a
 * cache holds can be told apart from what is on disk. Reader tests put known bytes in a file, then
 * seek and read through caches of chosen sizes. Writer tests look at the size on disk while bytes
 * are still pending, and compare the contents once Close or the destructor has written them out.
 * Errors are mostly compared by their exact text, so rewording a message in the streams breaks
 * these tests.
 */
#include "core/cached_file_stream.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Bytes 0, 1, 2, ... (mod 251, so that no cache size lines up with the pattern).
std::string Pattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// Asks the file system and not the stream, so bytes still pending in a writer's cache are not
// counted.
int64_t SizeOnDisk(const std::string& name)
{
    return static_cast<int64_t>(std::filesystem::file_size(name));
}

// Runs f and returns the text of the std::exception it throws. A normal return gives a fixed text
// instead, so a missing exception shows up as a readable mismatch.
template <typename F>
std::string MessageOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// --- reader ---------------------------------------------------------------

TEST(ReadOnlyCachedFileStream, EmptyFileIsRefused)
{
    TempDir dir;
    const std::string name = dir.File("empty.qub");
    WriteFileBytes(name, "");
    EXPECT_EQ(MessageOf([&] { TReadOnlyCachedFileStream s(name); }), "FileSize Returning Zero for " + name + ".");
}

TEST(ReadOnlyCachedFileStream, MissingFileIsRefused)
{
    TempDir dir;
    const std::string name = dir.File("missing.qub");
    EXPECT_EQ(MessageOf([&] { TReadOnlyCachedFileStream s(name); }), "Cannot open " + name + ".");
    // A directory is refused with the same message as a missing file.
    EXPECT_EQ(MessageOf([&] { TReadOnlyCachedFileStream s(dir.Path().string()); }),
              "Cannot open " + dir.Path().string() + ".");
}

TEST(ReadOnlyCachedFileStream, CacheSizeBelowOneIsDefault)
{
    TempDir dir;
    const std::string name = dir.File("a.bin");
    WriteFileBytes(name, Pattern(10));
    for (int32_t asked : {0, -1, -49152}) {
        TReadOnlyCachedFileStream s(name, asked);
        EXPECT_EQ(s.CacheSize(), 49152) << asked;
    }
    // A small positive size is kept exactly, with no rounding to a block; the tests with tiny
    // caches depend on this.
    TReadOnlyCachedFileStream s(name, 7);
    EXPECT_EQ(s.CacheSize(), 7);
}

TEST(ReadOnlyCachedFileStream, ShortReadsAtTheEnd)
{
    TempDir dir;
    const std::string name = dir.File("a.bin");
    WriteFileBytes(name, Pattern(10));
    TReadOnlyCachedFileStream s(name, 4);
    EXPECT_EQ(s.GetSize(), 10);
    char buf[16] = {};
    s.Seek(6, SeekOrigin::Beginning);
    // Across the end: the bytes up to the end, nothing raised.
    EXPECT_EQ(s.Read(buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), Pattern(10).substr(6));
    EXPECT_EQ(s.Position(), 10);
    // At the end: 0 bytes, the end-of-file code left behind.
    EXPECT_EQ(s.Read(buf, 1), 0);
    EXPECT_EQ(s.LastError(), 38u);
    // HandleError raises the caller's text while an error code is set, so it has to be called
    // before another successful read resets the code.
    EXPECT_EQ(MessageOf([&] { s.HandleError("Reading past the end"); }), "Reading past the end");
    // Past the end as well.
    s.Seek(100, SeekOrigin::Beginning);
    EXPECT_EQ(s.Read(buf, 3), 0);
    EXPECT_EQ(s.LastError(), 38u);
    // A successful read clears the code, and HandleError then raises nothing.
    s.Seek(0, SeekOrigin::Beginning);
    EXPECT_EQ(s.Read(buf, 2), 2);
    EXPECT_EQ(s.LastError(), 0u);
    EXPECT_NO_THROW(s.HandleError("not raised"));
}

TEST(ReadOnlyCachedFileStream, ReadsAcrossCacheBoundaries)
{
    TempDir dir;
    const std::string name = dir.File("a.bin");
    const std::string bytes = Pattern(1000);
    WriteFileBytes(name, bytes);
    struct Case {
        int32_t cache;
        bool aligned;
        int chunk;
    };
    // The pairs cover chunks that straddle a cache boundary (cache 7, chunk 3: the third read
    // takes bytes 6 to 8), match it (10 and 10), exceed it (10 and 13, 1 and 5), and leave a
    // single byte for the last read (999 of 1000).
    for (const Case c : {Case{7, false, 3}, Case{7, true, 3}, Case{10, false, 10}, Case{10, true, 13},
                         Case{64, true, 1}, Case{1, false, 5}, Case{1000, false, 999}}) {
        TReadOnlyCachedFileStream s(name, c.cache);
        s.SetUseAlignedCache(c.aligned);
        std::string got;
        std::vector<char> buf(static_cast<size_t>(c.chunk));
        // The loop ends on the 0 that Read returns at the end of the file; a short last chunk is
        // normal, such as 1 byte after 333 chunks of 3.
        int64_t n = 0;
        while ((n = s.Read(buf.data(), c.chunk)) > 0) got.append(buf.data(), static_cast<size_t>(n));
        EXPECT_EQ(got, bytes) << "cache " << c.cache << " aligned " << c.aligned << " chunk " << c.chunk;
    }
}

TEST(ReadOnlyCachedFileStream, SeeksAndReadsAtRandomPlaces)
{
    TempDir dir;
    const std::string name = dir.File("a.bin");
    const std::string bytes = Pattern(500);
    WriteFileBytes(name, bytes);
    for (bool aligned : {false, true}) {
        TReadOnlyCachedFileStream s(name, 16);
        s.SetUseAlignedCache(aligned);
        // The order jumps back and forth so that cached bytes must often be replaced. 15, 16 and
        // 17 surround a boundary of the 16-byte cache, and 9 bytes from 31 run across the one at
        // 32.
        for (int64_t at : {37, 3, 15, 16, 17, 499, 250, 0, 31}) {
            char buf[9] = {};
            EXPECT_EQ(s.Seek(at, SeekOrigin::Beginning), at);
            const int64_t n = s.Read(buf, 9);
            // substr clips at the end just as Read does: at 499 both give one byte.
            const auto expected = bytes.substr(static_cast<size_t>(at), 9);
            EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), expected) << at << " aligned " << aligned;
        }
        // Relative and end-based seeks move only the stream's own position.
        s.Seek(100, SeekOrigin::Beginning);
        EXPECT_EQ(s.Seek(-40, SeekOrigin::Current), 60);
        EXPECT_EQ(s.Seek(-1, SeekOrigin::End), 499);
        // Seeking past the end is allowed and not clamped: 500 + 50 gives 550.
        EXPECT_EQ(s.Seek(50, SeekOrigin::End), 550);
    }
}

TEST(ReadOnlyCachedFileStream, AlignedFillPastTheEndReturnsNothing)
{
    TempDir dir;
    const std::string name = dir.File("a.bin");
    WriteFileBytes(name, Pattern(15));
    TReadOnlyCachedFileStream s(name, 10);
    s.SetUseAlignedCache(true);
    // The aligned fill starts at 10 and ends at 15, before the position.
    s.Seek(17, SeekOrigin::Beginning);
    char buf[4];
    EXPECT_EQ(s.Read(buf, 4), 0);
    EXPECT_EQ(s.LastError(), 38u);
    // The aligned block did have 5 bytes, 10 to 14, but a fill that stops short of the position
    // must leave nothing that could be taken for data at 17.
    EXPECT_TRUE(s.CachedBytes().empty());
}

TEST(ReadOnlyCachedFileStream, ViewWindow)
{
    TempDir dir;
    const std::string name = dir.File("a.bin");
    const std::string bytes = Pattern(100);
    WriteFileBytes(name, bytes);
    TReadOnlyCachedFileStream s(name, 8);
    s.SetViewWindow(10, 20);
    EXPECT_EQ(s.GetSize(), 20);
    EXPECT_EQ(s.Position(), 0);
    char buf[30];
    // Position 0 is file offset 10; the view's length does not cap a read.
    EXPECT_EQ(s.Read(buf, 30), 30);
    EXPECT_EQ(std::string(buf, 30), bytes.substr(10, 30));
    // The end is that of the view, 20, and not the file's 100.
    EXPECT_EQ(s.Seek(0, SeekOrigin::End), 20);

    EXPECT_THROW(s.SetViewWindow(-1, 5), EAssertionFailed);
    // 90 + 11 passes the 100 bytes of the file, while 90 + 10 ends exactly on it and is accepted.
    EXPECT_THROW(s.SetViewWindow(90, 11), EAssertionFailed);
    EXPECT_NO_THROW(s.SetViewWindow(90, 10));
}

TEST(ReadOnlyCachedFileStream, DisabledCacheReadsTheFileItself)
{
    TempDir dir;
    const std::string name = dir.File("a.bin");
    WriteFileBytes(name, "abcdefgh");
    TReadOnlyCachedFileStream s(name, 8);
    char buf[4] = {};
    ASSERT_EQ(s.Read(buf, 4), 4);  // the cache now holds all 8 bytes
    {
        // Changing the file under the open stream shows where a read comes from: lower case from
        // the cache, upper case from the disk. Mode r+b overwrites in place, and fclose flushes
        // the new bytes before the next read.
        std::FILE* f = std::fopen(name.c_str(), "r+b");
        std::fputs("ABCDEFGH", f);
        std::fclose(f);
    }
    s.Seek(0, SeekOrigin::Beginning);
    ASSERT_EQ(s.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");  // from the cache
    // Disabling is counted, so two calls need two enabling calls. The cached bytes survive in
    // between and are served again afterwards, even though the file has changed.
    s.DisableStreamReadCache();
    s.DisableStreamReadCache();
    s.Seek(0, SeekOrigin::Beginning);
    ASSERT_EQ(s.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "ABCD");  // from the file
    EXPECT_EQ(s.Read(buf, 8), 4);            // short at the end
    s.EnableStreamReadCache();
    s.Seek(0, SeekOrigin::Beginning);
    ASSERT_EQ(s.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "ABCD");  // still disabled once
    s.EnableStreamReadCache();
    s.Seek(4, SeekOrigin::Beginning);
    ASSERT_EQ(s.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "efgh");  // the old cache again
}

TEST(ReadOnlyCachedFileStream, MisuseRaisesAssertions)
{
    TempDir dir;
    const std::string name = dir.File("a.bin");
    WriteFileBytes(name, "abc");
    TReadOnlyCachedFileStream s(name);
    EXPECT_THROW(s.Seek(0, static_cast<SeekOrigin>(9)), EAssertionFailed);
    // The end is at 3, so adding INT64_MAX would overflow 64 bits; the seek raises instead of
    // wrapping round.
    EXPECT_THROW(s.Seek(INT64_MAX, SeekOrigin::End), RangeError);
    // Seek accepts a negative position; the error appears only when a read has to go there.
    s.Seek(-5, SeekOrigin::Beginning);
    char c;
    EXPECT_EQ(MessageOf([&] { s.Read(&c, 1); }), "SetFilePointerEx failed for " + name + ".");
    EXPECT_EQ(MessageOf([&] { s.SetSize(1); }), "SetEndOfFile for " + name + ".");
}

// --- writer ---------------------------------------------------------------

TEST(WriteCachedFileStream, NeverWrittenLeavesAnEmptyFile)
{
    TempDir dir;
    const std::string name = dir.File("out.qub");
    // Earlier contents must not survive: opening a writer and dropping it without a write leaves 0
    // bytes.
    WriteFileBytes(name, "old contents");
    { TWriteCachedFileStream s(name, 65280); }
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(SizeOnDisk(name), 0);
}

TEST(WriteCachedFileStream, CannotCreate)
{
    TempDir dir;
    // Missing parent folders are not created by the writer.
    const std::string name = dir.File("no/such/folder/out.qub");
    EXPECT_EQ(MessageOf([&] { TWriteCachedFileStream s(name); }), "Cannot create " + name + ".");
}

TEST(WriteCachedFileStream, SeekBackIntoTheCacheOverwritesBeforeOneWriteOut)
{
    TempDir dir;
    const std::string name = dir.File("out.bin");
    std::string expected = Pattern(100);
    {
        TWriteCachedFileStream s(name, 1000);
        EXPECT_EQ(s.Write(Pattern(100).data(), 100), 100);
        s.Seek(10, SeekOrigin::Beginning);
        EXPECT_EQ(s.Write("VWXYZ", 5), 5);
        // Still all in the cache: nothing on disk yet.
        EXPECT_EQ(SizeOnDisk(name), 0);
        // GetSize includes pending bytes, so it says 100 while the disk says 0, and overwriting
        // bytes 10 to 14 does not add to it.
        EXPECT_EQ(s.GetSize(), 100);
        expected.replace(10, 5, "VWXYZ");
        s.Close();
    }
    EXPECT_EQ(ReadFileBytes(name), expected);
}

TEST(WriteCachedFileStream, WriteElsewhereWritesThePendingBytesFirst)
{
    TempDir dir;
    const std::string name = dir.File("out.bin");
    {
        TWriteCachedFileStream s(name, 1000);
        s.Write(Pattern(100).data(), 100);
        s.Seek(200, SeekOrigin::Beginning);
        EXPECT_EQ(SizeOnDisk(name), 0);  // a seek alone touches nothing
        // The pending bytes form one run, 0 to 99. A byte at 200 does not join on to it, so the
        // run has to go out first.
        s.Write("!", 1);
        EXPECT_EQ(SizeOnDisk(name), 100);  // the pending 100 bytes went out
        EXPECT_EQ(s.GetSize(), 201);
    }
    // The file is read only after the block has ended, because the stream's destructor writes out
    // the last pending byte.
    const std::string bytes = ReadFileBytes(name);
    ASSERT_EQ(bytes.size(), 201u);
    EXPECT_EQ(bytes.substr(0, 100), Pattern(100));
    EXPECT_EQ(bytes.substr(100, 100), std::string(100, '\0'));
    EXPECT_EQ(bytes[200], '!');
}

TEST(WriteCachedFileStream, SeekBeyondTheEndThenWrite)
{
    TempDir dir;
    const std::string name = dir.File("out.bin");
    {
        TWriteCachedFileStream s(name, 16);
        EXPECT_EQ(s.Seek(50, SeekOrigin::Beginning), 50);
        // The seek alone does not grow the file; the write does, to 50 + 3 = 53, and the gap reads
        // as zeros.
        EXPECT_EQ(s.GetSize(), 0);
        s.Write("abc", 3);
        EXPECT_EQ(s.GetSize(), 53);
    }
    const std::string bytes = ReadFileBytes(name);
    EXPECT_EQ(bytes, std::string(50, '\0') + "abc");
}

TEST(WriteCachedFileStream, FullCacheGoesOutInBlocks)
{
    TempDir dir;
    const std::string name = dir.File("out.bin");
    const std::string bytes = Pattern(1000);
    TWriteCachedFileStream s(name, 100);
    // Written value by value, as the raster writer does.
    for (size_t i = 0; i < 250; ++i) s.Write(bytes.data() + i, 1);
    EXPECT_EQ(SizeOnDisk(name), 200);  // two full caches; the third is pending
    s.Write(bytes.data() + 250, 750);
    // The 50 pending bytes and the 750 new ones make eight full caches. Seven go out, 200 + 700 =
    // 900, and the last 100 stay pending until Close, since a full cache waits for further bytes.
    EXPECT_EQ(SizeOnDisk(name), 900);
    s.Close();
    EXPECT_EQ(ReadFileBytes(name), bytes);
}

// The write-back started along the way changes no byte: every write-out,
// also one that seeks back before what was handed to it, lands in the file.
TEST(WriteCachedFileStream, WriteBackAlongTheWayKeepsEveryByte)
{
    TempDir dir;
    const std::string name = dir.File("out.bin");
    std::string expected = Pattern(5000);
    TWriteCachedFileStream s(name, 64);
    s.StartWriteBackEvery(100);
    // Steps of 7 divide neither the 64-byte cache nor the 5000 bytes, so writes straddle the cache
    // boundaries and the last one is cut to 2 bytes.
    for (size_t i = 0; i < expected.size(); i += 7) s.Write(expected.data() + i, std::min<size_t>(7, expected.size() - i));
    s.Seek(10, SeekOrigin::Beginning);
    s.Write("back", 4);
    expected.replace(10, 4, "back");
    s.Seek(0, SeekOrigin::End);
    s.Write("end", 3);
    expected += "end";
    s.Close();
    EXPECT_EQ(ReadFileBytes(name), expected);
}

TEST(WriteCachedFileStream, ReadsBackWhatItWrote)
{
    TempDir dir;
    const std::string name = dir.File("out.bin");
    TWriteCachedFileStream s(name, 8, 4, true);
    char buf[32] = {};
    EXPECT_EQ(s.Read(buf, 4), 0);  // nothing written yet
    s.Write("0123456789", 10);
    // Ten bytes do not fit the 8-byte write cache, so part of them may be on disk and part pending
    // when the read starts at 3; Read has to return both seamlessly.
    s.Seek(3, SeekOrigin::Beginning);
    ASSERT_EQ(s.Read(buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "34567");
    EXPECT_EQ(s.Position(), 8);
    // New bytes after a read are seen by the next read (the reader's cache
    // is emptied whenever the writer's goes out).
    s.Seek(4, SeekOrigin::Beginning);
    s.Write("ab", 2);
    // This goes on at 6, behind "ab" at 4 and 5, so it replaces 6 to 8 and leaves the 9 in place.
    s.Write("XYZ", 3);
    s.Seek(0, SeekOrigin::Beginning);
    ASSERT_EQ(s.Read(buf, 32), 10);
    EXPECT_EQ(std::string(buf, 10), "0123abXYZ9");
    s.Seek(0, SeekOrigin::End);
    s.Write("!", 1);
    s.Seek(0, SeekOrigin::Beginning);
    // An earlier read already met the end at 10. The appended byte must still be seen, so that old
    // end may not be remembered.
    EXPECT_EQ(s.Read(buf, 32), 11);
    EXPECT_EQ(std::string(buf, 11), "0123abXYZ9!");
}

TEST(WriteCachedFileStream, ReadCacheSwitch)
{
    TempDir dir;
    const std::string name = dir.File("out.bin");
    TWriteCachedFileStream s(name);
    // Enabling without an earlier disabling call raises; after the one below, the same call is
    // accepted.
    EXPECT_THROW(s.EnableStreamReadCache(), EAssertionFailed);
    s.Write("abcdef", 6);
    s.FlushCache();
    s.DisableStreamReadCache();
    s.Seek(2, SeekOrigin::Beginning);
    char buf[4];
    ASSERT_EQ(s.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    EXPECT_NO_THROW(s.EnableStreamReadCache());
}

TEST(WriteCachedFileStream, SetSizeCutsTheFile)
{
    TempDir dir;
    const std::string name = dir.File("out.bin");
    {
        TWriteCachedFileStream s(name, 1000);
        s.Write(Pattern(100).data(), 100);
        // All 100 bytes are still pending here, so the cut must cover the cache as well as the
        // file, or bytes 40 to 99 would reappear at the final write-out.
        s.SetSize(40);
        // The position moves back from 100 to the new end, so the next write appends at 40 without
        // leaving a gap.
        EXPECT_EQ(s.Position(), 40);
        EXPECT_EQ(s.GetSize(), 40);
        s.Write("xy", 2);
    }
    EXPECT_EQ(ReadFileBytes(name), Pattern(40) + "xy");
}

TEST(WriteCachedFileStream, FullDiskFailsLoudly)
{
    // /dev/full takes nothing: every write-out fails with "no space left".
    TWriteCachedFileStream s("/dev/full", 16);
    EXPECT_EQ(s.Write("0123456789", 10), 10);  // still in the cache
    try {
        // 10 pending bytes and 10 more exceed the cache of 16, which forces the write-out and with
        // it the error.
        s.Write("0123456789", 10);  // the full cache goes out
        FAIL() << "a write-out to a full disk passed";
    } catch (const EStreamError& e) {
        EXPECT_EQ(std::string(e.what()), "FileWrite failed for /dev/full.");
        // The system's error code must travel with the exception, since the message names only the
        // file.
        EXPECT_EQ(e.SystemError(), ENOSPC);
    }
    TWriteCachedFileStream t("/dev/full");
    t.Write("abc", 3);
    // Three bytes fit the default cache, so Write succeeds and the failure first shows in Close.
    // Code that must know its data arrived has to call Close and let its exception through.
    EXPECT_EQ(MessageOf([&] { t.Close(); }), "FileWrite failed for /dev/full.");
}

}  // namespace
}  // namespace quelm
