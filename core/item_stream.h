#pragma once
// The named-item stream: the one reader and writer of every model file and
// snapshot. A process-wide mode selects the form:
//  - text (TSText true): one line per item, "Name:value", names checked on
//    reading, to and from GlobalFile;
//  - binary (TSText false): raw little-endian values without names, to and from
//    GlobalTS.
// Records call TSWrite/TSRead field by field in one fixed order, so the same
// Store/Load code serves the binary simulation file, the text parameter file
// and the in-memory snapshots.
//
// The mode globals belong to the main thread and to one opener at a time; every
// opener sets them right before its first item (ItemStreamScope does it and
// puts the previous mode, file and stream back afterwards).
#include <cstdint>
#include <string>

#include "core/stream.h"
#include "core/text_file.h"

namespace quelm {

// The program's file version, written as "ReadVersionNum" at the head of every
// model file and used when a snapshot is read back.
inline constexpr double VersionNum = 6.991;

// Mode state.
extern bool TSText;
// The text file of the current opener in text form: a reader or a writer.
struct TextItemFile {
    TextReader* Reader = nullptr;
    TextWriter* Writer = nullptr;
};
extern TextItemFile GlobalFile;
extern int32_t GlobalLN;       // number of the last line read from GlobalFile
extern TStream* GlobalTS;      // the stream of the current opener in binary form

// The longest string the binary form reads back; longer ones are refused when
// written so that a save never produces a file the program cannot load.
inline constexpr int32_t MaxBinaryStringLength = 9999;

void TSWrite(const std::string& nm, int32_t i);
void TSWrite(const std::string& nm, double i);
void TSWrite(const std::string& nm, bool i);
void TSWrite(const std::string& nm, const std::string& i);
// A literal would otherwise pick the bool overload.
inline void TSWrite(const std::string& nm, const char* i) { TSWrite(nm, std::string(i)); }

void TSRead(const std::string& nm, int32_t& i);
void TSRead(const std::string& nm, double& i);
void TSRead(const std::string& nm, bool& i);
void TSRead(const std::string& nm, std::string& i);

// Text form: reads the next line, checks its name and returns the value text.
std::string CheckName(const std::string& Nm);

// Raw blocks of the binary form (a few records write fixed-size blocks straight
// into the stream). Reading fails with a message naming the block when the
// stream ends inside it.
void WriteRawBlock(const void* data, int64_t size);
void ReadRawBlock(const std::string& nm, void* data, int64_t size);

// The text of a double as the text form writes it: 23 characters,
// " 6.99100000000000E+0000".
std::string DoubleToItemText(double value);
// Reads a double written with a point whatever the locale; false when the text
// is not a number.
bool ItemTextToDouble(const std::string& text, double& value);

// Sets the mode for one opener and puts the previous mode back when it ends.
class ItemStreamScope {
public:
    explicit ItemStreamScope(TStream& binary);
    explicit ItemStreamScope(TextReader& reader);  // also sets GlobalLN to 0
    explicit ItemStreamScope(TextWriter& writer);
    ~ItemStreamScope();
    ItemStreamScope(const ItemStreamScope&) = delete;
    ItemStreamScope& operator=(const ItemStreamScope&) = delete;

private:
    bool text_;
    TextItemFile file_;
    TStream* stream_;
};

}  // namespace quelm
