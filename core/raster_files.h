#pragma once
// The raster grids that the model reads and writes, in two formats:
//  - the ASCII grid: six header lines ("ncols", "nrows", "xllcorner",
//    "yllcorner", "cellsize", "nodata_value") and the values as text;
//  - the binary QUB raster: a 40-byte little-endian header (version 1.0 as a
//    double, ncols and nrows as 32-bit integers, xllcorner, yllcorner and
//    cellsize as doubles) and the values as 32-bit floats in run-length
//    chains: a flag byte (1 repeat, 0 literal; a reader takes any non-zero
//    byte as repeat), a 16-bit count, then one value (repeat) or count values
//    (literal). Chains run across row ends; the header has no no-data field.
// The kind follows the file name: binary when the extension contains "QUB"
// in any case, an ASCII grid otherwise.
//
// Values go one at a time in row-major order, the top row first, each row
// from left to right. The lower-left corner is the outer corner of the bottom
// row's first cell. Both formats are read and written through the cached file
// streams, value by value, so a grid of any size costs no more memory than
// the caches.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cached_file_stream.h"

namespace quelm {

// No data inside the system and in rasters converted to binary.
inline constexpr int32_t NO_DATA = -9999;
// No data written into ASCII grid headers and by the system's own outputs.
inline constexpr int32_t WRITE_NO_DATA = -99;
// The version written into every binary raster; readers accept 0.999 to 9.999.
inline constexpr double QUBVersion = 1.0;
inline constexpr int32_t QUBHeaderSize = 40;
// Values encoded at a time; chains therefore never cross such a boundary.
inline constexpr int32_t QUBBufferValues = 65535;
inline constexpr int32_t RasterReadCacheSize = 49152;
// A whole number of pages, so that every write but the last starts and ends
// on a page boundary: the system then fills each page once instead of twice.
inline constexpr int32_t RasterWriteCacheSize = int32_t{1} << 20;
// How often a raster written under a temporary name starts its write-back.
inline constexpr int64_t RasterWriteBackBytes = int64_t{8} << 20;

// True when the extension of FileN contains "QUB" in any mix of cases.
bool IsBinaryRasterName(const std::string& FileN);
// FileN with its extension (from the last point of the name on) replaced by
// Ext, or Ext appended when there is none.
std::string ChangeFileExt(const std::string& FileN, const std::string& Ext);

// Number texts of the ASCII grid, with a point whatever the locale:
// a value: the integer when it lies within 1e-8 of one ("12", "-99"), else 6
// significant digits without trailing zeros, fixed from 0.0001 up to below
// 1000000 in magnitude ("0.5", "123457"), scientific otherwise ("5E-5",
// "1.23457E6").
std::string GridValueText(float Num);
// The corners: 23 characters, " 5.00000000000000E+0005".
std::string CornerText(double Value);
// The cell size: the shortest general form with up to 15 significant digits.
std::string CellSizeText(double Value);

class TQUELMFile {
public:
    std::string FileN;           // the writer may replace it with a name the user picks
    std::string ConvertedFileN;  // after a conversion, the file produced
    bool IsText = true;          // an ASCII grid
    int32_t FNoDat = 0;          // the no-data value of an ASCII grid's header
    int32_t fRow = 0;
    int32_t fCol = 0;
    double fXLLCorner = 0;
    double fYLLCorner = 0;
    double fCellSize = 0;

    // Rows x columns, in 64 bits.
    int64_t CellCount() const { return static_cast<int64_t>(fRow) * fCol; }

protected:
    explicit TQUELMFile(const std::string& FN);
};

class TQUELMInputFile : public TQUELMFile {
public:
    // Decides the kind; opens nothing yet.
    explicit TQUELMInputFile(const std::string& FN);
    ~TQUELMInputFile();
    TQUELMInputFile(const TQUELMInputFile&) = delete;
    TQUELMInputFile& operator=(const TQUELMInputFile&) = delete;

    // Opens the file and reads its header; on failure false with the reason,
    // which names the file (and the header line where there is one).
    bool PrepareFileForReading(std::string& ErrMsg);
    // The same, showing the reason in a plain message box.
    bool PrepareFileForReading();

    // The next value, no-data cells as -9999. False when it cannot be read:
    // a value that is not a number, the file ending before the grid's last
    // value, a malformed chain, or a read beyond the grid's last value;
    // ReadError() then says which. Never reads past the end of the file.
    bool GetNextNumber(float& Num);

