#pragma once
// Conversions between the two raster formats, and the work of the converter
// window on the files dropped onto it. Progress goes through a
// ConversionProgress, so the conversions run the same under the progress
// window, in a command-line run and in tests.
#include <functional>
#include <string>
#include <vector>

#include "core/raster_files.h"

namespace quelm {

enum class ConversionKind { ToASCII, ToBinary };

class ConversionProgress {
public:
    virtual ~ConversionProgress() = default;
    // A conversion of the given kind starts (its output header is written).
    virtual void Start(ConversionKind Kind) = 0;
    // Per cent of the rows done; false when the user asked to stop.
    virtual bool Update(int Percent) = 0;
    // Every conversion that started ends here, however it ended.
    virtual void Finish() = 0;
};

class NoConversionProgress final : public ConversionProgress {
public:
    void Start(ConversionKind) override {}
    bool Update(int) override { return true; }
    void Finish() override {}
};

// The shared progress window: "Converting File to ASCII" with the halt button,
// or "Converting File to Binary" with the year label hidden; its halt button
// stops the conversion.
ConversionProgress& ProgressWindowConversion();

// A binary raster to an ASCII grid beside it (extension ".ASC"), no-data
// (-9999) written as -99. OutMsg: "Successfully Converted <in> to <out>", or
// the reason of a failure (empty after a stop). An output that was not
// finished is removed. Reader.ConvertedFileN names the output.
bool ConvertToASCII(TQUELMInputFile& Reader, std::string& OutMsg, ConversionProgress& Progress);

// An ASCII grid to a binary raster beside it (extension ".QUB"), values
// unchanged (no-data stays -9999). False without doing anything for a name
// whose extension contains "QUB"; failures are shown in message boxes. An
// output that was not finished is removed. Reader.ConvertedFileN names the
// output.
bool ConvertToBinary(TQUELMInputFile& Reader, ConversionProgress& Progress);

// One dropped file: a binary raster becomes an ASCII grid, anything else is
// taken for an ASCII grid and becomes a binary raster. Returns the result
// line: the conversion's message for a binary raster, "Successfully
// Converted <name>" or "ERROR Converting <name>" for an ASCII grid.
std::string ConvertDroppedFile(const std::string& FileName, ConversionProgress& Progress);

// Every dropped file in turn; AddResultLine receives each file's line as soon
// as that file is done.
void ConvertDroppedFiles(const std::vector<std::string>& FileNames, ConversionProgress& Progress,
                         const std::function<void(const std::string&)>& AddResultLine);

}  // namespace quelm
