#pragma once
// The study site: the read grid of the input rasters and the run grid derived
// from it, the global subsite (the parameters of every cell outside all
// subsites), the subsites (polygons with their own parameter sets) and the
// output sites (rectangles or polygons whose category areas are reported
// separately).
//
// Addresses: subsites are held one allocation each and keep their address for
// their whole life, also when the site reloads itself from a snapshot (flows
// and windows hold references to them). The global subsite lives inside the
// site.
//
// Polygons: SavePoly is the polygon as drawn (read grid); ScalePoly the polygon
// in the run grid, set by the grid scaling: either a separate copy or the
// SavePoly object itself when the grids coincide (both pointers then share one
// polygon). ScalePoly is empty until the grid scaling sets it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/compressed_cell.h"
#include "core/polygon.h"
#include "core/stream.h"

namespace quelm {

// Direction from the land towards open water. Stored as its ordinal.
enum class WaveDirection : uint8_t { Easterly = 0, Westerly = 1, Southerly = 2, Northerly = 3 };
// The text form's name of a direction: "Easterly", "Westerly", ...
std::string WaveDirectionName(WaveDirection d);

enum class TLagoonType : int32_t { LtNone = 0, LtOpenTidal = 1, LtPredOpen = 2, LtPredClosed = 3, LtDrainage = 4 };
// The site editor's captions: "None", " Open Tidal", "Pred. Open", "Pred. Closed", "Drainage Creek".
std::string LagoonTypeCaption(TLagoonType t);

inline constexpr int32_t NumAccrModels = 4;

// X is a column, Y a row; the corners may be given in either order. -99 in all
// four means not yet drawn.
struct TRectangle {
    int32_t X1 = -99;
    int32_t Y1 = -99;
    int32_t X2 = -99;
    int32_t Y2 = -99;
    friend bool operator==(const TRectangle&, const TRectangle&) = default;
    // Inclusive on all sides, corners in either order.
    bool Contains(int32_t X, int32_t Y) const;
};

class TSubSite {
public:
    // The longest description a subsite file keeps: a longer one reads back as
    // the empty string, so the writer never writes more than this many
    // characters (UTF-16 code units, as the binary form counts them).
    static constexpr size_t MaxDescriptionLength = 100;

    // Create: an empty polygon, WE_Avg_Shallow_Depth 1, everything else 0,
    // false, empty, Easterly, LtNone.
    TSubSite();
    // Loading constructor: the subsite form.
    TSubSite(double ReadVersionNum, TStream* TS);
    // CreateWith: a copy of the parameter set TSS with its own new empty
    // SavePoly, no ScalePoly, and the run-time sea-level fields 0.
    static TSubSite CreateWith(const TSubSite& TSS);

    virtual ~TSubSite() = default;
    // A plain copy would share the polygon; use CreateWith.
    TSubSite(const TSubSite&) = delete;
    TSubSite& operator=(const TSubSite&) = delete;
    TSubSite(TSubSite&&) noexcept = default;
    TSubSite& operator=(TSubSite&&) noexcept = default;

    // Replaces the content (stored and run-time fields alike) with the subsite
    // read, keeping this object; on failure it is unchanged.
    void Load(double ReadVersionNum, TStream* TS);
    void Store(TStream* TS) const;

    // Stored fields, in file order.
    std::shared_ptr<TPolygon> SavePoly;   // never null
    std::shared_ptr<TPolygon> ScalePoly;  // null until the grid scaling sets it
    std::string Description;
    int32_t NWI_Photo_Date = 0;   // year of the land-category photographs
    int32_t DEM_date = 0;         // year of the elevation data
    WaveDirection Direction_OffShore = WaveDirection::Easterly;
    double Historic_trend = 0;            // mm/yr
    double Historic_Eustatic_trend = 0;   // mm/yr
    double NAVD88MTL_correction = 0;      // MTL minus NAVD88, m
    double GTideRange = 0;                // great diurnal tide range, m
    double SaltElev = 0;                  // m above MTL
    // H1 to H5 at indices 0 to 4, m above MTL: every 30, 60, 90 days, storm,
    // large storm.
    std::array<double, 5> InundElev{};
    double MarshErosion = 0;      // m/yr
    double MarshErodeFetch = 0;   // km
    double SwampErosion = 0;      // m/yr
    double TFlatErosion = 0;      // m/yr
    double FixedRegFloodAccr = 0, FixedIrregFloodAccr = 0, FixedTideFreshAccr = 0;  // mm/yr
    double InlandFreshAccr = 0, MangroveAccr = 0, TSwampAccr = 0, SwampAccr = 0;    // mm/yr
    double IFM2RFM_Collapse = 0;  // m
    double RFM2TF_Collapse = 0;   // m
    double Fixed_TF_Beach_Sed = 0;  // mm/yr
    bool Use_Preprocessor = false;
    bool USE_Wave_Erosion = false;
    double WE_Alpha = 0;
    bool WE_Has_Bathymetry = false;
    double WE_Avg_Shallow_Depth = 1;  // m
    TLagoonType LagoonType = TLagoonType::LtNone;
    double ZBeachCrest = 0;  // m
    double LBeta = 0;        // fraction
    // Per dynamic accretion model, in the order of AccrNames.
    std::array<bool, NumAccrModels> UseAccrModel{};
    std::array<double, NumAccrModels> MaxAccr{}, MinAccr{};                  // mm/yr
    std::array<double, NumAccrModels> AccrA{}, AccrB{}, AccrC{}, AccrD{};    // cubic in HTU
    // Run-time: the rescaled coefficients are computed.
    std::array<bool, NumAccrModels> AccRescaled{};
    std::array<double, NumAccrModels> RAccrA{}, RAccrB{}, RAccrC{}, RAccrD{};
    std::array<std::string, NumAccrModels> AccrNotes;