    const std::string& ReadError() const { return readError_; }
    // Values delivered so far: the next value's row is ValuesRead() / fCol.
    int64_t ValuesRead() const { return valuesRead_; }
    // Rewinds to the first value without reading the header again.
    void RestartValues();

    // Up to Count next values of an ASCII grid into Out, the same values
    // GetNextNumber gives, the text ahead parsed in one go. Returns how many
    // were given: fewer than Count (and than the values left) only before a
    // value GetNextNumber must read itself, because it is not a plain number
    // or the file ends there, so that GetNextNumber gives its reason as a
    // reading value by value does. A binary raster gives none.
    int64_t GetNextNumbers(float* Out, int64_t Count);

    // The parse of the text ahead split over threads: ReadTextParts reads up
    // to Bytes of the text after the values pending, cut at blanks into at
    // most Parts pieces of about the same size, and returns how many; each
    // piece is then parsed by ParseTextPart(j), on any thread (the pieces
    // share nothing), and JoinTextParts, once all are parsed, puts their
    // values after those pending, in order, up to the first value that is
    // not plain. GetNextNumbers and GetNextNumber then give the same values,
    // and fail at the same value with the same reason, as without the split.
    // None is read (0) for a binary raster, once the plain values have
    // ended, or when the text ahead holds no blank to cut at.
    int32_t ReadTextParts(int64_t Bytes, int32_t Parts);
    void ParseTextPart(int32_t Part);
    void JoinTextParts();
    // The bytes of text the pieces read hold (0 when none are read).
    int64_t TextPartsBytes() const { return partStarts_.empty() ? 0 : static_cast<int64_t>(partStarts_.back()); }
    // The values pending, parsed ahead and not yet given.
    int64_t PendingCount() const { return static_cast<int64_t>(aheadCount_ - pendingAt_); }

    double ReadVersion = 0;

private:
    bool ReadAsciiHeader(std::string& ErrMsg);
    bool ReadBinaryHeader(std::string& ErrMsg);
    bool ReadHeaderLine(std::string& line);
    bool NextAsciiNumber(float& Num);
    bool NextBinaryNumber(float& Num);
    bool ReadBytes(void* data, int64_t count);
    bool Fail(const std::string& reason);
    // Parses the text ahead into its values; false when it gives none.
    bool ParseTextAhead();
    // Reads up to Bytes of text at the stream's position into text_, past
    // the stream's cache: the length up to its last blank (all of it when the
    // data ends inside it), or 0 when there is none.
    size_t ReadTextPiece(size_t Bytes, int64_t& Start, bool& AtEnd);
    void ForgetParsedAhead();
    // The next value parsed ahead, or nullptr when none is left.
    const float* PendingValues();

    std::unique_ptr<TReadOnlyCachedFileStream> ReadStream;
    bool IsRepeat = false;
    float RepeatNum = 0;
    uint16_t IterToRead = 0;
    int64_t valuesRead_ = 0;
    int64_t firstValueOffset_ = 0;
    std::string readError_;
    // Values parsed ahead of the stream's position (aheadCount_ of them),
    // given before the stream is read again; once the text meets a value that
    // is not plain, the rest is read value by value (plainEnded_).
    std::vector<float> aheadValues_;
    size_t aheadCount_ = 0, pendingAt_ = 0;
    bool plainEnded_ = false;
    std::vector<char> text_;
    // The pieces of ReadTextParts: where each starts in text_ (one more entry
    // for the end of the last), and what its parse gave.
    struct TextPart {
        std::vector<float> Values;
        size_t Count = 0;
        ptrdiff_t Stop = -1;  // as ParsePlainValues returns it
    };
    std::vector<size_t> partStarts_;
    std::vector<TextPart> parts_;
    int64_t partsStart_ = 0;  // the stream position of text_[0]
    bool partsAtEnd_ = false;  // the text read ends with the data
};

// What the save dialog offers when the user declines to replace a raster.
struct RasterSaveDialog {
    std::string Folder;
    std::string Filter;            // "ASCII RASTER File (*.ASC)|*.asc" or "QUELM Binary File (*.qub)|*.qub"
    std::string DefaultExtension;  // ".asc" or ".qub"
    std::string Title;             // "Select ASCII File name" or "Select Binary File"
};
// Returns the chosen name, or nothing when the user cancelled.
using RasterFileNameChooser = std::function<std::optional<std::string>(const RasterSaveDialog&)>;
// The program installs its file dialog; until then (tests, command-line runs)
// no alternative name is ever chosen. Returns the chooser it replaces.
RasterFileNameChooser SetRasterFileNameChooser(RasterFileNameChooser chooser);
// The installed chooser (empty when none), for other save commands that ask
// for a raster name.
const RasterFileNameChooser& CurrentRasterFileNameChooser();

class TQUELMOutputFile : public TQUELMFile {
public:
    TQUELMOutputFile(int32_t nc, int32_t nr, double xll, double yll, double sz, const std::string& FN);
    // Completes the file when Close was not called (pending values written),
    // but cannot report a failure.
    ~TQUELMOutputFile();
    TQUELMOutputFile(const TQUELMOutputFile&) = delete;
    TQUELMOutputFile& operator=(const TQUELMOutputFile&) = delete;

