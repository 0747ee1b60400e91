/*
 * Holds the site's parameter sets, moves them to and from a stream and answers which set governs a
 * cell. Reading and writing follow one fixed item order: the grid header, the subsites, the output
 * sites and last the global set, each in text or binary form. Subsites are numbered from 1, and 0
 * stands for the global set, which applies wherever no subsite polygon covers the cell. The number
 * found for a cell is cached in the cell itself, so later lookups skip the polygon search. The
 * tide levels are not stored and must be derived by InitElevVars once the tide ranges are known.
 */
#include "core/site.h"

#include <algorithm>
#include <cmath>
#include <cctype>

#include "core/errors.h"
#include "core/item_checks.h"
#include "core/item_stream.h"
#include "core/text_encoding.h"

namespace quelm {

namespace {

// Version thresholds of the subsite form.
constexpr double LagoonItemsSince = 6.965;       // LagoonType, ZBeachCrest, LBeta read above it
constexpr double MarshErodeFetchSince = 6.9905;  // MarshErodeFetch read above it
constexpr double MarshErodeFetchDefault = 9;     // km, for files that predate the item

// Subsite numbers are cached in a cell's 16-bit SubsiteIndex.
constexpr int32_t MaxSubSites = INT16_MAX;

// The least a subsite or an output site takes in the binary form, for the count
// checks: a subsite holds its polygon count, more than 150 bytes of numbers and
// flags and five strings; an output site a flag, four integers and a string.
constexpr int64_t SubSiteMinBinaryBytes = 150;
constexpr int64_t OutputSiteMinBinaryBytes = 1 + 16 + 4;

// The first characters of text that fit in the given number of UTF-16 code
// units, without splitting a character.
std::string FirstUtf16Units(const std::string& text, size_t units)
{
    // The limit counts UTF-16 units, not bytes, so accented text is not cut early; text within it
    // is returned unchanged.
    if (Utf16Length(text) <= units) return text;
    std::u16string wide = Utf8ToUtf16(text);
    wide.resize(units);
    // A cut can fall between the two halves of a surrogate pair, and the leading half alone is not
    // valid text. With a limit of 3, two letters followed by an emoji take 4 units; the cut leaves
    // half the emoji, which is dropped here, so 2 units remain.
    if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
    return Utf16ToUtf8(wide);
}

// Text files get the full name and binary files a single byte with the enum's ordinal, so
// reordering the enum would change the meaning of existing binary files.
void WriteDirection(WaveDirection d)
{
    if (TSText) {
        TSWrite("Direction_Offshore", WaveDirectionName(d));
        return;
    }
    const uint8_t ordinal = static_cast<uint8_t>(d);
    WriteRawBlock(&ordinal, 1);
}

// Text is recognised by its first letter alone, in either case, while a binary ordinal must match
// an enumerator exactly. An empty text is refused first, because the switch looks at its first
// character.
WaveDirection ReadDirection()
{
    const std::string nm = "Direction_Offshore";
    if (TSText) {
        std::string text;
        TSRead(nm, text);
        if (text.empty()) ThrowItemError(nm, "the direction is empty");
        switch (std::toupper(static_cast<unsigned char>(text[0]))) {
        case 'E': return WaveDirection::Easterly;
        case 'N': return WaveDirection::Northerly;
        case 'S': return WaveDirection::Southerly;
        // Covers "Westerly" and also any text whose first letter is none of E, N or S.
        default: return WaveDirection::Westerly;
        }
    }
    uint8_t ordinal = 0;
    ReadRawBlock(nm, &ordinal, 1);
    // The byte is checked before the cast so that no value without an enumerator gets into the
    // subsite. The test relies on Northerly being the last enumerator.
    if (ordinal > static_cast<uint8_t>(WaveDirection::Northerly))
        ThrowItemError(nm, std::to_string(ordinal) + " is not a valid direction (0 to 3)");
    return static_cast<WaveDirection>(ordinal);
}

}  // namespace

// These names also go into text files, and ReadDirection tells them apart by their initial, so a
// reworded name must keep its first letter.
std::string WaveDirectionName(WaveDirection d)
{
    switch (d) {
    case WaveDirection::Easterly: return "Easterly";
    case WaveDirection::Westerly: return "Westerly";
    case WaveDirection::Southerly: return "Southerly";
    case WaveDirection::Northerly: return "Northerly";
    }
    return "Easterly";
}

// Files hold the number of the lagoon type and not this caption, so the wording here does not
// affect stored sites.
std::string LagoonTypeCaption(TLagoonType t)
{
    switch (t) {
    case TLagoonType::LtNone: return "None";
    case TLagoonType::LtOpenTidal: return " Open Tidal";
    case TLagoonType::LtPredOpen: return "Pred. Open";
    case TLagoonType::LtPredClosed: return "Pred. Closed";
    case TLagoonType::LtDrainage: return "Drainage Creek";
    }
    return "None";
}

// The corners may be given in any order and the edges count as inside. With X1 = 10 and X2 = 4,
// columns 4 to 10 are in; a rectangle whose corners coincide still contains one cell.
bool TRectangle::Contains(int32_t X, int32_t Y) const
{
    return std::min(X1, X2) <= X && X <= std::max(X1, X2) && std::min(Y1, Y2) <= Y && Y <= std::max(Y1, Y2);
}

// ---------------------------------------------------------------------------
// TSubSite

TSubSite::TSubSite() : SavePoly(std::make_shared<TPolygon>()) {}

// Copies the parameters but not the area: the new subsite keeps its own empty SavePoly, and
// ScalePoly, MHHW and MLLW stay as constructed. The copy is made field by field, so a parameter
// added to the class must be added here too, or new subsites will start with its default.
TSubSite TSubSite::CreateWith(const TSubSite& TSS)
{
    TSubSite s;
    s.Description = TSS.Description;
    s.NWI_Photo_Date = TSS.NWI_Photo_Date;
    s.DEM_date = TSS.DEM_date;
    s.Direction_OffShore = TSS.Direction_OffShore;
    s.Historic_trend = TSS.Historic_trend;
    s.Historic_Eustatic_trend = TSS.Historic_Eustatic_trend;
    s.NAVD88MTL_correction = TSS.NAVD88MTL_correction;
    s.GTideRange = TSS.GTideRange;
    s.SaltElev = TSS.SaltElev;
    s.InundElev = TSS.InundElev;
    s.MarshErosion = TSS.MarshErosion;
    s.MarshErodeFetch = TSS.MarshErodeFetch;
    s.SwampErosion = TSS.SwampErosion;
    s.TFlatErosion = TSS.TFlatErosion;
    s.FixedRegFloodAccr = TSS.FixedRegFloodAccr;
    s.FixedIrregFloodAccr = TSS.FixedIrregFloodAccr;
    s.FixedTideFreshAccr = TSS.FixedTideFreshAccr;
    s.InlandFreshAccr = TSS.InlandFreshAccr;
    s.MangroveAccr = TSS.MangroveAccr;
    s.TSwampAccr = TSS.TSwampAccr;
    s.SwampAccr = TSS.SwampAccr;
    s.IFM2RFM_Collapse = TSS.IFM2RFM_Collapse;
    s.RFM2TF_Collapse = TSS.RFM2TF_Collapse;
    s.Fixed_TF_Beach_Sed = TSS.Fixed_TF_Beach_Sed;
    s.Use_Preprocessor = TSS.Use_Preprocessor;
    s.USE_Wave_Erosion = TSS.USE_Wave_Erosion;
    s.WE_Alpha = TSS.WE_Alpha;
    s.WE_Has_Bathymetry = TSS.WE_Has_Bathymetry;
    s.WE_Avg_Shallow_Depth = TSS.WE_Avg_Shallow_Depth;
    s.LagoonType = TSS.LagoonType;
    s.ZBeachCrest = TSS.ZBeachCrest;
    s.LBeta = TSS.LBeta;
    s.UseAccrModel = TSS.UseAccrModel;
    s.MaxAccr = TSS.MaxAccr;
    s.MinAccr = TSS.MinAccr;
    s.AccrA = TSS.AccrA;
    s.AccrB = TSS.AccrB;
    s.AccrC = TSS.AccrC;
    s.AccrD = TSS.AccrD;
    // The rescaled coefficients are carried over although Store does not write them, so a copy
    // made in memory holds more than one read back from a file.
    s.AccRescaled = TSS.AccRescaled;
    s.RAccrA = TSS.RAccrA;
    s.RAccrB = TSS.RAccrB;
    s.RAccrC = TSS.RAccrC;
    s.RAccrD = TSS.RAccrD;
    s.AccrNotes = TSS.AccrNotes;
    return s;
}

// The polygon comes first in the stream, which is why it is read in the initialiser list, before
// the body takes any item. The reads below must stay in the order of the writes in Store, since
// binary items are told apart by position alone.
TSubSite::TSubSite(double ReadVersionNum, TStream* TS) : SavePoly(std::make_shared<TPolygon>(ReadVersionNum, TS))
{
    TSRead("Description", Description);
    // Files may rely on this: an overlong description is dropped, not kept.
    if (Utf16Length(Description) > MaxDescriptionLength) Description.clear();
    TSRead("NWI_Photo_Date", NWI_Photo_Date);
    TSRead("DEM_date", DEM_date);
    Direction_OffShore = ReadDirection();
    TSRead("Historic_trend", Historic_trend);
    TSRead("Historic_Eustatic_trend", Historic_Eustatic_trend);
    TSRead("NAVD88MTL_correction", NAVD88MTL_correction);
    TSRead("GTideRange", GTideRange);
    TSRead("SaltElev", SaltElev);
    TSRead("30D Inundation", InundElev[0]);
    TSRead("60D Inundation", InundElev[1]);
    TSRead("90D Inundation", InundElev[2]);
    TSRead("Storm Inundation 1", InundElev[3]);
    TSRead("Storm Inundation 2", InundElev[4]);
    TSRead("MarshErosion", MarshErosion);
    // The comparison is strict: a file of exactly the threshold version does not hold the item and
    // gets the default. Trying to read it there would take the bytes of SwampErosion instead.
    if (ReadVersionNum > MarshErodeFetchSince)
        TSRead("MarshErodeFetch", MarshErodeFetch);
    else
        MarshErodeFetch = MarshErodeFetchDefault;
    TSRead("SwampErosion", SwampErosion);
    TSRead("TFlatErosion", TFlatErosion);
    TSRead("FixedRegFloodAccr", FixedRegFloodAccr);
    TSRead("FixedIrregFloodAccr", FixedIrregFloodAccr);
    TSRead("FixedTideFreshAccr", FixedTideFreshAccr);
    TSRead("InlandFreshAccr", InlandFreshAccr);
    TSRead("MangroveAccr", MangroveAccr);
    TSRead("TSwampAccr", TSwampAccr);
    TSRead("SwampAccr", SwampAccr);
    TSRead("IFM2RFM_Collapse", IFM2RFM_Collapse);
    TSRead("RFM2TF_Collapse", RFM2TF_Collapse);
    TSRead("Fixed_TF_Beach_Sed", Fixed_TF_Beach_Sed);
    TSRead("Use_Preprocessor", Use_Preprocessor);
    TSRead("USE_Wave_Erosion", USE_Wave_Erosion);
    TSRead("WE_Alpha", WE_Alpha);
    TSRead("WE_Has_Bathymetry", WE_Has_Bathymetry);
    TSRead("WE_Avg_Shallow_Depth", WE_Avg_Shallow_Depth);
    if (ReadVersionNum > LagoonItemsSince) {
        // The number is range-checked before the cast, so the lagoon type is always one of the
        // enumerators from LtNone to LtDrainage.
        LagoonType = static_cast<TLagoonType>(
            ReadItemInRange("LagoonType", static_cast<int32_t>(TLagoonType::LtNone),
                            static_cast<int32_t>(TLagoonType::LtDrainage)));
        TSRead("ZBeachCrest", ZBeachCrest);
        TSRead("LBeta", LBeta);
    } else {
        LagoonType = TLagoonType::LtNone;
        ZBeachCrest = 0;
        LBeta = 0;
    }
    // The item names hold a literal "[i]" and are the same on every turn, so only the order of the
    // items tells which accretion model they belong to.
    for (size_t i = 0; i < NumAccrModels; ++i) {
        TSRead("UseAccrModel[i]", UseAccrModel[i]);
        TSRead("MaxAccr[i]", MaxAccr[i]);
        TSRead("MinAccr[i]", MinAccr[i]);
        TSRead("AccrA[i]", AccrA[i]);
        TSRead("AccrB[i]", AccrB[i]);
        TSRead("AccrC[i]", AccrC[i]);
        TSRead("AccrD[i]", AccrD[i]);
        TSRead("AccrNotes[i]", AccrNotes[i]);
    }
}

// The new subsite is read completely before it is assigned, so a failed read leaves this one
// unchanged. On success everything is replaced, and fields that are not in the file, such as
// ScalePoly and MHHW, return to their constructed values.
void TSubSite::Load(double ReadVersionNum, TStream* TS) { *this = TSubSite(ReadVersionNum, TS); }

// Writes the items in the order in which the reading constructor takes them. The version-dependent
// items are written unconditionally, so the version recorded with the stream must lie above both
// thresholds, or the reader will skip them and lose its place.
void TSubSite::Store(TStream* TS) const
{
    // The reader expects a polygon for every subsite, so a missing one is written as an empty
    // polygon rather than left out.
    if (SavePoly)
        SavePoly->Store(TS);
    else
        TPolygon().Store(TS);
    // Cutting the text to the limit keeps its beginning; written in full, an overlong description
    // would be discarded whole when read back.
    TSWrite("Description", FirstUtf16Units(Description, MaxDescriptionLength));
    TSWrite("NWI_Photo_Date", NWI_Photo_Date);
    TSWrite("DEM_date", DEM_date);
    WriteDirection(Direction_OffShore);
    TSWrite("Historic_trend", Historic_trend);
    TSWrite("Historic_Eustatic_trend", Historic_Eustatic_trend);
    TSWrite("NAVD88MTL_correction", NAVD88MTL_correction);
    TSWrite("GTideRange", GTideRange);
    TSWrite("SaltElev", SaltElev);
    TSWrite("30D Inundation", InundElev[0]);
    TSWrite("60D Inundation", InundElev[1]);
    TSWrite("90D Inundation", InundElev[2]);
    TSWrite("Storm Inundation 1", InundElev[3]);
    TSWrite("Storm Inundation 2", InundElev[4]);
    TSWrite("MarshErosion", MarshErosion);
    TSWrite("MarshErodeFetch", MarshErodeFetch);
    TSWrite("SwampErosion", SwampErosion);
    TSWrite("TFlatErosion", TFlatErosion);
    TSWrite("FixedRegFloodAccr", FixedRegFloodAccr);
    TSWrite("FixedIrregFloodAccr", FixedIrregFloodAccr);
    TSWrite("FixedTideFreshAccr", FixedTideFreshAccr);
    TSWrite("InlandFreshAccr", InlandFreshAccr);
    TSWrite("MangroveAccr", MangroveAccr);
    TSWrite("TSwampAccr", TSwampAccr);
    TSWrite("SwampAccr", SwampAccr);
    TSWrite("IFM2RFM_Collapse", IFM2RFM_Collapse);
    TSWrite("RFM2TF_Collapse", RFM2TF_Collapse);
    TSWrite("Fixed_TF_Beach_Sed", Fixed_TF_Beach_Sed);
    TSWrite("Use_Preprocessor", Use_Preprocessor);
    TSWrite("USE_Wave_Erosion", USE_Wave_Erosion);
    TSWrite("WE_Alpha", WE_Alpha);
    TSWrite("WE_Has_Bathymetry", WE_Has_Bathymetry);
    TSWrite("WE_Avg_Shallow_Depth", WE_Avg_Shallow_Depth);
    TSWrite("LagoonType", static_cast<int32_t>(LagoonType));
    TSWrite("ZBeachCrest", ZBeachCrest);
    TSWrite("LBeta", LBeta);
    for (size_t i = 0; i < NumAccrModels; ++i) {
        TSWrite("UseAccrModel[i]", UseAccrModel[i]);
        TSWrite("MaxAccr[i]", MaxAccr[i]);
        TSWrite("MinAccr[i]", MinAccr[i]);
        TSWrite("AccrA[i]", AccrA[i]);
        TSWrite("AccrB[i]", AccrB[i]);
        TSWrite("AccrC[i]", AccrC[i]);
        TSWrite("AccrD[i]", AccrD[i]);
        TSWrite("AccrNotes[i]", AccrNotes[i]);
    }
}

// ---------------------------------------------------------------------------
// TSite: file form

TSite::TSite(double ReadVersionNum, TStream* TS) { ReadStored(ReadVersionNum, TS); }

// Fills the object item by item, so an exception leaves it partly filled. That is harmless in the
// constructor, where the object never comes into being; Load reads into a temporary for this
// reason.
void TSite::ReadStored(double ReadVersionNum, TStream* TS)
{
    TSRead("Rows", ReadRows);
    TSRead("Cols", ReadCols);
    TSRead("LLXCorner", LLXCorner);
    TSRead("LLYCorner", LLYCorner);
    TSRead("Scale", ReadScale);
    // 0 is a site whose rasters are not set up yet; below that, or a cell
    // size that is no number, no grid can be derived.
    if (ReadRows < 0) ThrowItemError("Rows", std::to_string(ReadRows) + " is below 0");
    if (ReadCols < 0) ThrowItemError("Cols", std::to_string(ReadCols) + " is below 0");
    // The negated comparison also catches NaN, which fails every comparison; positive infinity
    // passes it and is caught by the second test.
    if (!(ReadScale >= 0) || !std::isfinite(ReadScale)) ThrowItemError("Scale", "the cell size is not a size");

    const int32_t nSub = ReadItemCount("NSubSites", SubSiteMinBinaryBytes);
    // Numbers run from 1 to the count, so this limit lets the highest one fit the 16-bit index of
    // a cell.
    if (nSub > MaxSubSites)
        ThrowItemError("NSubSites", "more than " + std::to_string(MaxSubSites) + " subsites");
    SubSites_.clear();
    SubSites_.reserve(ReserveFor(nSub));
    for (int32_t i = 0; i < nSub; ++i)
        SubSites_.push_back(std::make_unique<TSubSite>(LoadSubSite(ReadVersionNum, TS)));

    const int32_t nOut = ReadItemCount("NOutputSites", OutputSiteMinBinaryBytes);
    OutputSites_.clear();
    OutputSites_.reserve(ReserveFor(nOut));
    for (int32_t i = 0; i < nOut; ++i) {
        TOutputSite2 o;
        TSRead("UsePolygon", o.UsePolygon);
        // The polygon is in the stream only when the flag is set, whereas the four corners that
        // follow are present for both kinds of output site.
        if (o.UsePolygon) o.SavePoly = std::make_shared<TPolygon>(ReadVersionNum, TS);
        TSRead("X1", o.SaveRec.X1);
        TSRead("Y1", o.SaveRec.Y1);
        TSRead("X2", o.SaveRec.X2);
        TSRead("Y2", o.SaveRec.Y2);
        TSRead("Description", o.Description);
        OutputSites_.push_back(std::move(o));
    }

    GlobalSite = LoadSubSite(ReadVersionNum, TS);
}

void TSite::Load(double ReadVersionNum, TStream* TS)
{
    TSite loaded;
    loaded.ReadStored(ReadVersionNum, TS);

    // Nothing below can fail: the site changes all at once or not at all.
    ReadRows = loaded.ReadRows;
    ReadCols = loaded.ReadCols;
    LLXCorner = loaded.LLXCorner;
    LLYCorner = loaded.LLYCorner;
    ReadScale = loaded.ReadScale;
    // Subsites present before and after are overwritten in place, so references to them stay
    // valid. With 3 held and 5 loaded, the first three objects are reused and two are moved in;
    // with 5 held and 3 loaded, the last two are destroyed and references to them dangle.
    const size_t keep = std::min(SubSites_.size(), loaded.SubSites_.size());
    for (size_t i = 0; i < keep; ++i) *SubSites_[i] = std::move(*loaded.SubSites_[i]);
    SubSites_.resize(keep);
    for (size_t i = keep; i < loaded.SubSites_.size(); ++i) SubSites_.push_back(std::move(loaded.SubSites_[i]));
    OutputSites_ = std::move(loaded.OutputSites_);
    GlobalSite = std::move(loaded.GlobalSite);
}

// Mirrors ReadStored item for item; a change in the order or conditions of one must be made in the
// other.
void TSite::Store(TStream* TS) const
{
    TSWrite("Rows", ReadRows);
    TSWrite("Cols", ReadCols);
    TSWrite("LLXCorner", LLXCorner);
    TSWrite("LLYCorner", LLYCorner);
    TSWrite("Scale", ReadScale);
    TSWrite("NSubSites", NSubSites());
    for (const auto& s : SubSites_) StoreSubSite(TS, *s);
    TSWrite("NOutputSites", NOutputSites());
    for (const TOutputSite2& o : OutputSites_) {
        TSWrite("UsePolygon", o.UsePolygon);
        if (o.UsePolygon) {
            // With the flag set the reader always takes a polygon, so an absent one is written as
            // empty to keep the following items in place.
            if (o.SavePoly)
                o.SavePoly->Store(TS);
            else
                TPolygon().Store(TS);
        }
        TSWrite("X1", o.SaveRec.X1);
        TSWrite("Y1", o.SaveRec.Y1);
        TSWrite("X2", o.SaveRec.X2);
        TSWrite("Y2", o.SaveRec.Y2);
        TSWrite("Description", o.Description);
    }
    StoreSubSite(TS, GlobalSite);
}

// ---------------------------------------------------------------------------
// TSite: lists

TSubSite& TSite::SubSite(int32_t Index)
{
    // Index counts from 0, unlike the subsite numbers of GetSubSiteNum, which are one higher.
    if (Index < 0 || Index >= NSubSites())
        throw RangeError("Subsite index " + std::to_string(Index) + " out of range 0.." +
                         std::to_string(NSubSites() - 1));
    // Each subsite is a separate heap object, so this reference survives additions to the list and
    // ends only when the subsite itself is removed.
    return *SubSites_[static_cast<size_t>(Index)];
}

// Shares the range check of the other overload; casting const away is harmless because that
// overload changes nothing.
const TSubSite& TSite::SubSite(int32_t Index) const { return const_cast<TSite*>(this)->SubSite(Index); }

TOutputSite2& TSite::OutputSite(int32_t Index)
{
    if (Index < 0 || Index >= NOutputSites())
        throw RangeError("Output site index " + std::to_string(Index) + " out of range 0.." +
                         std::to_string(NOutputSites() - 1));
    // Output sites lie directly in the vector, so adding or deleting one can invalidate this
    // reference, unlike one to a subsite.
    return OutputSites_[static_cast<size_t>(Index)];
}

const TOutputSite2& TSite::OutputSite(int32_t Index) const { return const_cast<TSite*>(this)->OutputSite(Index); }

TSubSite& TSite::AddSubSite()
{
    if (NSubSites() >= MaxSubSites)
        throw QuelmError("A site holds at most " + std::to_string(MaxSubSites) + " subsites");
    // A new subsite starts with the global parameters but without an area, so it covers no cell
    // until it is given a polygon.
    auto s = std::make_unique<TSubSite>(TSubSite::CreateWith(GlobalSite));
    // The number is the subsite's place in the list at this moment; deleting an earlier subsite
    // does not rename it.
    s->Description = "SubSite " + std::to_string(NSubSites() + 1);
    SubSites_.push_back(std::move(s));
    return *SubSites_.back();
}

TOutputSite2& TSite::AddOutputSite()
{
    TOutputSite2 o;
    o.Description = "OutputSite " + std::to_string(NOutputSites() + 1);
    OutputSites_.push_back(std::move(o));
    return OutputSites_.back();
}

// Later subsites move down by one, so their numbers change: after index 0 is deleted, number 3
// becomes number 2. Numbers already cached in cells are not adjusted here.
void TSite::DelSubSite(int32_t Index)
{
    SubSite(Index);  // range check
    SubSites_.erase(SubSites_.begin() + Index);
}

void TSite::DelOutputSite(int32_t Index)
{
    OutputSite(Index);  // range check
    OutputSites_.erase(OutputSites_.begin() + Index);
}

// ---------------------------------------------------------------------------
// TSite: lookups (called from worker threads; they only read the site)

int32_t TSite::GetSubSiteNum(int32_t X, int32_t Y) const
{
    // The search runs from the last subsite to the first, so where polygons overlap the one added
    // later wins. Subsites without a ScalePoly are passed over. InPoly takes the row before the
    // column, hence Y ahead of X.
    for (int32_t n = NSubSites(); n >= 1; --n) {
        const TPolygon* poly = SubSites_[static_cast<size_t>(n - 1)]->ScalePoly.get();
        if (poly && poly->InPoly(Y, X)) return n;
    }
    return 0;
}

// Stores the number in the cell even if it was cached already. The site is not changed, but PC is,
// so two threads must not pass the same cell at the same time.
int32_t TSite::GetSubSiteNum(int32_t X, int32_t Y, CompressedCell& PC) const
{
    const int32_t n = CachedSubSiteNum(X, Y, PC);
    PC.SubsiteIndex = static_cast<int16_t>(n);  // NSubSites never exceeds INT16_MAX
    return n;
}

int32_t TSite::CachedSubSiteNum(int32_t X, int32_t Y, const CompressedCell& PC) const
{
    const int32_t cached = PC.SubsiteIndex;
    // Any number from 0 to the subsite count is believed without looking at the polygons; 0 is a
    // real answer, the global set. With 3 subsites a cached 2 is returned at once, while -1 or 7
    // leads to a search. After subsites or their polygons change, cells need an index outside this
    // range to be looked up afresh.
    if (cached >= 0 && cached <= NSubSites()) return cached;
    return GetSubSiteNum(X, Y);
}

TSubSite& TSite::GetSubSite(int32_t X, int32_t Y)
{
    const int32_t n = GetSubSiteNum(X, Y);
    // Number n lies at index n - 1, and 0 selects the global set, so every cell gets a parameter
    // set.
    return n == 0 ? GlobalSite : *SubSites_[static_cast<size_t>(n - 1)];
}

TSubSite& TSite::GetSubSite(int32_t X, int32_t Y, CompressedCell& PC)
{
    const int32_t n = GetSubSiteNum(X, Y, PC);
    return n == 0 ? GlobalSite : *SubSites_[static_cast<size_t>(n - 1)];
}

const TSubSite& TSite::GetSubSite(int32_t X, int32_t Y) const { return const_cast<TSite*>(this)->GetSubSite(X, Y); }

// Const covers only the site; the cell's cached index is still updated.
const TSubSite& TSite::GetSubSite(int32_t X, int32_t Y, CompressedCell& PC) const
{
    return const_cast<TSite*>(this)->GetSubSite(X, Y, PC);
}

bool TSite::InOutSite(int32_t X, int32_t Y, int32_t SiteNum) const
{
    // SiteNum counts from 1, so 0 or a number above the count raises the RangeError of OutputSite.
    const TOutputSite2& o = OutputSite(SiteNum - 1);
    // The test uses the Scale shapes, not the Save shapes that are read from the file. A polygon
    // site without a ScalePoly contains no cell, and its rectangle is not tried instead.
    if (o.UsePolygon) return o.ScalePoly && o.ScalePoly->InPoly(Y, X);
    return o.ScaleRec.Contains(X, Y);
}

// The latest photo date of the global set and all subsites: with 1999 globally and subsites of
// 2004 and 2001 the result is 2004. Without subsites it is the global date.
int32_t TSite::T0() const
{
    int32_t t0 = GlobalSite.NWI_Photo_Date;
    for (const auto& s : SubSites_) t0 = std::max(t0, s->NWI_Photo_Date);
    return t0;
}

void TSite::InitElevVars()
{
    auto init = [](TSubSite& s) {
        s.MHHW = s.GTideRange / 2;
        s.MLLW = -s.GTideRange / 2;
    };
    init(GlobalSite);
    for (auto& s : SubSites_) init(*s);
}

}  // namespace quelm