    // Run-time: tide levels (InitElevVars) and the sea level of the current step.
    double MHHW = 0, MLLW = 0;
    double Norm = 0, SLRise = 0, OldSL = 0, NewSL = 0, T0SLR = 0;
    int32_t DeltaT = 0;
};

struct TOutputSite2 {
    bool UsePolygon = false;
    TRectangle SaveRec;                  // as drawn, read grid
    std::shared_ptr<TPolygon> SavePoly;  // as drawn; null when UsePolygon was never set
    TRectangle ScaleRec;                 // run grid
    std::shared_ptr<TPolygon> ScalePoly; // run grid; may be SavePoly itself
    std::string Description;
};

class TSite {
public:
    // Create: no subsites or output sites, a new global subsite, grid 0.
    TSite() = default;
    TSite(double ReadVersionNum, TStream* TS);
    virtual ~TSite() = default;
    TSite(const TSite&) = delete;
    TSite& operator=(const TSite&) = delete;

    // Reads the site form into this site (the restore of a snapshot). The site
    // and every subsite object that exists in both keep their addresses; their
    // stored content becomes the file's, their run-time fields those of a fresh
    // load. The run grid fields, MaxROS and ROSBounds are left as they are
    // (they are not stored). On failure nothing is changed.
    void Load(double ReadVersionNum, TStream* TS);
    void Store(TStream* TS) const;

    static TSubSite LoadSubSite(double ReadVersionNum, TStream* TS) { return TSubSite(ReadVersionNum, TS); }
    static void StoreSubSite(TStream* TS, const TSubSite& SS) { SS.Store(TS); }

    int32_t NSubSites() const { return static_cast<int32_t>(SubSites_.size()); }
    int32_t NOutputSites() const { return static_cast<int32_t>(OutputSites_.size()); }

    // 0-based (subsite number n is index n - 1); a RangeError outside.
    TSubSite& SubSite(int32_t Index);
    const TSubSite& SubSite(int32_t Index) const;
    TOutputSite2& OutputSite(int32_t Index);
    const TOutputSite2& OutputSite(int32_t Index) const;

    // Adds a subsite at the end, a copy of the global subsite's parameters
    // named "SubSite <n>" with an empty polygon; returns it.
    TSubSite& AddSubSite();
    // Adds an output site named "OutputSite <n>", a rectangle not yet drawn.
    TOutputSite2& AddOutputSite();
    // 0-based; the later ones move down by one.
    void DelSubSite(int32_t Index);
    void DelOutputSite(int32_t Index);

    // The number of the highest subsite whose run-grid polygon holds the run
    // cell (column X, row Y); 0 for the global subsite.
    int32_t GetSubSiteNum(int32_t X, int32_t Y) const;
    // The same, cached in the cell's SubsiteIndex. A cached number that is no
    // subsite of this site is searched again.
    int32_t GetSubSiteNum(int32_t X, int32_t Y, CompressedCell& PC) const;
    // The same number, from the cache when it holds one, without caching it.
    int32_t CachedSubSiteNum(int32_t X, int32_t Y, const CompressedCell& PC) const;
    TSubSite& GetSubSite(int32_t X, int32_t Y);
    TSubSite& GetSubSite(int32_t X, int32_t Y, CompressedCell& PC);
    const TSubSite& GetSubSite(int32_t X, int32_t Y) const;
    const TSubSite& GetSubSite(int32_t X, int32_t Y, CompressedCell& PC) const;

    // Is the run cell (column X, row Y) inside output site SiteNum (1-based)?
    // A polygon site without a run-grid polygon holds no cell.
    bool InOutSite(int32_t X, int32_t Y, int32_t SiteNum) const;

    // The initial-condition year: the latest NWI_Photo_Date of all parameter sets.
    int32_t T0() const;
    // MHHW and MLLW of every parameter set from its tide range.
    void InitElevVars();

    // Stored grid.
    int32_t ReadRows = 0, ReadCols = 0;
    double LLXCorner = 0, LLYCorner = 0;
    double ReadScale = 0;  // m
    // Run grid, set by the grid scaling and the input pass.
    double RunScale = 0;   // m
    TSubSite GlobalSite;
    int32_t MaxROS = 0;
    std::vector<TRectangle> ROSBounds;  // raster output site n at n - 1
    int32_t RunRows = 0, RunCols = 0;
    int32_t TopRowHeight = 0, RightColWidth = 0;

private:
    void ReadStored(double ReadVersionNum, TStream* TS);

    std::vector<std::unique_ptr<TSubSite>> SubSites_;
    std::vector<TOutputSite2> OutputSites_;
};

}  // namespace quelm
