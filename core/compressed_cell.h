#pragma once
// The record of one raster cell of the run grid and the accessors every pass
// of the engine uses on it.
//
// A cell is a strip across the cell, the run cell size wide, divided among up
// to three categories: each slot's width in metres is the part of the cell
// its category covers, and the slot's minimum elevation is the lowest
// elevation of that part. A slot is empty when its width is 0; the accessors
// decide emptiness by width alone, and act on the first slot that holds a
// category (a category is held by at most one slot).
//
// The cell store keeps one record per tracked cell, so the record is kept to
// 112 bytes of naturally aligned fields without gaps: singles rather than
// doubles, one-byte flags, a 16-bit subsite cache placed beside the flags.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/errors.h"

namespace quelm {

// Tide levels, numbered 1 to 4 as the salinity rules and the salinity model
// number them; Sal[t - 1] is the salinity at tide level t.
inline constexpr int32_t TideMLLW = 1;
inline constexpr int32_t TideMTL = 2;           // mean tide level, elevation 0
inline constexpr int32_t TideMHHW = 3;
inline constexpr int32_t TideSaltBoundary = 4;  // the subsite's SaltElev, "30D" in displays
inline constexpr int32_t NumTideLevels = 4;

// Index into Sal of tide level 1..4; another level raises a RangeError.
constexpr size_t SalIndex(int32_t tideLevel)
{
    if (tideLevel < TideMLLW || tideLevel > NumTideLevels)
        throw RangeError("Tide level " + std::to_string(tideLevel) + " is not between 1 and 4");
    return static_cast<size_t>(tideLevel - 1);
}

// A salinity that counts: not the not-computed -999, a raster's no-data
// -9999 or not a number.
inline bool HasSalinity(float Sal) { return Sal > -998.5f; }

inline constexpr int32_t NumCellSlots = 3;

// A default-constructed cell is the empty cell: no category in any slot, the
// not-computed value in every computed field.
struct CompressedCell {
    std::array<int32_t, 3> Cats{-99, -99, -99};     // 0-based category index; -99 empty slot
    std::array<float, 3> MinElevs{999, 999, 999};   // m relative to MTL; 999 absent category
    std::array<float, 3> Widths{0, 0, 0};           // m; 0 empty slot
    float TanSlope = 0;                             // tangent of the slope
    bool ProtDikes = false;                         // protected by a dike
    bool ElevDikes = false;                         // the dike raster gave its crest elevation
    int16_t SubsiteIndex = -9999;                   // 0 global site, n subsite n; -9999 not computed
    float MaxFetch = -1;                            // km; -1 not computed
    std::array<float, 4> Sal{-999, -999, -999, -999};  // ppt by tide level (SalIndex); -999 not computed
    float SalHeightMLLW = -99;                      // salt wedge at MLLW, m relative to MTL; -99 not computed
    float Uplift = 0;                               // cm/yr, negative for subsidence
    float ErosionLoss = 0;                          // width lost to marsh or swamp erosion, m
    float BTFErosionLoss = 0;                       // width lost to beach or tidal-flat erosion, m
    float MTLminusNAVD = -9999;                     // datum correction, m; -9999 none given
    float D2MLLW = -9999;                           // distance to MLLW, m; -9999 not computed
    float D2MHHW = -9999;                           // distance to MHHW, m; -9999 not computed
    float ProbSAV = -9999;                          // fraction 0..1; -9999 not computed
    float D2Mouth = -9999;                          // distance to the river mouth; -9999 none
    int32_t PROT_Num = 0;                           // shoreline protection; above 0 never erodes
    float Pw = -9999;                               // wave power, W/m; -9999 not computed
    float WPErosion = 0;                            // wave-power erosion rate, m/yr
};

using PCompressedCell = CompressedCell*;

static_assert(sizeof(CompressedCell) == 112, "the cell store counts on 112-byte cells");
static_assert(alignof(CompressedCell) == 4, "cells are made of four-byte fields");
static_assert(sizeof(CompressedCell) ==
                  sizeof(CompressedCell::Cats) + sizeof(CompressedCell::MinElevs) + sizeof(CompressedCell::Widths) +
                      sizeof(CompressedCell::TanSlope) + sizeof(CompressedCell::ProtDikes) +
                      sizeof(CompressedCell::ElevDikes) + sizeof(CompressedCell::SubsiteIndex) +
                      sizeof(CompressedCell::MaxFetch) + sizeof(CompressedCell::Sal) +
                      sizeof(CompressedCell::SalHeightMLLW) + sizeof(CompressedCell::Uplift) +
                      sizeof(CompressedCell::ErosionLoss) + sizeof(CompressedCell::BTFErosionLoss) +
                      sizeof(CompressedCell::MTLminusNAVD) + sizeof(CompressedCell::D2MLLW) +
                      sizeof(CompressedCell::D2MHHW) + sizeof(CompressedCell::ProbSAV) +
                      sizeof(CompressedCell::D2Mouth) + sizeof(CompressedCell::PROT_Num) +
                      sizeof(CompressedCell::Pw) + sizeof(CompressedCell::WPErosion),
              "no padding between or after the fields");
static_assert(offsetof(CompressedCell, SubsiteIndex) == 42 && offsetof(CompressedCell, MaxFetch) == 44 &&
                  offsetof(CompressedCell, PROT_Num) == 100 && offsetof(CompressedCell, WPErosion) == 108,
              "fields in their fixed order");

// The category of the widest slot with a width above 0 (the lower slot of two
// equally wide); -1 when no slot has a width.
int32_t GetCellCat(const CompressedCell& Cl);
// The width of the slot holding Cat; 0 when no slot holds it. Inline: the
// passes ask it several times for every cell.
inline float CellWidth(const CompressedCell& Cl, int32_t Cat)
{
    for (int k = 0; k < NumCellSlots; ++k)
        if (Cl.Cats[k] == Cat) return Cl.Widths[k];
    return 0;
}
// The minimum elevation of the slot holding Cat; 999 when no slot holds it.
inline float CatElev(const CompressedCell& Cl, int32_t Cat)
{
    for (int k = 0; k < NumCellSlots; ++k)
        if (Cl.Cats[k] == Cat) return Cl.MinElevs[k];
    return 999;
}
// Sets the minimum elevation of the slot holding Cat; nothing when none does.
void SETCatElev(CompressedCell& Cl, int32_t Cat, float SetVal);
// Sets the width of Cat in the cell. Without a slot for Cat, the first of the
// narrowest slots takes Cat (at elevation 999, for the caller to set) when
// SetVal is wider than it, and in either case that slot's width becomes SetVal
// plus its old width. Does not check that the widths add up to the cell size.
// A NaN width raises "Algorithm Error, SETCELLWIDTH, min width not found".
void SETCELLWIDTH(CompressedCell& Cl, int32_t Cat, float SetVal);
// Relabels the first slot holding OldCat with NewCat, keeping its width and
// minimum elevation; nothing when no slot holds OldCat.
void ChangeCellType(CompressedCell& Cl, int32_t OldCat, int32_t NewCat);
// The lowest minimum elevation of the slots with a width above 0; 999 when none.
// Inline: nearly every pass asks it of every cell.
inline double GetMinElev(const CompressedCell& Cl)
{
    double result = 999;
    for (int k = 0; k < NumCellSlots; ++k)
        if (Cl.MinElevs[k] < result && Cl.Widths[k] > 0) result = Cl.MinElevs[k];
    return result;
}

// The 16-bit elevation code of compact elevation arrays: millimetres above
// -10 m, 0 below -10 m and 65500 (55.5 m) above 55.5 m. A NaN raises a RangeError.
uint16_t FloatToWord(double INVar);
// The elevation in m of a 16-bit code.
double WordToFloat(uint16_t InVar);

}  // namespace quelm
