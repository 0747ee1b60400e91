#include "core/polygon.h"

#include <algorithm>

#include "core/errors.h"
#include "core/item_checks.h"
#include "core/item_stream.h"

namespace quelm {

namespace {

__extension__ using Wide = __int128;

// The ray of the crossing test ends 50 columns beyond the polygon, which may be
// past the range of a 32-bit coordinate, so the test works on 64-bit points.
struct WidePoint {
    int64_t X;
    int64_t Y;
};

WidePoint Widen(const TPoint& p) { return {p.X, p.Y}; }

// Differences of 64-bit coordinates that came from 32-bit ones fit in 34 bits;
// their products need up to 68, hence 128-bit arithmetic.
int32_t WideCCW(const WidePoint& p0, const WidePoint& p1, const WidePoint& p2)
{
    const Wide dx1 = p1.X - p0.X, dy1 = p1.Y - p0.Y;
    const Wide dx2 = p2.X - p0.X, dy2 = p2.Y - p0.Y;
    return dx1 * dy2 > dy1 * dx2 ? 1 : -1;
}

bool WideIntersect(const WidePoint& p1, const WidePoint& p2, const WidePoint& p3, const WidePoint& p4)
{
    if (WideCCW(p1, p2, p3) * WideCCW(p1, p2, p4) > 0) return false;
    return WideCCW(p3, p4, p1) * WideCCW(p3, p4, p2) <= 0;
}

}  // namespace

int32_t CCW(const TPoint& p0, const TPoint& p1, const TPoint& p2) { return WideCCW(Widen(p0), Widen(p1), Widen(p2)); }

bool Intersect(const TPoint& p1, const TPoint& p2, const TPoint& p3, const TPoint& p4)
{
    return WideIntersect(Widen(p1), Widen(p2), Widen(p3), Widen(p4));
}

TPolygon::TPolygon(double ReadVersionNum, TStream* TS)
{
    const int32_t n = ReadItemCount("Poly.NumPts", 8);
    std::vector<TPoint> points;
    points.reserve(ReserveFor(n));
    for (int32_t i = 0; i < n; ++i) {
        TPoint p;
        TSRead("TPoints[i-1].x", p.X);
        TSRead("TPoints[i-1].y", p.Y);
        points.push_back(p);
    }
    points.shrink_to_fit();
    SetPoints(std::move(points));
}

void TPolygon::Load(double ReadVersionNum, TStream* TS) { *this = TPolygon(ReadVersionNum, TS); }

void TPolygon::Store(TStream* TS) const
{
    TSWrite("Poly.NumPts", NumPts());
    for (const TPoint& p : TPoints_) {
        TSWrite("TPoints[i-1].x", p.X);
        TSWrite("TPoints[i-1].y", p.Y);
    }
}

const TPoint& TPolygon::Point(int32_t index) const
{
    if (index < 0 || index >= NumPts())
        throw RangeError("Polygon point " + std::to_string(index) + " out of range 0.." +
                         std::to_string(NumPts() - 1));
    return TPoints_[static_cast<size_t>(index)];
}

void TPolygon::Clear()
{
    TPoints_.clear();
    UpdateBounds();
}

void TPolygon::AddPoint(const TPoint& p)
{
    TPoints_.push_back(p);
    svMinRow_ = std::min(svMinRow_, p.Y);
    svMaxRow_ = std::max(svMaxRow_, p.Y);
    svMinCol_ = std::min(svMinCol_, p.X);
    svMaxCol_ = std::max(svMaxCol_, p.X);
}

void TPolygon::SetPoint(int32_t index, const TPoint& p)
{
    Point(index);  // range check
    TPoints_[static_cast<size_t>(index)] = p;
    UpdateBounds();
}

void TPolygon::SetPoints(std::vector<TPoint> points)
{
    TPoints_ = std::move(points);
    UpdateBounds();
}

void TPolygon::EditPoints(const std::function<void(std::vector<TPoint>&)>& edit)
{
    // The box is recomputed even when the edit throws half-way.
    struct Recompute {
        TPolygon& poly;
        ~Recompute() { poly.UpdateBounds(); }
    } recompute{*this};
    edit(TPoints_);
}

void TPolygon::UpdateBounds()
{
    svMinRow_ = INT32_MAX;
    svMaxRow_ = INT32_MIN;
    svMinCol_ = INT32_MAX;
    svMaxCol_ = INT32_MIN;
    for (const TPoint& p : TPoints_) {
        svMinRow_ = std::min(svMinRow_, p.Y);
        svMaxRow_ = std::max(svMaxRow_, p.Y);
        svMinCol_ = std::min(svMinCol_, p.X);
        svMaxCol_ = std::max(svMaxCol_, p.X);
    }
}

bool TPolygon::InPoly(int32_t Row, int32_t Col) const
{
    if (TPoints_.empty()) return false;

    // Bounding box first: four comparisons reject most cells.
    if (Row < svMinRow_ || Row > svMaxRow_ || Col < svMinCol_ || Col > svMaxCol_) return false;

    // Count the edges that cross a horizontal segment from the cell to beyond the
    // right edge of the polygon; odd means inside.
    const WidePoint P{Col, Row};
    const WidePoint Q{static_cast<int64_t>(svMaxCol_) + 50, Row};
    int32_t crossings = 0;
    const size_t n = TPoints_.size();
    for (size_t j = 0; j + 1 < n; ++j)
        if (WideIntersect(P, Q, Widen(TPoints_[j]), Widen(TPoints_[j + 1]))) ++crossings;
    if (WideIntersect(P, Q, Widen(TPoints_[n - 1]), Widen(TPoints_[0]))) ++crossings;
    return crossings % 2 == 1;
}

void TPolygon::RowEdges(int32_t Row, std::vector<TEdge>& Edges) const
{
    Edges.clear();
    // Seen from the ray, which runs rightwards along the row, an end above
    // the row lies to its left and any other end to its right: an edge with
    // both ends on one side is never crossed.
    const size_t n = TPoints_.size();
    for (size_t j = 0; j < n; ++j) {
        const TPoint& a = TPoints_[j];
        const TPoint& b = TPoints_[j + 1 < n ? j + 1 : 0];
        if ((a.Y > Row) != (b.Y > Row)) Edges.push_back({a, b});
    }
}

bool TPolygon::InPoly(int32_t Row, int32_t Col, const std::vector<TEdge>& Edges) const
{
    if (TPoints_.empty()) return false;
    if (Row < svMinRow_ || Row > svMaxRow_ || Col < svMinCol_ || Col > svMaxCol_) return false;
    const WidePoint P{Col, Row};
    const WidePoint Q{static_cast<int64_t>(svMaxCol_) + 50, Row};
    int32_t crossings = 0;
    for (const TEdge& e : Edges)
        if (WideIntersect(P, Q, Widen(e.A), Widen(e.B))) ++crossings;
    return crossings % 2 == 1;
}

}  // namespace quelm
