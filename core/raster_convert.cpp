/*
 * Converts rasters between the binary and ASCII formats, passing one value at a time from a reader
 * to a writer. Both directions prepare the reader first, because the output takes its size, corner
 * and cell size from it, then write the header, start the progress and share one copy loop. Once
 * copying has begun, the output is closed only after a complete copy and otherwise discarded.
 * Dropped files get their direction from their name.
 */
#include "core/raster_convert.h"

#include "core/rounding.h"
#include "core/user_messages.h"

namespace quelm {
namespace {

std::string ReadErrorText(const TQUELMInputFile& Reader, int32_t r, int32_t c)
{
    // Indexes count from 0 but the message from 1: r 0, c 4 reads as Row:1; Col:5.
    return "Error Reading " + Reader.FileN + " File.  Row:" + std::to_string(r + 1) + "; Col:" +
           std::to_string(c + 1) + ".  " + Reader.ReadError();
}

enum class CopyResult { Done, Stopped, ReadFailed };

// Copies every value of the prepared reader into the open writer, rows ended
// with CR, the last value flagged; mapNoData writes -9999 as -99.
CopyResult CopyValues(TQUELMInputFile& Reader, TQUELMOutputFile& Out, ConversionProgress& Progress, bool mapNoData,
                      std::string& ReadMsg)
{
    const int32_t rows = Reader.fRow;
    const int32_t cols = Reader.fCol;
    for (int32_t r = 0; r < rows; ++r) {
        // Asked once before each row, so a stop takes effect between rows; 3 rows report 0, 33 and
        // 66, never 100.
        if (!Progress.Update(static_cast<int>(Trunc(static_cast<double>(r) / rows * 100)))) return CopyResult::Stopped;
        for (int32_t c = 0; c < cols; ++c) {
            float value = 0;
            if (!Reader.GetNextNumber(value)) {
                ReadMsg = ReadErrorText(Reader, r, c);
                return CopyResult::ReadFailed;
            }
            if (mapNoData && value == static_cast<float>(NO_DATA)) value = static_cast<float>(WRITE_NO_DATA);
            // With 3 rows of 4 columns, only r 2, c 3 carries the flag.
            Out.WriteNextNumber(value, r == rows - 1 && c == cols - 1);
        }
        Out.CR();
    }
    return CopyResult::Done;
}

}  // namespace

bool ConvertToASCII(TQUELMInputFile& Reader, std::string& OutMsg, ConversionProgress& Progress)
{
    // Emptied so that the caller's old text cannot pass for the result of a stop, which sets no
    // message, or keep the handler below from reporting.
    OutMsg.clear();
    if (!IsBinaryRasterName(Reader.FileN)) {
        OutMsg = Reader.FileN + " cannot be converted -- Must be an QUB file";
        return false;
    }
    if (!Reader.PrepareFileForReading(OutMsg)) return false;
    TQUELMOutputFile out(Reader.fCol, Reader.fRow, Reader.fXLLCorner, Reader.fYLLCorner, Reader.fCellSize,
                         ChangeFileExt(Reader.FileN, ".ASC"));
    out.SourceFileN = Reader.FileN;
    out.ReplaceWhenClosed = true;  // a failed conversion keeps the raster it would replace
    if (!out.WriteHeader(true, OutMsg)) return false;
    Reader.ConvertedFileN = out.FileN;

    Progress.Start(ConversionKind::ToASCII);
    bool ok = false;
    try {
        if (CopyValues(Reader, out, Progress, true, OutMsg) == CopyResult::Done) {
            // Closed before ok is set, so an exception from Close still ends in Discard.
            out.Close();
            OutMsg = "Successfully Converted " + Reader.FileN + " to " + out.FileN;
            ok = true;
        }
    } catch (const std::exception& e) {
        if (OutMsg.empty()) OutMsg = "Error Converting " + Reader.FileN + ": " + e.what();
    }
    Progress.Finish();
    if (!ok) out.Discard();
    return ok;
}

bool ConvertToBinary(TQUELMInputFile& Reader, ConversionProgress& Progress)
{
    // The early returns here and below come before Start, so they owe Progress no Finish.
    if (IsBinaryRasterName(Reader.FileN)) return false;
    if (!Reader.PrepareFileForReading()) return false;
    TQUELMOutputFile out(Reader.fCol, Reader.fRow, Reader.fXLLCorner, Reader.fYLLCorner, Reader.fCellSize,
                         ChangeFileExt(Reader.FileN, ".QUB"));
    out.SourceFileN = Reader.FileN;
    out.ReplaceWhenClosed = true;  // a failed conversion keeps the raster it would replace
    if (!out.WriteHeader(true)) return false;
    Reader.ConvertedFileN = out.FileN;

    Progress.Start(ConversionKind::ToBinary);
    bool ok = false;
    try {
        std::string readMsg;
        // A read failure and a stop both leave ok false, but only the failure shows a message.
        switch (CopyValues(Reader, out, Progress, false, readMsg)) {
        case CopyResult::Done:
            out.Close();
            ok = true;
            break;
        case CopyResult::ReadFailed: ShowMessage(readMsg); break;
        case CopyResult::Stopped: break;
        }
    } catch (const std::exception& e) {
        ShowMessage("Error Converting " + Reader.FileN + ": " + e.what());
    }
    Progress.Finish();
    if (!ok) out.Discard();
    // Reached after success, stop and failure alike, once the output has been closed or discarded.
    Reader.RestartValues();
    return ok;
}

std::string ConvertDroppedFile(const std::string& FileName, ConversionProgress& Progress)
{
    TQUELMInputFile reader(FileName);
    if (!IsBinaryRasterName(FileName))
        return ConvertToBinary(reader, Progress) ? "Successfully Converted " + FileName : "ERROR Converting " + FileName;
    std::string message;
    // The result is not needed, since message carries the outcome; after a stop the returned line
    // is empty.
    ConvertToASCII(reader, message, Progress);
    return message;
}

void ConvertDroppedFiles(const std::vector<std::string>& FileNames, ConversionProgress& Progress,
                         const std::function<void(const std::string&)>& AddResultLine)
{
    // A stopped or failed conversion ends only its own file; the loop goes on to the next.
    for (const std::string& name : FileNames) {
        const std::string line = ConvertDroppedFile(name, Progress);
        if (AddResultLine) AddResultLine(line);
    }
}

}  // namespace quelm