    // Creates the file and writes the header. With Prompt, an existing file is
    // replaced only after "Overwrite <name>?"; on No the user may pick another
    // name. False with the reason in ErrMsg on failure.
    bool WriteHeader(bool Prompt, std::string& ErrMsg);
    // The same, showing the reason in a plain message box.
    bool WriteHeader(bool Prompt);

    // Writes the next value; LastNumber marks the grid's last one. Raises a
    // QuelmError when the data cannot be written (full disk), when the grid
    // already holds all its values, or (ASCII) for a value that is not finite.
    bool WriteNextNumber(float Num, bool LastNumber);
    // Ends a row: a line break in an ASCII grid, nothing in a binary file.
    void CR();

    // Appends to Text the values Values[0..Count) as WriteNextNumber writes
    // them into an ASCII grid, each with its blank; returns the index of the
    // first value that is not finite (WriteNextNumber refuses it, so Text
    // ends before it), or Count. Safe on any thread: it touches no file.
    static int64_t AppendValueTexts(std::string& Text, const float* Values, int64_t Count);
    // Writes Text, the text of the Count values next (and the line breaks
    // between their rows), as AppendValueTexts and CR make them: the same
    // bytes as writing the values one at a time. An ASCII grid only.
    void WriteValueTexts(const std::string& Text, int64_t Count);

    // Writes what is pending and closes the file; raises a QuelmError when the
    // data did not all reach the disk or fewer values than the grid holds
    // were written, so that a truncated raster never passes as complete.
    void Close();
    // Close without the last step of a raster written under a temporary
    // name: the raster is whole and closed under that name, which is
    // returned (empty for a raster written under FileN itself), and
    // CommitTemporary(name, FileN) gives it FileN. The caller owns the file
    // from then on: it commits it or removes it.
    std::string CloseUncommitted();
    // Closes and removes the file (an output that was not finished). A
    // raster written under a temporary name removes only that: whatever
    // FileN holds stays, also after a Close that failed.
    void Discard();

    int64_t ValuesWritten() const { return valuesWritten_; }

    // A file that this output must never replace: the source of a conversion,
    // which the user could otherwise pick as the alternative name.
    std::string SourceFileN;

    // Set before WriteHeader: the raster is written under a temporary name of
    // its own beside FileN, which takes FileN only when Close succeeds
    // (flushed to the disk before and after the rename). Discard, a failed
    // Close and a destructor without Close leave FileN as it was.
    bool ReplaceWhenClosed = false;
    // The temporary file being written (empty unless ReplaceWhenClosed), the
    // name the stream's own messages use.
    const std::string& TemporaryFileN() const { return tempN_; }

private:
    // Encodes the buffered values 0..N and empties the buffer.
    void WriteBuffer(int N);
    void WriteText(const char* text, size_t length);
    void CheckOpen() const;
    void RemoveTemporary();
    // A message of the stream with the temporary name made FileN.
    std::string WithFileName(std::string message) const;

    std::unique_ptr<TWriteCachedFileStream> WriteStream;
    std::vector<float> NumList;  // allocated at the first value of a binary raster
    uint16_t Numwritten = 0;
    int64_t valuesWritten_ = 0;
    bool closed_ = false;
    bool writesTemporary_ = false;  // the header went to a temporary file, not to FileN
    std::string tempN_;
};

}  // namespace quelm
