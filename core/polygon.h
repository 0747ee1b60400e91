#pragma once
// TPolygon: the closed polygon of grid cells that bounds a subsite, an output
// site or the reach of a fresh-water flow, with the point-in-polygon test that
// the engine asks for millions of cells.
//
// Worker threads test the same polygons at the same time, so the test only
// reads: the bounding box is computed whenever the points change (every
// mutator below does it), never lazily inside InPoly or the bound functions.
// Points can only be changed through the mutators, so the box always belongs
// to the current points.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/grid_point.h"
#include "core/stream.h"

namespace quelm {

// Orientation of p0 -> p1 -> p2: 1 when counter-clockwise in the sense
// dx1*dy2 > dy1*dx2, -1 otherwise (collinear points give -1, never 0). The
// products are formed exactly, whatever the coordinates.
int32_t CCW(const TPoint& p0, const TPoint& p1, const TPoint& p2);
// Do the segments p1-p2 and p3-p4 cross (by the CCW rules above)?
bool Intersect(const TPoint& p1, const TPoint& p2, const TPoint& p3, const TPoint& p4);

class TPolygon {
public:
    // Create: no points, the empty bounding box.
    TPolygon() = default;
    // Loading constructor: "Poly.NumPts" and the points.
    TPolygon(double ReadVersionNum, TStream* TS);
    virtual ~TPolygon() = default;
    TPolygon(const TPolygon&) = default;
    TPolygon& operator=(const TPolygon&) = default;
    TPolygon(TPolygon&&) noexcept = default;
    TPolygon& operator=(TPolygon&&) noexcept = default;

    // Replaces the points with those read; on failure the polygon is unchanged.
    void Load(double ReadVersionNum, TStream* TS);
    void Store(TStream* TS) const;

    // A separate polygon with the same points.
    TPolygon CopyPolygon() const { return *this; }

    int32_t NumPts() const { return static_cast<int32_t>(TPoints_.size()); }
    const std::vector<TPoint>& TPoints() const { return TPoints_; }
    // 0-based; a RangeError outside 0..NumPts-1.
    const TPoint& Point(int32_t index) const;

    // Mutators: each leaves the bounding box computed for the new points.
    void Clear();
    void Reserve(int32_t capacity) { TPoints_.reserve(capacity > 0 ? static_cast<size_t>(capacity) : 0u); }
    void AddPoint(const TPoint& p);
    void SetPoint(int32_t index, const TPoint& p);
    void SetPoints(std::vector<TPoint> points);
    // For edits of many points at once (clamping, rescaling): the box is
    // computed once afterwards.
    void EditPoints(const std::function<void(std::vector<TPoint>&)>& edit);

    // The bounding box of the points (smallest and largest Y and X). Without
    // points MinRow and MinCol are 2147483647 and MaxRow and MaxCol
    // -2147483648, so no cell lies within.
    int32_t MinRow() const { return svMinRow_; }
    int32_t MaxRow() const { return svMaxRow_; }
    int32_t MinCol() const { return svMinCol_; }
    int32_t MaxCol() const { return svMaxCol_; }

    // Is the cell at (Row, Col) inside? Row first. Reads only.
    bool InPoly(int32_t Row, int32_t Col) const;

    // An edge from A to B.
    struct TEdge {
        TPoint A, B;
    };
    // The edges that the crossing test of a cell of row Row may count: those
    // with one end below the row and the other not (no other edge is ever
    // crossed by the row's ray). For the cells of one row at a time.
    void RowEdges(int32_t Row, std::vector<TEdge>& Edges) const;
    // InPoly(Row, Col), counting the crossings of Edges, RowEdges(Row).
    bool InPoly(int32_t Row, int32_t Col, const std::vector<TEdge>& Edges) const;

    friend bool operator==(const TPolygon& a, const TPolygon& b) { return a.TPoints_ == b.TPoints_; }

private:
    void UpdateBounds();

    std::vector<TPoint> TPoints_;
    int32_t svMinRow_ = INT32_MAX;
    int32_t svMaxRow_ = INT32_MIN;
    int32_t svMinCol_ = INT32_MAX;
    int32_t svMaxCol_ = INT32_MIN;
};

}  // namespace quelm
