/*
 * Turns a table of salinity stations into a salinity for a run cell. Station positions are first
 * brought into grid units, and PlaceStations then derives two perpendiculars and a midpoint for
 * each stretch between neighbouring stations. A lookup takes two steps: ExtractSalinityRecord
 * reduces the records to one salinity per station for a given rise and flow, and GetSalinity
 * spreads that vector over the grid by means of the stretches. The counts and the vectors must
 * keep matching sizes, because the lookups index the vectors by the counts.
 */
#include "core/sal_array.h"

#include <cmath>

#include "core/errors.h"
#include "core/shared_routines.h"
#include "core/site.h"
#include "platform/spreadsheet/excel_output.h"

namespace quelm {
namespace {

// Signed distance from P to the line through L.p1 and L.p2.
double Distance_Pt_2_Line(const DLine& L, const DPoint& P)
{
    // The sign tells the side of the line and flips when p1 and p2 are exchanged: with p1 (0,0)
    // and p2 (1,0), the point (0,2) gives -2. The two points must differ, or the divisor is zero.
    return ((L.p1.X - L.p2.X) * P.Y + (L.p2.Y - L.p1.Y) * P.X + (L.p1.Y * L.p2.X - L.p2.Y * L.p1.X)) /
           std::sqrt((L.p2.Y - L.p1.Y) * (L.p2.Y - L.p1.Y) + (L.p1.X - L.p2.X) * (L.p1.X - L.p2.X));
}

double ABSDistance_Pt_2_Line(const DLine& L, const DPoint& P) { return std::fabs(Distance_Pt_2_Line(L, P)); }

double Distance_2pts(const DPoint& P1, const DPoint& P2) { return std::hypot(P1.X - P2.X, P1.Y - P2.Y); }

// P1 and P2 on opposite sides of L, or one of them on it.
bool CrossSegment(const DPoint& P1, const DPoint& P2, const DLine& L)
{
    return Distance_Pt_2_Line(L, P1) * Distance_Pt_2_Line(L, P2) <= 0;
}

std::string Shown(const CellValue& v)
{
    if (v.IsEmpty()) return "nothing";
    if (v.IsText()) return "\"" + v.Text() + "\"";
    return v.AsText();
}

std::string Number(double v) { return CellValue(v).AsText(); }

const std::string A2Message =
    "Incorrect Excel Format.  First Sheet A2 must be an integer representing # of stations with Salinity.";

}  // namespace

// The counts are declared ahead of the vectors, so they are initialised first and read the
// parameters' sizes before the moves empty them. The corner and scale keep their defaults, since
// these stations are already in grid units.
TSalArray::TSalArray(std::vector<DPoint> Stations, std::vector<SalRec> Records, std::vector<TDoubleArray> Salinities,
                     int32_t GridCols, int32_t GridRows)
    : NSalRecs(static_cast<int32_t>(Records.size())),
      NSalStations(static_cast<int32_t>(Stations.size())),
      SLocs(std::move(Stations)),
      SalRecs(std::move(Records)),
      SalPts(std::move(Salinities)),
      RunRows_(GridRows),
      RunCols_(GridCols)
{
    if (NSalStations < 1) throw QuelmError("Salinity stations: there must be at least one station");
    if (SalPts.size() != SalRecs.size()) throw QuelmError("Salinity stations: each record needs its salinities");
    for (size_t r = 0; r < SalPts.size(); ++r)
        if (SalPts[r].size() != SLocs.size())
            throw QuelmError("Salinity stations: record " + std::to_string(r + 1) + " has " +
                             std::to_string(SalPts[r].size()) + " salinities for " + std::to_string(NSalStations) +
                             " stations");
    PlaceStations("");
}

// Needs SLocs, RunRows_ and RunCols_ set beforehand. N stations give N - 1 stretches, so a single
// station leaves the three stretch vectors empty.
void TSalArray::PlaceStations(const std::string& FileN)
{
    const auto fail = [&](size_t i, const std::string& reason) {
        const std::string where =
            FileN.empty() ? "" : " (\"" + FileN + "\", sheet 1 row " + std::to_string(i + 4) + ")";
        return QuelmError("Error Reading Salinity Station " + std::to_string(i + 1) + where + ": " + reason);
    };
    for (size_t i = 0; i < SLocs.size(); ++i) {
        const DPoint& p = SLocs[i];
        // The negated form rejects a NaN coordinate as well. The far edges count as inside: X may
        // equal RunCols_.
        if (!(p.X >= 0 && p.X <= RunCols_ && p.Y >= 0 && p.Y <= RunRows_))
            throw fail(i, "it lies outside the study grid (at column " + Number(p.X) + ", row " + Number(p.Y) +
                              " of a grid of " + std::to_string(RunCols_) + " columns and " +
                              std::to_string(RunRows_) + " rows)");
    }
    const size_t stretches = SLocs.empty() ? 0 : SLocs.size() - 1;
    OriginLines.assign(stretches, {});
    PlumeLines.assign(stretches, {});
    MidPoints.assign(stretches, {});
    for (size_t s = 0; s < stretches; ++s) {
        const DPoint& a = SLocs[s];
        const DPoint& b = SLocs[s + 1];
        const double dX = b.X - a.X, dY = b.Y - a.Y;
        // A stretch of no length has no direction: every distance to it would
        // divide by zero and the salinities become NaN.
        if (dX * dX + dY * dY == 0)
            throw fail(s + 1, "it lies at the position of station " + std::to_string(s + 1));
        // The stretch's direction turned by a right angle. For a = (0,0) and b = (4,0) the step is
        // (0,4), so the origin line is X = 0, the plume line X = 4 and the midpoint (2,0).
        const DPoint step = dX == 0 ? DPoint{-1, 0} : DPoint{-dY, dX};
        OriginLines[s] = {a, {a.X + step.X, a.Y + step.Y}};
        PlumeLines[s] = {b, {b.X + step.X, b.Y + step.Y}};
        MidPoints[s] = {(a.X + b.X) / 2, (a.Y + b.Y) / 2};
    }
}

std::unique_ptr<TSalArray> TSalArray::ReadSalArrayfromExcel(const std::string& FileN, const TSite& St)
{
    if (!(St.RunScale > 0) || St.RunRows < 1 || St.RunCols < 1)
        throw QuelmError("Salinity stations \"" + FileN + "\" cannot be placed: the run grid is not computed");
    std::unique_ptr<TSalArray> t(new TSalArray);
    t->LLXCorner_ = St.LLXCorner;
    t->LLYCorner_ = St.LLYCorner;
    t->RunScale_ = St.RunScale;
    t->RunRows_ = St.RunRows;
    t->RunCols_ = St.RunCols;

    const std::unique_ptr<TExcelOutput> ex = TExcelOutput::OpenFile(false, FileN);
    const char decimal = UserDecimalSeparator();
    const std::string inFile = " (\"" + FileN + "\"";
    try {
        // Sheet 1: the stations.
        const Worksheet& stations = ex->WS();
        const CellValue& a2 = stations.Cell(2, 1);
        double n = 0;
        if (!a2.ToNumber(n, decimal) || n != std::floor(n))
            throw QuelmError(A2Message + inFile + ": A2 holds " + Shown(a2) + ")");
        if (n < 1) throw QuelmError(A2Message + inFile + ": A2 holds " + Shown(a2) + ", and at least one station is needed)");
        // Bounds n by the sheet's rows before it is narrowed to 32 bits and used as a size. With 5
        // stations the last one is on row 8.
        if (n + 3 > stations.LastRow())
            throw QuelmError(A2Message + inFile + ": A2 holds " + Shown(a2) + ", but sheet 1 lists stations only to row " +
                             std::to_string(stations.LastRow()) + ")");
        t->NSalStations = static_cast<int32_t>(n);
        t->SLocs.resize(static_cast<size_t>(t->NSalStations));
        for (int32_t i = 1; i <= t->NSalStations; ++i) {
            double x = 0, y = 0;
            for (int32_t col : {2, 3}) {
                const CellValue& v = stations.Cell(i + 3, col);
                if (!v.ToNumber(col == 2 ? x : y, decimal))
                    throw QuelmError("Error Reading Salinity Station " + std::to_string(i) + inFile + ": " +
                                     CellName(i + 3, col) + " holds " + Shown(v) + ", not a number)");
            }
            t->SLocs[static_cast<size_t>(i - 1)] = t->QUELMProjtoXY(x, y);
        }
        t->PlaceStations(FileN);

        // Sheet 2: the records, to the first row whose column A is empty.
        ex->ChangeTab(2);
        const Worksheet& records = ex->WS();
        // Columns A and B plus one per station: 3 stations make this 5, with the salinities in C
        // to E.
        const int32_t lastCol = t->NSalStations + 2;
        for (int32_t row = 2; row <= Worksheet::MaxRows && !Trim(records.Cell(row, 1).AsText()).empty(); ++row) {
            TDoubleArray values(static_cast<size_t>(lastCol));
            for (int32_t col = 1; col <= lastCol; ++col) {
                const CellValue& v = records.Cell(row, col);
                if (!v.ToNumber(values[static_cast<size_t>(col - 1)], decimal))
                    throw QuelmError("Error Reading Sheet 2 data at Row" + std::to_string(row) + ", Col" +
                                     std::to_string(col) + inFile + ": " + CellName(row, col) + " holds " + Shown(v) +
                                     ", not a number)");
            }
            t->SalRecs.push_back({values[0], values[1]});
            t->SalPts.emplace_back(values.begin() + 2, values.end());
        }
        t->NSalRecs = static_cast<int32_t>(t->SalRecs.size());
    } catch (...) {
        ex->Close(true);
        throw;
    }
    ex->Close(true);
    return t;
}

DPoint TSalArray::QUELMProjtoXY(double X, double Y) const
{
    // Northings grow upward but rows grow downward from the top edge, hence the subtraction. With
    // RunRows_ 100, RunScale_ 10 and LLYCorner_ 0, a Y of 250 becomes row 75.
    return {(X - LLXCorner_) / RunScale_, RunRows_ - (Y - LLYCorner_) / RunScale_};
}

TDoubleArray TSalArray::ExtractSalinityRecord(double QUELM_RSLR, double QUELM_Q) const
{
    int32_t MinRow = -9999, MaxRow = -9999;
    double MinRSLR = -1e99, MaxRSLR = 1e99;
    bool QCompare = false;
    for (int32_t r = 0; r < NSalRecs; ++r) {
        const SalRec& rec = SalRecs[static_cast<size_t>(r)];
        if (std::fabs(QUELM_Q - rec.Q) > 0.001) continue;
        // The strict comparison keeps the first of several records with equal rise. A record
        // exactly at QUELM_RSLR passes this test and the one for MaxRow, so both rows then name
        // the same record.
        if (QUELM_RSLR >= rec.RSLR && MinRSLR < rec.RSLR) {
            MinRow = r;
            MinRSLR = rec.RSLR;
        }
        QCompare = true;
        if (QUELM_RSLR <= rec.RSLR && MaxRSLR > rec.RSLR) {
            MaxRow = r;
            MaxRSLR = rec.RSLR;
        }
    }
    if (!QCompare) throw QuelmError("Salinity Excel flows and QUELM freshwater mean flow do not match.");
    if (MinRow == -9999 || MaxRow == -9999) throw QuelmError("SLR less than Excel min or exceeds Excel max");

    const TDoubleArray& low = SalPts[static_cast<size_t>(MinRow)];
    const TDoubleArray& high = SalPts[static_cast<size_t>(MaxRow)];
    TDoubleArray result(static_cast<size_t>(NSalStations));
    // A shared row is copied, as the divisor would be zero. Otherwise the value is on the straight
    // line through both records: salinities 10 at rise 0 and 20 at rise 1 give (10 * 0.25 + 10 * 1
    // - 20 * 0) / 1 = 12.5 at rise 0.25.
    for (size_t j = 0; j < result.size(); ++j)
        result[j] = MinRow == MaxRow ? low[j]
                                     : ((high[j] - low[j]) * QUELM_RSLR + low[j] * MaxRSLR - high[j] * MinRSLR) /
                                           (MaxRSLR - MinRSLR);
    return result;
}

double TSalArray::GetSalinity(int32_t X, int32_t Y, const TDoubleArray& SalVal) const
{
    if (SalVal.size() < static_cast<size_t>(NSalStations))
        throw RangeError("GetSalinity: " + std::to_string(SalVal.size()) + " salinities for " +
                         std::to_string(NSalStations) + " stations");
    const DPoint Pt{static_cast<double>(X), static_cast<double>(Y)};
    int32_t NearLine = -1;
    double BestDistance = 1e99;
    for (int32_t SS = 0; SS + 1 < NSalStations; ++SS) {
        const auto s = static_cast<size_t>(SS);
        // A stretch is considered when the cell is on the midpoint's side of both perpendiculars;
        // a cell exactly on one of them is passed over.
        if (CrossSegment(Pt, MidPoints[s], OriginLines[s]) || CrossSegment(Pt, MidPoints[s], PlumeLines[s])) continue;
        // Between the perpendiculars the nearest point of the endless line falls within the
        // stretch, so this is also the distance to the stretch itself.
        const double MinDistance = ABSDistance_Pt_2_Line({SLocs[s], SLocs[s + 1]}, Pt);
        if (MinDistance < BestDistance) {
            BestDistance = MinDistance;
            NearLine = SS;
        }
    }
    if (NearLine >= 0) {
        const auto s = static_cast<size_t>(NearLine);
        const double D2OriginLine = ABSDistance_Pt_2_Line(OriginLines[s], Pt);
        const double D2PlumeLine = ABSDistance_Pt_2_Line(PlumeLines[s], Pt);
        // The perpendiculars are parallel with the cell between them, so both distances add up to
        // the stretch's length and the divisor is above zero. A cell 1 from the origin line and 3
        // from the plume line takes 3/4 of station s and 1/4 of the next.
        const double WeightFirst = D2PlumeLine / (D2OriginLine + D2PlumeLine);
        return SalVal[s] * WeightFirst + SalVal[s + 1] * (1 - WeightFirst);
    }
    // No stretch took the cell, as happens beyond the ends of a straight chain or with a single
    // station. Of equally near stations the first is kept.
    double Result = -9999;
    BestDistance = 1e99;
    for (size_t SS = 0; SS < static_cast<size_t>(NSalStations); ++SS) {
        const double d = Distance_2pts(SLocs[SS], Pt);
        if (d < BestDistance) {
            BestDistance = d;
            Result = SalVal[SS];
        }
    }
    return Result;
}

}  // namespace quelm
