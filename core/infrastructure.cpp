/*
 * Keeps road and point layers in stored form and maps inundation codes to texts and to elements of
 * the road sums. Each loading constructor reads a count, then the elements, then the common items
 * through LoadBase; Save writes the same names in the same order, so the two must be changed
 * together. Values that belong to a run, such as InundFreq, are not stored and start from their
 * defaults after a load. Only the road layer shows progress while its pieces pass.
 */
#include "core/infrastructure.h"

#include <utility>

#include "core/item_checks.h"
#include "core/item_stream.h"
#include "core/progress.h"
#include "core/rounding.h"

namespace quelm {
namespace {

// The fewest bytes one stored element takes in binary form, so that a count
// the file cannot back is refused before anything is sized by it.
constexpr int64_t RoadClassBytes = 4;
// Row, Col, ShpIndex and RoadClass take 4 bytes each, Elev 8, Omit 1 and LineLength 8, 33 in all.
// A field added to the stored piece has to be added here too.
constexpr int64_t LineRecBytes = 4 * 4 + 8 + 1 + 8;
constexpr int64_t PointRecBytes = 3 * 4 + 8 + 1 + 4;

// Shows the road progress while pieces are read or written, and cleans the
// window up however the loop ends.
class RoadProgress {
public:
    RoadProgress(bool reading, int32_t nRoads) : nRoads_(nRoads)
    {
        if (reading) {
            ProgForm().Setup("Reading Roads", "", "", "", false);
        } else {
            ProgForm().ProgressLabel.Caption = "Saving Roads";
            ProgForm().Show();
        }
    }
    ~RoadProgress() { ProgForm().Cleanup(); }
    RoadProgress(const RoadProgress&) = delete;
    RoadProgress& operator=(const RoadProgress&) = delete;

