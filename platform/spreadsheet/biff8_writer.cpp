// The 97-2003 workbook writer: BIFF8 records in the "Workbook" stream of a
// compound file. It writes what the program's workbooks need: numbers, texts
// (through the shared string table), truth values, bold cells, column widths
// and several named sheets, with the records every reader expects around them.
//
// Layout of the compound file (512-byte sectors): the Workbook stream first,
// padded to 4096 bytes so that it never goes to the mini stream, then one
// directory sector (the root and the stream), then the sector allocation table
// and, for streams beyond about 7 MB, its extension sectors.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "core/text_encoding.h"
#include "platform/spreadsheet/workbook_formats.h"

namespace quelm::spreadsheet {
namespace {

constexpr int32_t XlsMaxRows = 65536;
constexpr int32_t XlsMaxCols = 256;
constexpr size_t XlsMaxText = 32767;
constexpr size_t MaxRecordData = 8224;

// Cell formats: 0-14 style formats, 15 the default cell format, 16 bold.
constexpr uint16_t NormalXF = 15;
constexpr uint16_t BoldXF = 16;
// Font index 4 does not exist in BIFF: the fifth font record is font 5.
constexpr uint16_t BoldFont = 5;

class Bytes {
public:
    Bytes& U8(uint32_t v)
    {
        data_.push_back(static_cast<char>(v & 0xFF));
        return *this;
    }
    Bytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& F64(double v)
    {
        const auto bits = std::bit_cast<uint64_t>(v);
        return U32(static_cast<uint32_t>(bits)).U32(static_cast<uint32_t>(bits >> 32));
    }
    Bytes& Raw(const std::string& raw)
    {
        data_ += raw;
        return *this;
    }
    // The characters of a BIFF8 string: one byte each when every one fits in
    // a byte, else UTF-16LE.
    Bytes& Chars(const std::u16string& text, bool wide)
    {
        for (char16_t c : text) {
            if (wide)
                U16(c);
            else
                U8(c);
        }
        return *this;
    }
    const std::string& str() const { return data_; }
    size_t size() const { return data_.size(); }
    void Patch32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) data_[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }

private:
    std::string data_;
};

bool NeedsWide(const std::u16string& text)
{
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
}

// A string with a one-byte length (font and sheet names).
Bytes ShortString(const std::u16string& text)
{
    const bool wide = NeedsWide(text);
    Bytes b;
    b.U8(static_cast<uint32_t>(text.size())).U8(wide ? 1 : 0).Chars(text, wide);
    return b;
}

class Stream {
public:
    void Record(uint16_t type, const Bytes& data = Bytes())
    {
        if (data.size() > MaxRecordData) throw SpreadsheetError("a record is too long for the 97-2003 format");
        bytes_.U16(type).U16(static_cast<uint32_t>(data.size())).Raw(data.str());
    }
    size_t size() const { return bytes_.size(); }
    Bytes& bytes() { return bytes_; }

private:
    Bytes bytes_;
};

Bytes U16Data(uint32_t v)
{
    Bytes b;
    b.U16(v);
    return b;
}

void BOF(Stream& s, uint16_t type)
{
    Bytes b;
    b.U16(0x0600).U16(type).U16(0x0DBB).U16(0x07CC).U32(0).U32(0x00000006);
    s.Record(0x0809, b);
}

void Fonts(Stream& s)
{
    const std::u16string arial = u"Arial";
    for (int i = 0; i < 5; ++i) {
        const bool bold = i == 4;
        Bytes b;
        // Bit 0 of the flags is the bold flag of older readers.
        b.U16(200).U16(bold ? 1 : 0).U16(0x7FFF).U16(bold ? 700 : 400).U16(0).U8(0).U8(0).U8(0).U8(0).Raw(ShortString(arial).str());
        s.Record(0x0031, b);
    }
}

void XF(Stream& s, uint16_t font, bool style, uint8_t used)
{
    Bytes b;
    b.U16(font).U16(0).U16(style ? 0xFFF5 : 0x0001).U8(0x20).U8(0).U8(0).U8(used);
    b.U32(0).U32(0).U16(0x20C0);
    s.Record(0x00E0, b);
}

struct SharedStrings {
    std::vector<std::u16string> Unique;
    std::unordered_map<std::string, uint32_t> Index;
    uint32_t Total = 0;
};

// The shared string table and its index (the stream position of every
// dsst-th string), split into CONTINUE records as BIFF8 requires: a string's
// header never splits, and the rest of a split string starts its record with
// the string's width flag. Only a text of more than about 16400 one-byte or
// 8200 two-byte characters spans three records.
void WriteSST(Stream& s, const SharedStrings& sst)
{
    const size_t unique = sst.Unique.size();
    const size_t dsst = std::max<size_t>(8, unique / 128 + 1);
    Bytes ext;
    ext.U16(static_cast<uint32_t>(dsst));

    Bytes rec;
    uint16_t type = 0x00FC;
    size_t recordStart = s.size();
    const auto flush = [&] {
        s.Record(type, rec);
        rec = Bytes();
        type = 0x003C;
        recordStart = s.size();
    };
    rec.U32(sst.Total).U32(static_cast<uint32_t>(unique));
    for (size_t i = 0; i < unique; ++i) {
        const std::u16string& text = sst.Unique[i];
        const bool wide = NeedsWide(text);
        const size_t charSize = wide ? 2 : 1;
        // FreeXL follows a string into one CONTINUE record but not into a
        // second: a string that would reach a second one starts a new record,
        // unless the table has no string yet (xlrd wants the SST record to
        // hold one).
        const size_t room = MaxRecordData - rec.size();
        const size_t fitsHere = room < 3 + charSize ? 0 : (room - 3) / charSize;
        if (fitsHere == 0 ||
            (i > 0 && text.size() > fitsHere && text.size() - fitsHere > (MaxRecordData - 1) / charSize))
            flush();
        if (i % dsst == 0) ext.U32(static_cast<uint32_t>(recordStart + 4 + rec.size())).U16(static_cast<uint32_t>(4 + rec.size())).U16(0);
        rec.U16(static_cast<uint32_t>(text.size())).U8(wide ? 1 : 0);
        size_t done = 0;
        for (;;) {
            const size_t n = std::min((MaxRecordData - rec.size()) / charSize, text.size() - done);
            rec.Chars(text.substr(done, n), wide);
            done += n;
            if (done == text.size()) break;
            flush();
            rec.U8(wide ? 1 : 0);
        }
    }
    flush();
    s.Record(0x00FF, ext);
}

// A column width as the 97-2003 format stores it, in 1/256 of a character
// with the cell's padding included: the width shown (in characters of the
// default font, 7 pixels each) plus 5 pixels.
uint32_t StoredWidth(double shown)
{
    const double pixels = std::floor(std::min(shown, 255.0) * 7 + 0.5) + 5;
    return static_cast<uint32_t>(std::min(pixels / 7 * 256, 65535.0));
}

std::string Where(const Worksheet& sheet, int32_t row, int32_t col)
{
    return "cell " + CellName(row, col) + " of sheet \"" + sheet.Name() + "\"";
}

SharedStrings CollectStrings(const std::vector<Worksheet>& sheets)
{
    SharedStrings sst;
    for (const Worksheet& sheet : sheets) {
        for (const auto& [at, entry] : sheet.Cells()) {
            const auto [row, col] = at;
            if (row > XlsMaxRows || col > XlsMaxCols)
                throw SpreadsheetError(Where(sheet, row, col) + " lies beyond the 65536 rows and 256 columns of the 97-2003 format");
            if (!entry.Value.IsText()) continue;
            const std::string text = ValidUtf8(entry.Value.Text());
            ++sst.Total;
            if (sst.Index.contains(text)) continue;
            std::u16string units = Utf8ToUtf16(text);
            if (units.size() > XlsMaxText)
                throw SpreadsheetError(Where(sheet, row, col) + " holds more than 32767 characters");
            sst.Index.emplace(text, static_cast<uint32_t>(sst.Unique.size()));
            sst.Unique.push_back(std::move(units));
        }
    }
    return sst;
}

void WriteSheet(Stream& s, const Worksheet& sheet, const SharedStrings& sst, bool first)
{
    BOF(s, 0x0010);
    s.Record(0x000C, U16Data(100));  // CALCCOUNT
    s.Record(0x000D, U16Data(1));    // CALCMODE: automatic
    s.Record(0x000F, U16Data(1));    // REFMODE: A1
    s.Record(0x0011, U16Data(0));    // ITERATION
    Bytes delta;
    delta.F64(0.001);
    s.Record(0x0010, delta);        // DELTA
    s.Record(0x005F, U16Data(1));    // SAVERECALC
    s.Record(0x002A, U16Data(0));    // PRINTHEADERS
    s.Record(0x002B, U16Data(0));    // PRINTGRIDLINES
    s.Record(0x0082, U16Data(1));    // GRIDSET
    Bytes guts;
    guts.U16(0).U16(0).U16(0).U16(0);
    s.Record(0x0080, guts);  // GUTS
    Bytes rowHeight;
    rowHeight.U16(0).U16(0x00FF);
    s.Record(0x0225, rowHeight);       // DEFAULTROWHEIGHT
    s.Record(0x0081, U16Data(0x04C1));  // WSBOOL
    s.Record(0x0055, U16Data(8));       // DEFCOLWIDTH
    for (const auto& [col, width] : sheet.ColumnWidths()) {
        if (col > XlsMaxCols) continue;
        Bytes b;
        const auto c = static_cast<uint32_t>(col - 1);
        b.U16(c).U16(c).U16(StoredWidth(width)).U16(NormalXF).U16(0).U16(0);
        s.Record(0x007D, b);  // COLINFO
    }
    Bytes dim;
    const int32_t lastRow = sheet.LastRow(), lastCol = sheet.LastCol();
    int32_t firstRow = lastRow, firstCol = lastCol;
    for (const auto& [at, entry] : sheet.Cells()) {
        firstRow = std::min(firstRow, at.first);
        firstCol = std::min(firstCol, at.second);
    }
    if (lastRow == 0)
        dim.U32(0).U32(0).U16(0).U16(0).U16(0);
    else
        dim.U32(static_cast<uint32_t>(firstRow - 1)).U32(static_cast<uint32_t>(lastRow)).U16(static_cast<uint32_t>(firstCol - 1)).U16(static_cast<uint32_t>(lastCol)).U16(0);
    s.Record(0x0200, dim);

    for (const auto& [at, entry] : sheet.Cells()) {
        const auto r = static_cast<uint32_t>(at.first - 1), c = static_cast<uint32_t>(at.second - 1);
        const uint16_t xf = entry.Bold ? BoldXF : NormalXF;
        const CellValue& v = entry.Value;
        Bytes b;
        b.U16(r).U16(c).U16(xf);
        if (v.IsNumber()) {
            s.Record(0x0203, b.F64(v.Number()));  // NUMBER
        } else if (v.IsText()) {
            s.Record(0x00FD, b.U32(sst.Index.at(ValidUtf8(v.Text()))));  // LABELSST
        } else if (v.IsBoolean()) {
            s.Record(0x0205, b.U8(v.Boolean() ? 1 : 0).U8(0));  // BOOLERR
        } else {
            s.Record(0x0201, b);  // BLANK (a bold empty cell)
        }
    }

    Bytes window;
    window.U16(first ? 0x06B6 : 0x00B6).U16(0).U16(0).U16(0x40).U16(0).U16(0).U16(0).U16(0).U16(0);
    s.Record(0x023E, window);  // WINDOW2
    s.Record(0x000A);          // EOF
}

std::string WorkbookStream(const std::vector<Worksheet>& sheets)
{
    if (sheets.size() > 4096) throw SpreadsheetError("the 97-2003 format holds at most 4096 sheets");
    const SharedStrings sst = CollectStrings(sheets);

    Stream s;
    BOF(s, 0x0005);
    s.Record(0x00E1, U16Data(0x04B0));  // INTERFACEHDR
    s.Record(0x00C1, U16Data(0));       // MMS
    s.Record(0x00E2);                   // INTERFACEEND
    Bytes access;
    const std::u16string user = u"QUELM";
    access.U16(static_cast<uint32_t>(user.size())).U8(0).Chars(user, false);
    while (access.size() < 112) access.U8(0x20);
    s.Record(0x005C, access);           // WRITEACCESS
    s.Record(0x0042, U16Data(0x04B0));  // CODEPAGE: UTF-16
    s.Record(0x0161, U16Data(0));       // DSF
    Bytes tabs;
    for (size_t i = 0; i < sheets.size(); ++i) tabs.U16(static_cast<uint32_t>(i + 1));
    s.Record(0x013D, tabs);             // TABID
    s.Record(0x009C, U16Data(14));      // FNGROUPCOUNT
    s.Record(0x0019, U16Data(0));       // WINDOWPROTECT
    s.Record(0x0012, U16Data(0));       // PROTECT
    s.Record(0x0013, U16Data(0));       // PASSWORD
    s.Record(0x01AF, U16Data(0));       // PROT4REV
    s.Record(0x01BC, U16Data(0));       // PROT4REVPASS
    s.Record(0x0040, U16Data(0));       // BACKUP
    s.Record(0x008D, U16Data(0));       // HIDEOBJ
    Bytes window;
    window.U16(0).U16(0).U16(0x3000).U16(0x2000).U16(0x0038).U16(0).U16(0).U16(1).U16(600);
    s.Record(0x003D, window);           // WINDOW1
    s.Record(0x0022, U16Data(0));       // DATEMODE: 1900
    s.Record(0x000E, U16Data(1));       // PRECISION: as shown
    s.Record(0x01B7, U16Data(0));       // REFRESHALL
    s.Record(0x00DA, U16Data(0));       // BOOKBOOL
    Fonts(s);
    XF(s, 0, true, 0x00);
    for (int i = 1; i < 15; ++i) XF(s, 0, true, 0xF4);
    XF(s, 0, false, 0x00);
    XF(s, BoldFont, false, 0xF8);
    Bytes style;
    style.U16(0x8000).U8(0).U8(0xFF);
    s.Record(0x0293, style);       // STYLE: Normal
    s.Record(0x0160, U16Data(1));  // USESELFS

    std::vector<size_t> positions;
    for (const Worksheet& sheet : sheets) {
        positions.push_back(s.size() + 4);
        Bytes b;
        b.U32(0).U8(0).U8(0).Raw(ShortString(Utf8ToUtf16(ValidUtf8(sheet.Name()))).str());
        s.Record(0x0085, b);  // BOUNDSHEET, its position patched below
    }
    Bytes country;
    country.U16(1).U16(1);
    s.Record(0x008C, country);  // COUNTRY
    WriteSST(s, sst);
    s.Record(0x000A);  // EOF

    for (size_t i = 0; i < sheets.size(); ++i) {
        s.bytes().Patch32(positions[i], static_cast<uint32_t>(s.size()));
        WriteSheet(s, sheets[i], sst, i == 0);
    }
    std::string stream = s.bytes().str();
    // Streams below 4096 bytes would belong in the mini stream.
    if (stream.size() < 4096) stream.resize(4096, '\0');
    return stream;
}

constexpr uint32_t FreeSector = 0xFFFFFFFF;
constexpr uint32_t EndOfChain = 0xFFFFFFFE;
constexpr uint32_t FatSector = 0xFFFFFFFD;
constexpr uint32_t DifatSector = 0xFFFFFFFC;
constexpr uint32_t NoStream = 0xFFFFFFFF;
constexpr size_t SectorSize = 512;

Bytes DirectoryEntry(const std::u16string& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size)
{
    Bytes e;
    for (size_t i = 0; i < 32; ++i) e.U16(i < name.size() ? name[i] : 0);
    e.U16(name.empty() ? 0 : static_cast<uint32_t>((name.size() + 1) * 2));
    e.U8(type).U8(type == 0 ? 0 : 1);  // black
    e.U32(NoStream).U32(NoStream).U32(child);
    for (int i = 0; i < 16; ++i) e.U8(0);  // class id
    e.U32(0);                              // state
    e.U32(0).U32(0).U32(0).U32(0);         // times
    e.U32(start).U32(size).U32(0);
    return e;
}

std::string CompoundFile(const std::string& stream)
{
    const size_t streamSectors = (stream.size() + SectorSize - 1) / SectorSize;
    size_t fatSectors = 0, difatSectors = 0;
    for (;;) {
        const size_t total = streamSectors + 1 + fatSectors + difatSectors;
        const size_t fat = (total + 127) / 128;
        const size_t difat = fat > 109 ? (fat - 109 + 126) / 127 : 0;
        if (fat == fatSectors && difat == difatSectors) break;
        fatSectors = fat;
        difatSectors = difat;
    }
    if (streamSectors + 1 + fatSectors + difatSectors >= 0xFFFFFFF0u)
        throw SpreadsheetError("the workbook is too large for the 97-2003 format");
    const auto dirSector = static_cast<uint32_t>(streamSectors);
    const uint32_t fatStart = dirSector + 1;
    const auto difatStart = static_cast<uint32_t>(fatStart + fatSectors);

    std::vector<uint32_t> fat(fatSectors * 128, FreeSector);
    for (size_t i = 0; i < streamSectors; ++i) fat[i] = i + 1 < streamSectors ? static_cast<uint32_t>(i + 1) : EndOfChain;
    fat[dirSector] = EndOfChain;
    for (size_t i = 0; i < fatSectors; ++i) fat[fatStart + i] = FatSector;
    for (size_t i = 0; i < difatSectors; ++i) fat[difatStart + i] = DifatSector;

    Bytes file;
    file.Raw(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    for (int i = 0; i < 16; ++i) file.U8(0);
    file.U16(0x003E).U16(0x0003).U16(0xFFFE).U16(9).U16(6);
    for (int i = 0; i < 6; ++i) file.U8(0);
    file.U32(0).U32(static_cast<uint32_t>(fatSectors)).U32(dirSector).U32(0).U32(4096);
    file.U32(EndOfChain).U32(0).U32(difatSectors ? difatStart : EndOfChain).U32(static_cast<uint32_t>(difatSectors));
    for (size_t i = 0; i < 109; ++i) file.U32(i < fatSectors ? static_cast<uint32_t>(fatStart + i) : FreeSector);

    file.Raw(stream);
    file.Raw(std::string(streamSectors * SectorSize - stream.size(), '\0'));

    file.Raw(DirectoryEntry(u"Root Entry", 5, 1, EndOfChain, 0).str());
    file.Raw(DirectoryEntry(u"Workbook", 2, NoStream, 0, static_cast<uint32_t>(stream.size())).str());
    for (int i = 0; i < 2; ++i) file.Raw(DirectoryEntry(u"", 0, NoStream, 0, 0).str());

    for (uint32_t entry : fat) file.U32(entry);

    size_t next = 109;
    for (size_t d = 0; d < difatSectors; ++d) {
        for (size_t i = 0; i < 127; ++i, ++next)
            file.U32(next < fatSectors ? static_cast<uint32_t>(fatStart + next) : FreeSector);
        file.U32(d + 1 < difatSectors ? static_cast<uint32_t>(difatStart + d + 1) : EndOfChain);
    }
    return file.str();
}

}  // namespace

void WriteXls(const std::vector<Worksheet>& Sheets, const std::string& FileN)
{
    const std::string file = CompoundFile(WorkbookStream(Sheets));
    std::ofstream out(FileN, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out) throw SpreadsheetError(std::string("the file cannot be written (") + std::strerror(errno) + ")");
}

}  // namespace quelm::spreadsheet
