/*
 * Saves and loads the list of land categories in a text or a binary form, and checks that the
 * category numbers in it point into the list. TCategories::Load reads the count, the categories
 * and then the five special indices, and replaces the old list only once all of them have been
 * read. Store writes the same items in the same order, so the two must be changed together. TSText
 * selects the form, and the caller's ElevStatsState tells how many elevation statistics records
 * each category has in the binary one. RunProblems repeats the index checks on the list as it
 * stands in memory.
 */
#include "core/categories.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/errors.h"
#include "core/inund_rules.h"
#include "core/item_checks.h"
#include "core/item_stream.h"
#include "core/shared_routines.h"

namespace quelm {
namespace {

// ---------------------------------------------------------------------------
// Little-endian encoders of the raw blocks. The blocks are file formats, so
// every field is put byte by byte rather than copied from memory.

void PutU8(uint8_t*& p, uint8_t v) { *p++ = v; }

// Lowest byte first on every machine: 0x01020304 becomes 04 03 02 01. The cursor is a reference,
// so each call leaves it just behind the bytes written; the caller sizes the buffer for the whole
// block.
void PutU32(uint8_t*& p, uint32_t v)
{
    for (int k = 0; k < 4; ++k) *p++ = static_cast<uint8_t>(v >> (8 * k));
}

void PutU64(uint8_t*& p, uint64_t v)
{
    for (int k = 0; k < 8; ++k) *p++ = static_cast<uint8_t>(v >> (8 * k));
}

void PutI32(uint8_t*& p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
void PutI64(uint8_t*& p, int64_t v) { PutU64(p, static_cast<uint64_t>(v)); }

// Writes the bit pattern as an integer, so the value comes back without rounding and PutU64
// settles the byte order.
void PutF64(uint8_t*& p, double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    PutU64(p, bits);
}

uint8_t GetU8(const uint8_t*& p) { return *p++; }

uint32_t GetU32(const uint8_t*& p)
{
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(*p++) << (8 * k);
    return v;
}

uint64_t GetU64(const uint8_t*& p)
{
    uint64_t v = 0;
    // The byte is widened before the shift, because as an int it could not be shifted by up to 56
    // bits.
    for (int k = 0; k < 8; ++k) v |= static_cast<uint64_t>(*p++) << (8 * k);
    return v;
}

int32_t GetI32(const uint8_t*& p) { return static_cast<int32_t>(GetU32(p)); }
int64_t GetI64(const uint8_t*& p) { return static_cast<int64_t>(GetU64(p)); }

double GetF64(const uint8_t*& p)
{
    const uint64_t bits = GetU64(p);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// ---------------------------------------------------------------------------
// Checks of what a file holds. The messages name the item (and, through
// ThrowItemError, the line in text form) and the category it belongs to.

std::string CategoryLabel(int32_t index, const std::string& name)
{
    // RunProblems overwrites the first letter with a capital L, so the text must go on starting
    // with "land".
    std::string s = "land category " + std::to_string(index);
    if (!name.empty()) s += " \"" + name + "\"";
    return s;
}

// The five indices of the list itself belong to no category and pass an empty owner, which adds
// nothing to the message.
std::string Owner(const std::string& owner) { return owner.empty() ? std::string() : ", in " + owner; }

std::string IndexRangeText(int32_t nCats)
{
    if (nCats <= 0) return "not a category of this list (it holds none; -99 for none)";
    return "not a category of this list (0 to " + std::to_string(nCats - 1) + ", or -99 for none)";
}

// Lets through NoCategory and 0 to nCats - 1: with 5 categories, 4 passes and 5 raises an error.
// nCats is the count the file announced, so a category may point to one that is still to be read.
int32_t ReadCategoryIndex(const std::string& nm, int32_t nCats, const std::string& owner)
{
    int32_t v = 0;
    TSRead(nm, v);
    if (v != NoCategory && (v < 0 || v >= nCats))
        ThrowItemError(nm, std::to_string(v) + " is " + IndexRangeText(nCats) + Owner(owner));
    return v;
}

// Reads an enum stored as its ordinal. The range test comes before the cast, so no value beyond
// last is ever turned into an Enum; last has to be raised when the enum gains a value at its end.
template <typename Enum>
Enum ReadOrdinal(const std::string& nm, int32_t last, const std::string& what, const std::string& owner)
{
    int32_t v = 0;
    TSRead(nm, v);
    if (v < 0 || v > last)
        ThrowItemError(nm, std::to_string(v) + " is not " + what + " (0 to " + std::to_string(last) + ")" +
                               Owner(owner));
    return static_cast<Enum>(v);
}

// In the binary form a count must fit in what is left of the stream before
// anything is sized by it.
void CheckCountFits(const std::string& nm, int64_t count, int64_t bytesEach, const std::string& owner)
{
    if (count < 0) ThrowItemError(nm, "the count " + std::to_string(count) + " is negative" + Owner(owner));
    // In text form only the sign is tested, since items there have no fixed size in bytes.
    if (TSText || !GlobalTS) return;
    const int64_t left = GlobalTS->GetSize() - GlobalTS->Position();
    // Dividing avoids the overflow that count * bytesEach could reach. With 10 bytes left and 4
    // for each item, 10 / 4 = 2, so a count of 2 passes and 3 is refused.
    if (count > left / bytesEach)
        ThrowItemError(nm, "the count " + std::to_string(count) + " is more than the file holds" + Owner(owner));
}

// Relies on Meters being the last unit. The code is unsigned, so there is no lower end to test.
bool IsUnitOrdinal(uint8_t v) { return v <= static_cast<uint8_t>(ElevUnit::Meters); }

}  // namespace

// ---------------------------------------------------------------------------
// Raw blocks

std::array<uint8_t, ClassElevBytes> EncodeClassElev(const ClassElev& e)
{
    // Each unit byte stands before its elevation with no padding between: 1 + 8 + 1 + 8 = 18
    // bytes.
    std::array<uint8_t, ClassElevBytes> out{};
    uint8_t* p = out.data();
    PutU8(p, static_cast<uint8_t>(e.MinUnit));
    PutF64(p, e.MinElev);
    PutU8(p, static_cast<uint8_t>(e.MaxUnit));
    PutF64(p, e.MaxElev);
    return out;
}

// Reads the fields in the order EncodeClassElev writes them. The unit codes stay plain bytes until
// both are checked, so a damaged block raises an error that names the owner before any ElevUnit is
// made from it.
ClassElev DecodeClassElev(const uint8_t* bytes, const std::string& owner)
{
    const uint8_t* p = bytes;
    ClassElev e;
    const uint8_t minUnit = GetU8(p);
    e.MinElev = GetF64(p);
    const uint8_t maxUnit = GetU8(p);
    e.MaxElev = GetF64(p);
    for (const uint8_t u : {minUnit, maxUnit})
        if (!IsUnitOrdinal(u))
            ThrowItemError("ElevDat", "the unit code " + std::to_string(u) +
                                          " is not 0 (HalfTide), 1 (SaltBound) or 2 (Meters)" + Owner(owner));
    e.MinUnit = static_cast<ElevUnit>(minUnit);
    e.MaxUnit = static_cast<ElevUnit>(maxUnit);
    return e;
}

std::string ElevUnitText(ElevUnit u)
{
    switch (u) {
        case ElevUnit::HalfTide: return "HalfTide";
        case ElevUnit::SaltBound: return "SaltBound";
        // Leaves the switch for the last return, so every path returns a text, even for a value
        // outside the enum.
        case ElevUnit::Meters: break;
    }
    return "Meters";
}

// Looks for the unit name anywhere in the text, so blanks around it do no harm. Any other text, an
// empty one included, gives Meters without an error, whereas an unknown code in the binary form
// raises one.
ElevUnit ElevUnitFromText(const std::string& text)
{
    const std::string s = LowerCase(text);
    if (s.find("halftide") != std::string::npos) return ElevUnit::HalfTide;
    if (s.find("saltbound") != std::string::npos) return ElevUnit::SaltBound;
    return ElevUnit::Meters;
}

// Fills exactly ElevStatsBytes bytes at out: N, 9 doubles (72 bytes) for each StatRecord, the two
// single doubles, the histograms, and zeros up to the end. This order is the file layout, so
// moving a field would make stored files unreadable.
void EncodeElevStats(const TElevStats& s, uint8_t* out)
{
    uint8_t* p = out;
    PutI64(p, s.N);
    for (const StatRecord& r : s.Stats)
        for (double v : {r.Min, r.Max, r.Sum, r.SumX2, r.Sum_e2, r.Mean, r.Stdev, r.p05, r.p95}) PutF64(p, v);
    PutF64(p, s.pLowerMin);
    PutF64(p, s.pHigherMax);
    for (const auto& h : s.Histogram)
        for (int32_t v : h) PutI32(p, v);
    // Where the working arrays sit in memory: zero in every stored record.
    std::memset(p, 0, static_cast<size_t>(out + ElevStatsBytes - p));
}

// Mirrors EncodeElevStats field by field and ignores the zero tail. The caller reads whole records
// of ElevStatsBytes, so the next one still starts in the right place.
TElevStats DecodeElevStats(const uint8_t* in)
{
    const uint8_t* p = in;
    TElevStats s;
    s.N = GetI64(p);
    for (StatRecord& r : s.Stats)
        for (double* v : {&r.Min, &r.Max, &r.Sum, &r.SumX2, &r.Sum_e2, &r.Mean, &r.Stdev, &r.p05, &r.p95})
            *v = GetF64(p);
    s.pLowerMin = GetF64(p);
    s.pHigherMax = GetF64(p);
    for (auto& h : s.Histogram)
        for (int32_t& v : h) v = GetI32(p);
    return s;  // the working arrays start empty
}

// The layout runs statistic by statistic, all of Min and then all of Max, not record by record as
// in EncodeElevStats.
void EncodeSalStats(const TSalStats& s, uint8_t* out)
{
    uint8_t* p = out;
    for (int32_t v : s.N) PutI32(p, v);
    for (const auto* a : {&s.Min, &s.Max, &s.Sum, &s.Sum_e2, &s.Mean, &s.Stdev, &s.p05, &s.p95})
        for (double v : *a) PutF64(p, v);
    for (const auto& h : s.Histogram)
        for (int32_t v : h) PutI32(p, v);
}

// The members must be listed in the order EncodeSalStats uses, since nothing in the bytes tells
// one array from another.
TSalStats DecodeSalStats(const uint8_t* in)
{
    const uint8_t* p = in;
    TSalStats s;
    for (int32_t& v : s.N) v = GetI32(p);
    for (auto* a : {&s.Min, &s.Max, &s.Sum, &s.Sum_e2, &s.Mean, &s.Stdev, &s.p05, &s.p95})
        for (double& v : *a) v = GetF64(p);
    for (auto& h : s.Histogram)
        for (int32_t& v : h) v = GetI32(p);
    return s;
}

// ---------------------------------------------------------------------------
// TCategory

TCategory::TCategory() = default;
TCategory::~TCategory() = default;
TCategory::TCategory(TCategory&&) noexcept = default;
TCategory& TCategory::operator=(TCategory&&) noexcept = default;

// TS is handed on only to the salinity rules; the other items go through TSWrite and
// WriteRawBlock, which take no stream argument.
void TCategory::Store(TStream* TS, const ElevStatsState& stats) const
{
    TSWrite("GISNumber", static_cast<int32_t>(GISNumber));
    TSWrite("TextName", TextName);
    TSWrite("IsOpenWater", IsOpenWater);
    TSWrite("IsTidal", IsTidal);
    TSWrite("IsNonTidalWetland", IsNonTidalWetland);
    TSWrite("IsDryland", IsDryland);
    TSWrite("IsDeveloped", IsDeveloped);
    // Stored as a signed number: 0xFFFFFFFF goes out as -1, and the cast in Load turns -1 back
    // into the same bits.
    TSWrite("Color", static_cast<int32_t>(Color));
    TSWrite("AggCat", static_cast<int32_t>(AggCat));
    TSWrite("UseIFMCollapse", UseIFMCollapse);
    TSWrite("UseRFMCollapse", UseRFMCollapse);
    TSWrite("UseWaveErosion", UseWaveErosion);
    TSWrite("ErodeModel", static_cast<int32_t>(ErodeModel));
    TSWrite("AccrModel", static_cast<int32_t>(AccrModel));
    TSWrite("InundateTo", InundateTo);
    TSWrite("NInundRules", NInundRules());
    for (int32_t rule : InundRules) TSWrite("InundRules[i]", rule);
    TSWrite("ErodeTo", ErodeTo);

    // The text form puts each elevation before its unit, the binary block the unit first. Load has
    // the same split.
    if (TSText) {
        TSWrite("MinElev", ElevDat.MinElev);
        TSWrite("MinUnit", ElevUnitText(ElevDat.MinUnit));
        TSWrite("MaxElev", ElevDat.MaxElev);
        TSWrite("MaxUnit", ElevUnitText(ElevDat.MaxUnit));
    } else {
        const auto block = EncodeClassElev(ElevDat);
        WriteRawBlock(block.data(), ClassElevBytes);
        // The number of records is not written here. Load must be given the same NElevStats, or it
        // loses its place in the stream.
        if (stats.Init_ElevStats) {
            // Exactly NElevStats records, so that the file reads back whatever
            // this category holds; a missing record is written empty.
            std::vector<uint8_t> buf(ElevStatsBytes);
            const TElevStats empty;
            for (int32_t k = 0; k < stats.NElevStats; ++k) {
                const size_t at = static_cast<size_t>(k);
                EncodeElevStats(at < ElevationStats.size() ? ElevationStats[at] : empty, buf.data());
                WriteRawBlock(buf.data(), ElevStatsBytes);
            }
        }
    }

    TSWrite("SalRules", SalRules);
    if (SalRules) {
        // Load reads a set of rules whenever SalRules is true, so a default one is written when
        // the object is missing; otherwise the items after it would be read as rules.
        if (SalinityRules)
            SalinityRules->Store(TS);
        else
            TSalinityRules().Store(TS);
    }
    TSWrite("HasSalStats", HasSalStats);
    if (HasSalStats && !TSText) {
        std::vector<uint8_t> buf(SalStatsBytes);
        EncodeSalStats(SalinityStats, buf.data());
        WriteRawBlock(buf.data(), SalStatsBytes);
    }
    // These four are written without condition, but Load reads them only above version 6.975, so
    // the version saved with the file must be above that too.
    TSWrite("mab", mab);
    TSWrite("Rsc", Rsc);
    TSWrite("ECH4", ECH4);
    TSWrite("CSeqNotes", CSeqNotes);
}

// Fills a local category and moves it into place as the last step, so an item that fails leaves
// this category as it was, though the stream has moved on. index serves only the error messages,
// while nCats bounds the category numbers.
void TCategory::Load(double ReadVersionNum, TStream* TS, const ElevStatsState& stats, int32_t index,
                     int32_t nCats)
{
    TCategory c;
    int32_t v = 0;

    TSRead("GISNumber", v);
    // Tested at full width, because the cast to 16 bits would turn 40000 into -25536 without
    // notice.
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        ThrowItemError("GISNumber", std::to_string(v) + " is outside the raster codes -32768 to 32767" +
                                        Owner(CategoryLabel(index, "")));
    c.GISNumber = static_cast<int16_t>(v);
    TSRead("TextName", c.TextName);
    // Built only after the name has been read; an error in GISNumber can give just the category's
    // index.
    const std::string owner = CategoryLabel(index, c.TextName);

    TSRead("IsOpenWater", c.IsOpenWater);
    TSRead("IsTidal", c.IsTidal);
    TSRead("IsNonTidalWetland", c.IsNonTidalWetland);
    TSRead("IsDryland", c.IsDryland);
    TSRead("IsDeveloped", c.IsDeveloped);
    TSRead("Color", v);
    c.Color = static_cast<uint32_t>(v);
    c.AggCat = ReadOrdinal<AggCategories>("AggCat", 7, "an aggregation class", owner);
    TSRead("UseIFMCollapse", c.UseIFMCollapse);
    TSRead("UseRFMCollapse", c.UseRFMCollapse);
    TSRead("UseWaveErosion", c.UseWaveErosion);
    c.ErodeModel = ReadOrdinal<ErosionInputs>("ErodeModel", 4, "an erosion model", owner);
    c.AccrModel = ReadOrdinal<AccrModels>("AccrModel", 8, "an accretion model", owner);
    c.InundateTo = ReadCategoryIndex("InundateTo", nCats, owner);

    int32_t nRules = 0;
    TSRead("NInundRules", nRules);
    CheckCountFits("NInundRules", nRules, 4, owner);
    // In text form the count has passed only the sign test, so the vector grows as rules are
    // really read instead of being sized by the count.
    c.InundRules.reserve(ReserveFor(nRules));
    // Rule codes are kept as stored: a code that names no rule has no effect.
    for (int32_t k = 0; k < nRules; ++k) {
        TSRead("InundRules[i]", v);
        c.InundRules.push_back(v);
    }
    c.ErodeTo = ReadCategoryIndex("ErodeTo", nCats, owner);

    if (TSText) {
        std::string unit;
        TSRead("MinElev", c.ElevDat.MinElev);
        TSRead("MinUnit", unit);
        c.ElevDat.MinUnit = ElevUnitFromText(unit);
        TSRead("MaxElev", c.ElevDat.MaxElev);
        TSRead("MaxUnit", unit);
        c.ElevDat.MaxUnit = ElevUnitFromText(unit);
    } else {
        std::array<uint8_t, ClassElevBytes> block{};
        ReadRawBlock("ElevDat", block.data(), ClassElevBytes);
        c.ElevDat = DecodeClassElev(block.data(), owner);
    }

    // Stored statistics exist only in the binary form; after a text load the
    // list reports them as not computed, so nothing is sized here.
    if (stats.Init_ElevStats && !TSText) {
        // Stops a negative or oversized NElevStats before reserve tries to allocate for it.
        CheckCountFits("NElevStats", stats.NElevStats, ElevStatsBytes, owner);
        std::vector<uint8_t> buf(ElevStatsBytes);
        c.ElevationStats.reserve(static_cast<size_t>(stats.NElevStats));
        for (int32_t k = 0; k < stats.NElevStats; ++k) {
            ReadRawBlock("ElevationStats", buf.data(), ElevStatsBytes);
            c.ElevationStats.push_back(DecodeElevStats(buf.data()));
        }
    }

    TSRead("SalRules", c.SalRules);
    if (c.SalRules) {
        c.SalinityRules = std::make_unique<TSalinityRules>(ReadVersionNum, TS);
        // CheckCategories gets only the count and cannot name the category, so its error is raised
        // again with the item and the owner added.
        try {
            c.SalinityRules->CheckCategories(nCats);
        } catch (const QuelmError& e) {
            ThrowItemError("SalRules", e.what() + Owner(owner));
        }
    }
    TSRead("HasSalStats", c.HasSalStats);
    if (c.HasSalStats && !TSText) {
        std::vector<uint8_t> buf(SalStatsBytes);
        ReadRawBlock("SalinityStats", buf.data(), SalStatsBytes);
        c.SalinityStats = DecodeSalStats(buf.data());
    }

    // Older files have no carbon items; the list gives them the defaults.
    if (ReadVersionNum > 6.975) {
        TSRead("mab", c.mab);
        TSRead("Rsc", c.Rsc);
        TSRead("ECH4", c.ECH4);
        TSRead("CSeqNotes", c.CSeqNotes);
    }
    *this = std::move(c);
}

int32_t TCategory::InundCat(const TInundContext& PIC, const InundSurroundings& env) const
{
    return InundCategory(*this, PIC, env);
}

std::string TCategory::TextInundRule(int32_t NR) const
{
    // Rules are numbered from 1 here but stored from 0: NR = 1 reads InundRules[0]. With 3 rules,
    // 0 and 4 both raise RangeError.
    if (NR < 1 || NR > NInundRules())
        throw RangeError("Inundation rule " + std::to_string(NR) + " of category \"" + TextName +
                         "\" does not exist (it has " + std::to_string(NInundRules()) + " rules)");
    return InundRuleText(InundRules[static_cast<size_t>(NR - 1)]);
}

// ---------------------------------------------------------------------------
// TCategories

void TCategories::Store(TStream* TS, const ElevStatsState& stats) const
{
    TSWrite("NCats", NCats());
    for (const TCategory& c : Cats) c.Store(TS, stats);
    TSWrite("DevDryLand", DevDryLand);
    TSWrite("UndDryLand", UndDryLand);
    TSWrite("FloodDevDryLand", FloodDevDryLand);
    TSWrite("OpenOcean", OpenOcean);
    TSWrite("EstuarineWater", EstuarineWater);
}

// stats is used while the categories are read, so on entry it must already describe the file being
// loaded.
void TCategories::Load(double ReadVersionNum, TStream* TS, ElevStatsState& stats)
{
    int32_t n = 0;
    TSRead("NCats", n);
    // Both tests of the count come before the vector is sized by it, so a damaged number cannot
    // cause a huge allocation.
    if (n < 0) ThrowItemError("NCats", "the count " + std::to_string(n) + " is negative");
    if (n > MaxCategories)
        ThrowItemError("NCats", std::to_string(n) + " categories are more than a list can hold (" +
                                    std::to_string(MaxCategories) + ")");

    std::vector<TCategory> cats(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) cats[static_cast<size_t>(k)].Load(ReadVersionNum, TS, stats, k, n);

    // Held in locals until the fifth has been read, since an error in one of them must leave the
    // current list and its indices untouched.
    const int32_t devDryLand = ReadCategoryIndex("DevDryLand", n, "");
    const int32_t undDryLand = ReadCategoryIndex("UndDryLand", n, "");
    const int32_t floodDevDryLand = ReadCategoryIndex("FloodDevDryLand", n, "");
    const int32_t openOcean = ReadCategoryIndex("OpenOcean", n, "");
    const int32_t estuarineWater = ReadCategoryIndex("EstuarineWater", n, "");

    // The new list must be in place before the carbon defaults are chosen, because AreCalifornia
    // looks at Cats[10].
    Cats = std::move(cats);
    DevDryLand = devDryLand;
    UndDryLand = undDryLand;
    FloodDevDryLand = floodDevDryLand;
    OpenOcean = openOcean;
    EstuarineWater = estuarineWater;
    BlankCat = TCategory();

    // Files up to 6.975 have no carbon items.
    if (!(ReadVersionNum > 6.975)) SetCSeqDefaults(AreCalifornia());
    // Text files carry no statistics records, so the state is cleared to agree with the
    // categories, whose ElevationStats are empty. This has to wait until the loop that reads stats
    // is done.
    if (TSText) stats = ElevStatsState{};
}

void TCategories::ThrowCategoryOutOfRange(int32_t Num) const
{
    throw RangeError("Category index " + std::to_string(Num) + " is out of range: the list holds " +
                     std::to_string(NCats()) + " categories");
}

// Recognises the list by the name of its eleventh category, matched exactly, case included. The
// size test comes first, so Cats[10] is touched only when it exists: a list of 10 gives false.
bool TCategories::AreCalifornia() const { return NCats() > 10 && Cats[10].TextName == "Dunes"; }

// Gathers the problems instead of stopping at the first, so that one message can show them
// together. An empty result means these checks found none.
std::vector<std::string> TCategories::RunProblems() const
{
    std::vector<std::string> problems;
    const int32_t n = NCats();
    // NoCategory is accepted, as in ReadCategoryIndex: in a list of 5, the indices 5 and -1 are
    // missing, but -99 is not.
    const auto missing = [n](int32_t index) { return index != NoCategory && (index < 0 || index >= n); };
    const std::string holds = " the list does not hold (it has " + std::to_string(n) + " categories)";
    if (n > MaxCategories)
        problems.push_back("Land categories: the list holds " + std::to_string(n) + " categories; a run can use at most " +
                           std::to_string(MaxCategories) + ".");

    const std::pair<const char*, int32_t> roles[] = {{"DevDryLand", DevDryLand},
                                                     {"UndDryLand", UndDryLand},
                                                     {"FloodDevDryLand", FloodDevDryLand},
                                                     {"OpenOcean", OpenOcean},
                                                     {"EstuarineWater", EstuarineWater}};
    for (const auto& [name, index] : roles)
        if (missing(index))
            problems.push_back("Land categories: \"" + std::string(name) + "\" names category " +
                               std::to_string(index) + "," + holds);

    for (int32_t k = 0; k < n; ++k) {
        const TCategory& c = Cats[static_cast<size_t>(k)];
        std::string where = CategoryLabel(k, c.TextName);
        where[0] = 'L';
        if (missing(c.InundateTo))
            problems.push_back(where + ": \"InundateTo\" names category " + std::to_string(c.InundateTo) + "," +
                               holds);
        if (missing(c.ErodeTo))
            problems.push_back(where + ": \"ErodeTo\" names category " + std::to_string(c.ErodeTo) + "," + holds);
        for (int32_t rule : c.InundRules) {
            // Load keeps codes that name no rule, so they are passed over here before a target is
            // asked for.
            if (!IsInundRule(rule)) continue;
            const int32_t target = InundRuleTarget(rule);
            if (missing(target))
                problems.push_back(where + ": inundation rule " + std::to_string(rule) + " converts to category " +
                                   std::to_string(target) + "," + holds);
        }
        if (c.SalRules && c.SalinityRules) {
            // CheckCategories reports by throwing. Catching it inside the loop lets the remaining
            // categories be checked as well.
            try {
                c.SalinityRules->CheckCategories(n);
            } catch (const QuelmError& e) {
                problems.push_back(where + ": " + e.what());
            }
        }
    }
    return problems;
}

// Turns the result of RunProblems into a single exception with one line for each problem, and
// returns quietly when there are none.
void TCategories::CheckForRun() const
{
    const std::vector<std::string> problems = RunProblems();
    if (problems.empty()) return;
    std::string text = "The land categories cannot be used for a run:";
    for (const std::string& p : problems) text += "\n" + p;
    throw QuelmError(text);
}

}  // namespace quelm