    // Before piece i. The result is not tested: a layer is read or written whole.
    void Before(int32_t i)
    {
        // Piece 2 of 5 gives 100 * 2 / 4 = 50, and the last piece gives 100. A single road stays
        // at 0, which avoids dividing by nRoads_ - 1 = 0.
        const int64_t pct = nRoads_ > 1 ? Trunc(100.0 * i / (nRoads_ - 1)) : 0;
        ProgForm().Update2Gages(static_cast<int>(pct), 0);
    }

private:
    int32_t nRoads_;
};

}  // namespace

std::string InundText(int32_t i_f)
{
    switch (i_f) {
    case 0: return "not initialized";
    case 30: return "every 30 days";
    case 60: return "every 60 days";
    case 90: return "every 90 days";
    case 120: return "storm";
    case 150: return "large storm";
    case 252: return "irrelevant";
    case 253: return "Blank or Diked";
    case 254: return "Open Water";
    case 255: return "not inundated";
    default: return "unknown";
    }
}

// A 0 stays 0, so a cell that is not initialized remains distinct from one that is not inundated
// (255). A value between the classes, such as 31, is not rounded to a class but becomes 255.
uint8_t InundationCode(uint8_t v)
{
    switch (v) {
    case 0: case 30: case 60: case 90: case 120: case 150: return v;
    case 8: return 30;  // saline open water
    case 7: return 253;
    case 5: return 252;
    default: return 255;
    }
}

// Never returns 0, because that element holds the total. Codes without an element of their own
// share the last one, so 252 gives 10.
int RoadSumIndex(uint8_t Code)
{
    switch (Code) {
    case 30: return 1;
    case 60: return 2;
    case 90: return 3;
    case 120: return 4;
    case 150: return 5;
    case 255: return 6;
    case 0: return 7;
    case 254: return 8;
    case 253: return 9;
    default: return 10;
    }
}

TInfrastructure::TInfrastructure(TQUELM_Simulation* SS, std::string idName) : IDName(std::move(idName)), PSS(SS) {}

void TInfrastructure::LoadBase()
{
    TSRead("InputFName", InputFName);
    TSRead("IDName", IDName);
    TSRead("HasElevs", HasSpecificElevs);
    // The run labels are not stored, so a loaded layer starts again with one empty label for its
    // first step.
    ProjRunStrArr.assign(1, "");
}

void TInfrastructure::SaveBase() const
{
    TSWrite("InputFName", InputFName);
    TSWrite("IDName", IDName);
    TSWrite("HasElevs", HasSpecificElevs);
}

// ---------------------------------------------------------------------------

TRoadInfrastructure::TRoadInfrastructure(TQUELM_Simulation* SS) : TInfrastructure(SS, "New Roads Layer") {}

TRoadInfrastructure::TRoadInfrastructure(double, TStream*, TQUELM_Simulation* SS) : TInfrastructure(SS, "")
{
    const int32_t nClasses = ReadItemCount("NRoadCl", RoadClassBytes);
    RoadClasses.reserve(ReserveFor(nClasses));
    for (int32_t i = 0; i < nClasses; ++i) {
        int32_t c = 0;
        TSRead("Roadclasses[i]", c);
        RoadClasses.push_back(c);
    }
    const int32_t nRoads = ReadItemCount("NRoads", LineRecBytes);
    RoadData.reserve(ReserveFor(nRoads));
    {
        // The inner block ends the progress display before the common items are read, and also
        // when a read throws.
        RoadProgress progress(true, nRoads);
        for (int32_t i = 0; i < nRoads; ++i) {
            progress.Before(i);
            LineRec r;
            TSRead("Row", r.Row);
            TSRead("Col", r.Col);
            TSRead("ShpIndex", r.ShpIndex);
            TSRead("RoadClass", r.RoadClass);
            TSRead("Elev", r.Elev);
            TSRead("Omit", r.Omit);
            TSRead("LineLength", r.LineLength);
            RoadData.push_back(std::move(r));
        }
    }
    LoadBase();
    RoadsLoaded = true;
    RoadsChanged = false;
}

// Builds a complete second layer and assigns it only once reading has succeeded, so an exception
// on the way leaves this one untouched. The assignment replaces everything, including PSS, and
// empties OutputFName.
void TRoadInfrastructure::Load(double ReadVersionNum, TStream* TS, TQUELM_Simulation* SS)
{
    *this = TRoadInfrastructure(ReadVersionNum, TS, SS);
}

void TRoadInfrastructure::Save(TStream*)
{
    TSWrite("NRoadCl", NRoadCl());
    for (const int32_t c : RoadClasses) TSWrite("Roadclasses[i]", c);
    TSWrite("NRoads", NRoads());
    {
        RoadProgress progress(false, NRoads());
        for (int32_t i = 0; i < NRoads(); ++i) {
            progress.Before(i);
            const LineRec& r = RoadData[static_cast<size_t>(i)];
            TSWrite("Row", r.Row);
            TSWrite("Col", r.Col);
            TSWrite("ShpIndex", r.ShpIndex);
            TSWrite("RoadClass", r.RoadClass);
            TSWrite("Elev", r.Elev);
            TSWrite("Omit", r.Omit);
            TSWrite("LineLength", r.LineLength);
        }
    }
    SaveBase();
    // Cleared last, so a save that throws midway leaves the layer still marked as changed.
    RoadsChanged = false;
}

// ---------------------------------------------------------------------------

TPointInfrastructure::TPointInfrastructure(TQUELM_Simulation* SS) : TInfrastructure(SS, "New Infr. Layer") {}

TPointInfrastructure::TPointInfrastructure(double, TStream*, TQUELM_Simulation* SS) : TInfrastructure(SS, "")
{
    const int32_t n = ReadItemCount("NPoints", PointRecBytes);
    InfPointData.reserve(ReserveFor(n));
    for (int32_t i = 0; i < n; ++i) {
        PointRec p;
        TSRead("Row", p.Row);
        TSRead("Col", p.Col);
        TSRead("ShpIndex", p.ShpIndex);
        TSRead("Elev", p.Elev);
        TSRead("Omit", p.Omit);
        TSRead("InfPointClass", p.InfPointClass);
        InfPointData.push_back(std::move(p));
    }
    LoadBase();
}

void TPointInfrastructure::Load(double ReadVersionNum, TStream* TS, TQUELM_Simulation* SS)
{
    *this = TPointInfrastructure(ReadVersionNum, TS, SS);
}

// Here the class follows Elev and Omit, while a road piece has its class before them, so the two
// sequences cannot be swapped. X and Y are not written, and a loaded point has both at 0.
void TPointInfrastructure::Save(TStream*) const
{
    TSWrite("NPoints", NPoints());
    for (const PointRec& p : InfPointData) {
        TSWrite("Row", p.Row);
        TSWrite("Col", p.Col);
        TSWrite("ShpIndex", p.ShpIndex);
        TSWrite("Elev", p.Elev);
        TSWrite("Omit", p.Omit);
        TSWrite("InfPointClass", p.InfPointClass);
    }
    SaveBase();
}

}  // namespace quelm
