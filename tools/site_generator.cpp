#include "tools/site_generator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/categories.h"
#include "core/errors.h"
#include "core/raster_files.h"
#include "core/rounding.h"
#include "engine/infrastructure_import.h"
#include "platform/dbase/dbase_table.h"
#include "platform/dbase/shape_file.h"
#include "platform/spreadsheet/workbook.h"

namespace quelm::sitegen {
namespace {

namespace fs = std::filesystem;

// GIS codes of the classic categories the bay holds.
enum Code : int32_t {
    DevelopedDry = 1,
    UndevelopedDry = 2,
    Swamp = 3,
    InlandFreshMarsh = 5,
    TransMarsh = 7,
    RegFloodMarsh = 8,
    TidalFlat = 11,
    OceanBeach = 12,
    EstuarineWater = 17,
    OpenOcean = 19,
    IrregFloodMarsh = 20,
};

// ---------------------------------------------------------------------------
// Noise from integer hashing: the same values on every machine.

uint64_t Mix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A number in [0, 1) for the lattice point (i, j) of stream `seed`.
double Hash01(uint64_t seed, int64_t i, int64_t j)
{
    const uint64_t h = Mix(Mix(seed) ^ Mix(static_cast<uint64_t>(i) * 0x100000001b3ULL) ^
                           (static_cast<uint64_t>(j) * 0xc2b2ae3d27d4eb4fULL));
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

double Fade(double t) { return t * t * (3 - 2 * t); }

// Smooth noise in [-1, 1] at (u, v) in lattice units: values at the lattice
// points, blended with a smooth step.
double ValueNoise(uint64_t seed, double u, double v)
{
    const double fi = std::floor(u), fj = std::floor(v);
    const auto i = static_cast<int64_t>(fi), j = static_cast<int64_t>(fj);
    const double su = Fade(u - fi), sv = Fade(v - fj);
    const auto at = [&](int64_t a, int64_t b) { return 2 * Hash01(seed, a, b) - 1; };
    const double top = at(i, j) + (at(i + 1, j) - at(i, j)) * su;
    const double bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * su;
    return top + (bottom - top) * sv;
}

// Streams of the noise.
enum Stream : uint64_t { Ground = 1, Detail, Jitter, SlopeNoise, Meander, Barrier };

double RoundTo(double v, double unit) { return static_cast<double>(Round(v / unit)) * unit; }

// The creek runs west from the lagoon at x = CreekMouth to its head at
// CreekHead (fractions of the width), meandering and narrowing upstream.
constexpr double CreekHead = 0.26, CreekMouth = 0.785;
struct Creek {
    double Centre, Half;  // fractions of the height
};
Creek CreekAt(double x)
{
    const double along = (CreekMouth - x) / (CreekMouth - CreekHead);  // 0 at the lagoon, 1 at its head
    return {0.36 + 0.24 * along + 0.06 * ValueNoise(Meander, 6 * x, 0), 0.032 - 0.014 * along};
}

// The cell of fractions (x, y) of the site's width and height.
TPoint CellAt(const TSiteSize& size, double x, double y)
{
    return {static_cast<int32_t>(Round(x * size.Cols - 0.5)), static_cast<int32_t>(Round(y * size.Rows - 0.5))};
}

// The creek as a fresh-water flow: fresh water enters at its head, its
// channel follows the creek's centre to the lagoon in eight straight
// segments, and its reach covers the creek and its banks to a little past
// the mouth.
std::unique_ptr<TFWFlow> CreekFlow(const TSiteSize& size)
{
    auto flow = std::make_unique<TFWFlow>();
    flow->Name = "Creek";
    flow->FWPPT = 0;
    flow->SWPPT = 30;
    flow->MeanFlow = {{2000, 3.0}, {2100, 4.5}};
    // A gentle wedge that reaches well up the river: salt water fills the
    // creek at high tide only as far as the sea pushes it.
    flow->InitSaltWedgeSlope = 0.0002;
    flow->Origin_km = 5.4;
    constexpr int Segments = 8;
    const auto xAt = [](int i) { return CreekHead + 0.005 + (CreekMouth - CreekHead - 0.005) * i / Segments; };
    TPoint from = CellAt(size, xAt(0), CreekAt(xAt(0)).Centre);
    for (int i = 1; i <= Segments; ++i) {
        const TPoint to = CellAt(size, xAt(i), CreekAt(xAt(i)).Centre);
        if (to == from) continue;  // a small site: no segment of no length
        flow->AddSegment(from, to);
        from = to;
    }
    std::vector<TPoint> reach;
    const double bank = 0.05;
    for (int i = 0; i <= Segments + 1; ++i) {
        const double x = std::min(xAt(i), CreekMouth + 0.02);
        reach.push_back(CellAt(size, x, CreekAt(std::min(x, CreekMouth)).Centre - CreekAt(x).Half - bank));
    }
    for (int i = Segments + 1; i >= 0; --i) {
        const double x = std::min(xAt(i), CreekMouth + 0.02);
        reach.push_back(CellAt(size, x, CreekAt(std::min(x, CreekMouth)).Centre + CreekAt(x).Half + bank));
    }
    flow->SavePoly->SetPoints(std::move(reach));
    return flow;
}

}  // namespace

// What a read cell is: its category and elevation.
struct TBaySite::Zone {
    int32_t Code;
    double Elev;
};

TBaySite::TBaySite(TSiteSize Size) : size_(Size)
{
    if (size_.Rows < 2 || size_.Cols < 2 || !(size_.CellSize > 0) || !std::isfinite(size_.CellSize))
        throw RangeError("A generated site needs at least 2 rows and 2 columns and a positive cell size (asked for " +
                         std::to_string(size_.Rows) + " rows, " + std::to_string(size_.Cols) + " columns).");
}

TBaySite::Zone TBaySite::ZoneAt(int32_t Row, int32_t Col) const
{
    // Cell centres as fractions of the width (x, west to east) and height
    // (y, north to south).
    const double x = (Col + 0.5) / size_.Cols;
    const double y = (Row + 0.5) / size_.Rows;
    // Smooth ground: a plain sloping east, wrinkled at a 24th and a 48th of
    // the width.
    const double wrinkle = 0.07 * ValueNoise(Ground, 24 * x, 16 * y) + 0.03 * ValueNoise(Detail, 48 * x, 32 * y);
    double ground = 3.2 - 4.62 * x + wrinkle;
    // In the south the marsh reaches the lagoon: the flats there stand a
    // marsh's height higher.
    const double south = Fade(std::clamp((y - 0.74) / 0.06, 0.0, 1.0));
    if (ground < -0.05 && ground >= -0.35) ground += 0.32 * south;
    const double jitter = 0.012 * (2 * Hash01(Jitter, Row, Col) - 1);

    // The barrier beach, its inlet and the ocean.
    const double barrier = 0.8875 + 0.006 * ValueNoise(Barrier, 0, 20 * y);
    const double ocean = 0.9375 + 0.004 * ValueNoise(Barrier, 7, 20 * y);
    const bool inlet = y > 0.83 && y < 0.9;
    if (x >= ocean) return {OpenOcean, -0.95 - 9.0 * (x - ocean) + jitter};
    if (x >= barrier) {
        if (inlet) return {OpenOcean, -1.2 + jitter};
        // A low ridge, highest in the middle.
        const double across = (x - barrier) / (ocean - barrier);
        return {OceanBeach, 0.3 + 0.6 * (1 - std::fabs(2 * across - 1)) + jitter};
    }

    // A hollow in the uplands holds an inland fresh marsh below the salt
    // boundary, cut off from the sea by the higher ground around it.
    const double hx = (x - 0.17) / 0.05, hy = (y - 0.62) / 0.07;
    if (const double d = hx * hx + hy * hy; d < 1) return {InlandFreshMarsh, 0.4 + 0.4 * d + jitter};

    // The tidal creek, from the lagoon west into the uplands, narrowing.
    if (x > CreekHead && x < CreekMouth) {
        const Creek k = CreekAt(x);
        const double off = std::fabs(y - k.Centre);
        if (off < k.Half) return {EstuarineWater, -0.4 - 0.6 * (1 - off / k.Half) + jitter};
    }

    const double e = ground + jitter;
    if (ground >= 1.6) return {y < 0.225 ? DevelopedDry : UndevelopedDry, e};
    if (ground >= 1.1) return {Swamp, e};
    if (ground >= 0.85) return {TransMarsh, e};
    if (ground >= 0.45) return {IrregFloodMarsh, e};
    if (ground >= -0.05) return {RegFloodMarsh, e};
    if (ground >= -0.35) return {TidalFlat, e};
    // The lagoon deepens towards the barrier.
    return {EstuarineWater, -0.35 + 2.5 * (ground + 0.35) + jitter};
}

int32_t TBaySite::Category(int32_t Row, int32_t Col) const { return ZoneAt(Row, Col).Code; }

float TBaySite::Elevation(int32_t Row, int32_t Col) const
{
    return static_cast<float>(RoundTo(ZoneAt(Row, Col).Elev, 0.001));
}

float TBaySite::Slope(int32_t Row, int32_t Col) const
{
    return static_cast<float>(RoundTo(0.075 + 0.2 * Hash01(SlopeNoise, Row, Col), 0.001));
}

float TBaySite::Value(SiteLayer Layer, int32_t Row, int32_t Col) const
{
    const double rows = size_.Rows, cols = size_.Cols;
    switch (Layer) {
        case SiteLayer::Categories: return static_cast<float>(Category(Row, Col));
        case SiteLayer::Elevation: return Elevation(Row, Col);
        case SiteLayer::Slope: return Slope(Row, Col);
        // The town behind its dikes, its shore armoured.
        case SiteLayer::Dikes: return Category(Row, Col) == DevelopedDry ? 1.0f : 0.0f;
        // In 2050 a new dike takes in the wetlands north of the town's line.
        case SiteLayer::Dikes2050: {
            const int32_t code = Category(Row, Col);
            const bool north = (Row + 0.5) / rows < 0.225;
            return code == DevelopedDry || (north && (code == Swamp || code == TransMarsh || code == IrregFloodMarsh))
                       ? 1.0f
                       : 0.0f;
        }
        case SiteLayer::Protection: return Category(Row, Col) == DevelopedDry ? 1.0f : -9999.0f;
        case SiteLayer::OutputSites:
            return static_cast<float>((int64_t{Row} * 4 / size_.Rows) * 4 + int64_t{Col} * 4 / size_.Cols + 1);
        case SiteLayer::DatumCorrection: return static_cast<float>(0.1 + 0.2 * Row / rows);
        case SiteLayer::Uplift: return -0.15f;
        case SiteLayer::Salinity: return static_cast<float>(30.0 * Col / cols);
        case SiteLayer::StormSurge10: return static_cast<float>(1.2 + (Row % 10) * 0.01);
        case SiteLayer::StormSurge100: return static_cast<float>(2.1 + (Row % 10) * 0.01);
        case SiteLayer::MouthDistance:
            return static_cast<float>((std::fabs(Row - rows / 2) + (cols - Col)) * size_.CellSize);
    }
    throw RangeError("Unknown layer " + std::to_string(static_cast<int>(Layer)) + " of a generated site.");
}

std::vector<TBaySite::Road> TBaySite::Roads() const
{
    const auto cell = [](double fraction, int32_t n) { return static_cast<double>(Round(fraction * n)); };
    // Shore Road runs east from the uplands along the north of the bay and
    // ends on the flats; Creek Lane runs south through the swamp, across the
    // creek. Both keep to the middle of their row or column of cells.
    const double shoreRow = cell(0.3, size_.Rows) + 0.5, laneCol = cell(0.4, size_.Cols) + 0.5;
    return {{"Shore Road", 1, {{cell(0.2, size_.Cols), shoreRow}, {cell(0.72, size_.Cols), shoreRow}}},
            {"Creek Lane", 2, {{laneCol, cell(0.25, size_.Rows)}, {laneCol, cell(0.75, size_.Rows)}}}};
}

std::vector<TBaySite::Point> TBaySite::Points() const
{
    struct Place {
        const char* name;
        const char* kind;
        double x, y;  // fractions of the width and the height
    };
    static constexpr Place places[] = {{"Town well", "well", 0.12, 0.1},    {"Mill pump", "pump", 0.45, 0.2},
                                       {"Marsh gauge", "gauge", 0.6, 0.62}, {"Creek pump", "pump", 0.5, 0.44},
                                       {"South well", "well", 0.3, 0.85},   {"Lagoon gauge", "gauge", 0.7, 0.9}};
    std::vector<Point> points;
    for (const Place& p : places)
        points.push_back({p.name, p.kind,
                          {static_cast<int32_t>(p.x * size_.Cols) + 0.5, static_cast<int32_t>(p.y * size_.Rows) + 0.5}});
    return points;
}

const std::vector<SiteLayer>& ExampleLayers()
{
    // The distance to the river mouth makes every step compute the tide-line
    // distances and the SAV probability.
    static const std::vector<SiteLayer> layers = {SiteLayer::Categories, SiteLayer::Elevation, SiteLayer::Slope,
                                                  SiteLayer::MouthDistance};
    return layers;
}

const std::vector<SiteLayer>& AllLayers()
{
    static const std::vector<SiteLayer> layers = {
        SiteLayer::Categories, SiteLayer::Elevation,    SiteLayer::Slope,           SiteLayer::Dikes,
        SiteLayer::Protection, SiteLayer::OutputSites,  SiteLayer::DatumCorrection, SiteLayer::Uplift,
        SiteLayer::Salinity,   SiteLayer::StormSurge10, SiteLayer::StormSurge100,   SiteLayer::MouthDistance,
        SiteLayer::Dikes2050};
    return layers;
}

std::string LayerFile(SiteLayer Layer)
{
    switch (Layer) {
        case SiteLayer::Categories: return "nwi";
        case SiteLayer::Elevation: return "dem";
        case SiteLayer::Slope: return "slope";
        case SiteLayer::Dikes: return "dikes";
        // The run finds a year's dikes beside the dike raster by name.
        case SiteLayer::Dikes2050: return "dikes2050";
        case SiteLayer::Protection: return "imp";
        case SiteLayer::OutputSites: return "ros";
        case SiteLayer::DatumCorrection: return "vd";
        case SiteLayer::Uplift: return "uplift";
        case SiteLayer::Salinity: return "sal";
        // The engine finds the 100-year raster from the 10-year one's name.
        case SiteLayer::StormSurge10: return "surge00_010";
        case SiteLayer::StormSurge100: return "surge00_100";
        case SiteLayer::MouthDistance: return "d2m";
    }
    throw RangeError("Unknown layer " + std::to_string(static_cast<int>(Layer)) + " of a generated site.");
}

void AssignLayer(TQUELM_Simulation& Sim, SiteLayer Layer, const std::string& FN)
{
    switch (Layer) {
        case SiteLayer::Categories: Sim.NWIFileN = FN; return;
        case SiteLayer::Elevation: Sim.ElevFileN = FN; return;
        case SiteLayer::Slope: Sim.SLPFileN = FN; return;
        case SiteLayer::Dikes: Sim.DikFileN = FN; return;
        case SiteLayer::Protection: Sim.IMPFileN = FN; return;
        case SiteLayer::OutputSites: Sim.ROSFileN = FN; return;
        case SiteLayer::DatumCorrection: Sim.VDFileN = FN; return;
        case SiteLayer::Uplift: Sim.UpliftFileN = FN; return;
        case SiteLayer::Salinity: Sim.SalFileN = FN; return;
        case SiteLayer::StormSurge10: Sim.StormFileN = FN; return;
        case SiteLayer::StormSurge100: return;  // found beside the 10-year raster
        case SiteLayer::Dikes2050: return;     // found beside the dike raster in 2050
        case SiteLayer::MouthDistance: Sim.D2MFileN = FN; return;
    }
    throw RangeError("Unknown layer " + std::to_string(static_cast<int>(Layer)) + " of a generated site.");
}

std::vector<TPoint> TBaySite::SalinityStations() const
{
    // The channel's corners, head first.
    const std::unique_ptr<TFWFlow> creek = CreekFlow(size_);
    std::vector<TPoint> channel = creek->OriginArr();
    if (!creek->MouthArr().empty()) channel.push_back(creek->MouthArr().back());
    if (channel.empty()) channel.push_back(CellAt(size_, CreekMouth, CreekAt(CreekMouth).Centre));
    std::vector<TPoint> stations;
    for (size_t k = 0; k < channel.size(); k += 2) stations.push_back(channel[k]);
    if (!(stations.back() == channel.back())) stations.push_back(channel.back());
    return stations;
}

void TBaySite::Configure(TQUELM_Simulation& Sim) const
{
    std::ostringstream descrip;
    descrip << "A synthetic bay of " << size_.Cols << " x " << size_.Rows << " cells of " << size_.CellSize
            << " m: dry land to the west, marshes, tidal flats, a creek, a lagoon behind a barrier beach and the "
               "ocean to the east.";
    Sim.SimName = "Bay example";
    Sim.Descrip = descrip.str();
    TSite& site = Sim.Site;
    site.ReadRows = size_.Rows;
    site.ReadCols = size_.Cols;
    site.LLXCorner = size_.XLL;
    site.LLYCorner = size_.YLL;
    site.ReadScale = size_.CellSize;

    TSubSite& g = site.GlobalSite;
    g.Description = "Bay";
    g.NWI_Photo_Date = g.DEM_date = 2010;
    g.Historic_trend = 3.0;
    g.Historic_Eustatic_trend = 1.7;
    g.GTideRange = 1.4;
    g.SaltElev = 0.9;
    g.InundElev = {0.9, 1.1, 1.3, 1.8, 2.3};
    g.MarshErosion = 1.8;
    g.SwampErosion = 1.0;
    g.TFlatErosion = 0.5;
    g.FixedRegFloodAccr = 3.9;
    g.FixedIrregFloodAccr = 3.0;
    g.FixedTideFreshAccr = 4.0;
    g.InlandFreshAccr = 2.0;
    g.MangroveAccr = 7.0;
    g.TSwampAccr = 1.1;
    g.SwampAccr = 0.3;
    g.Fixed_TF_Beach_Sed = 0.5;
    // Waves erode the marsh edges, with the depths of the lagoon and the
    // creek as the cells give them.
    g.USE_Wave_Erosion = true;
    g.WE_Alpha = 2.5;
    g.WE_Has_Bathymetry = true;

    // Sea breezes: mostly from the east and south-east, light to fresh.
    static constexpr std::array<double, 16> fromDirection = {0.14, 0.09, 0.08, 0.05, 0.05, 0.04, 0.05, 0.04,
                                                             0.04, 0.04, 0.06, 0.06, 0.07, 0.06, 0.09, 0.04};
    static constexpr std::array<double, 7> bySpeed = {0.05, 0.15, 0.25, 0.25, 0.15, 0.10, 0.05};
    for (size_t d = 0; d < fromDirection.size(); ++d)
        for (size_t s = 0; s < bySpeed.size(); ++s) Sim.WindRose[d][s] = RoundTo(100 * fromDirection[d] * bySpeed[s], 1e-6);

    Sim.IPCC_Scenarios.fill(false);
    Sim.IPCC_Estimates.fill(false);
    Sim.Fixed_Scenarios.fill(false);
    Sim.Fixed_Scenarios[0] = true;  // 1 m by 2100
    Sim.Prot_To_Run = {true, false, false};
    Sim.TimeStep = 25;
    Sim.MaxYear = 2100;
    Sim.Display_Screen_Maps = false;
    Sim.QA_Tools = false;
    Sim.SaveGIS = true;
    Sim.SaveSalinityGIS = true;
    Sim.GISOptions.WriteEachYear = false;
    Sim.GISOptions.Years = " 2100";
    Sim.OutputFileN = "bay";

    // Low land floods only where the sea reaches it.
    Sim.CheckConnectivity = true;
    Sim.FWFlows.clear();
    Sim.FWFlows.push_back(CreekFlow(size_));
}

namespace {

void WriteRaster(const TBaySite& Site, SiteLayer Layer, const std::string& FN)
{
    const TSiteSize& s = Site.Size();
    TQUELMOutputFile out(s.Cols, s.Rows, s.XLL, s.YLL, s.CellSize, FN);
    std::string msg;
    if (!out.WriteHeader(false, msg)) throw QuelmError(msg);
    for (int32_t r = 0; r < s.Rows; ++r) {
        for (int32_t c = 0; c < s.Cols; ++c)
            out.WriteNextNumber(Site.Value(Layer, r, c), r == s.Rows - 1 && c == s.Cols - 1);
        out.CR();
    }
    out.Close();
}

// The example is run at once when the program opens it; a saved simulation
// never asks for that itself.
void MarkExecuteImmediately(const std::string& FN)
{
    std::string text;
    {
        std::ifstream in(FN, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    const std::string off = "ExecuteImmediately:FALSE\r\n";
    const size_t at = text.find(off);
    if (at == std::string::npos) throw QuelmError("The simulation file " + FN + " has no ExecuteImmediately line.");
    text.replace(at, off.size(), "ExecuteImmediately:TRUE\r\n");
    std::ofstream out(FN, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw QuelmError("Cannot write the simulation file " + FN + ".");
}

RunGrid GridOf(const TSiteSize& s) { return {s.Rows, s.Cols, s.XLL, s.YLL, s.CellSize}; }

// The road and point layers as the map window's "Import Shapefile" makes
// them from the site's bay_roads and bay_wells (classes from CLASS): their
// pieces and points in Sim, and the shapefiles the import saves, "roads" and
// "wells", as the layers' files.
std::vector<std::string> WriteInfrastructure(const TBaySite& Site, const std::string& Folder, TQUELM_Simulation& Sim)
{
    const RunGrid grid = GridOf(Site.Size());
    const auto file = [&](const std::string& name) { return (fs::path(Folder) / name).string(); };
    const auto onMap = [&](int32_t Row, int32_t Col) { return Site.Category(Row, Col) != NoCategory; };

    const DbfTable roadTable = DbfTable::Open(file("bay_roads.dbf"));
    const int classField = roadTable.FieldIndex("CLASS");
    auto roadLayer = std::make_unique<TRoadInfrastructure>(&Sim);
    roadLayer->IDName = "Bay roads";
    CutRoads(*roadLayer, grid, onMap, ReadShapefile(file("bay_roads.shp")),
             [&](int32_t shp) { return roadTable.WholeNumber(shp, classField).value_or(-999); });
    WriteRoadPieces(*roadLayer, grid, file("roads.shp"), file("bay_roads.shp"));
    roadLayer->InputFName = "roads.shp";
    Sim.RoadsInf.push_back(std::move(roadLayer));

    auto pointLayer = std::make_unique<TPointInfrastructure>(&Sim);
    pointLayer->IDName = "Wells and pumps";
    PlacePoints(*pointLayer, grid, onMap, ReadShapefile(file("bay_wells.shp")));
    WriteInfrastructurePoints(*pointLayer, grid, file("wells.shp"), file("bay_wells.shp"));
    pointLayer->InputFName = "wells.shp";
    Sim.PointInf.push_back(std::move(pointLayer));

    std::vector<std::string> written;
    for (const char* name : {"roads.shp", "roads.shx", "roads.dbf", "wells.shp", "wells.shx", "wells.dbf"})
        written.push_back(file(name));
    return written;
}

}  // namespace

std::vector<std::string> WriteSiteShapes(const TBaySite& Site, const std::string& Folder)
{
    const TSiteSize& size = Site.Size();
    const RunGrid grid = GridOf(size);
    // A point at fractions (x of the width from the west, y of the height
    // from the north) of the site, in map units.
    const auto at = [&](double x, double y) {
        return ShapeVertex{size.XLL + x * size.Cols * size.CellSize, size.YLL + (1 - y) * size.Rows * size.CellSize};
    };
    const auto part = [&](std::initializer_list<std::pair<double, double>> xy) {
        std::vector<ShapeVertex> v;
        for (const auto& [x, y] : xy) v.push_back(at(x, y));
        return v;
    };
    const auto shape = [](std::vector<ShapeVertex> p, const std::string& name, AttributeValue value) {
        return ShapeToWrite{{std::move(p)}, {name, std::move(value)}};
    };
    std::vector<std::string> written;
    const auto write = [&](const char* base, int kind, std::vector<DbfField> fields,
                           const std::vector<ShapeToWrite>& shapes) {
        const std::string shp = WriteShapefile((fs::path(Folder) / (std::string(base) + ".shp")).string(), kind,
                                               fields, shapes);
        for (const char* ext : {".shp", ".shx", ".dbf"}) written.push_back(ShapefileCompanion(shp, ext));
    };
    write("bay_zones", ShapeKind::Polygon, {{"NAME", 'C', 20, 0}, {"ID", 'N', 6, 0}},
          {shape(part({{0.46, 0.06}, {0.70, 0.06}, {0.72, 0.22}, {0.66, 0.34}, {0.46, 0.30}, {0.46, 0.06}}),
                 "North marsh", 1.0),
           shape(part({{0.46, 0.58}, {0.68, 0.56}, {0.74, 0.78}, {0.70, 0.96}, {0.46, 0.96}, {0.46, 0.58}}),
                 "South marsh", 2.0),
           shape(part({{0.30, 0.52}, {0.55, 0.40}, {0.78, 0.33}, {0.78, 0.42}, {0.55, 0.50}, {0.30, 0.62},
                       {0.30, 0.52}}),
                 "Creek", 3.0)});
    std::vector<ShapeToWrite> roads;
    for (const TBaySite::Road& r : Site.Roads()) {
        std::vector<ShapeVertex> line;
        for (const DPoint& p : r.Line) line.push_back(CellToMap(grid, p));
        roads.push_back(shape(std::move(line), r.Name, static_cast<double>(r.Class)));
    }
    write("bay_roads", ShapeKind::Line, {{"NAME", 'C', 20, 0}, {"CLASS", 'N', 6, 0}}, roads);
    std::vector<ShapeToWrite> wells;
    for (const TBaySite::Point& p : Site.Points()) wells.push_back(shape({CellToMap(grid, p.Where)}, p.Name, p.Kind));
    write("bay_wells", ShapeKind::Point, {{"NAME", 'C', 20, 0}, {"KIND", 'C', 8, 0}}, wells);
    return written;
}

std::vector<std::string> WriteSite(const TBaySite& Site, const std::string& Folder,
                                   const std::vector<SiteLayer>& Layers, RasterFormat Format,
                                   const std::string& SimulationFile)
{
    const std::string ext = Format == RasterFormat::Ascii ? ".asc" : ".qub";
    std::vector<std::string> written;
    TQUELM_Simulation sim(false);
    for (SiteLayer layer : Layers) {
        const std::string name = LayerFile(layer) + ext;
        const std::string path = (fs::path(Folder) / name).string();
        WriteRaster(Site, layer, path);
        AssignLayer(sim, layer, name);
        written.push_back(path);
    }
    for (const std::string& f : WriteSiteShapes(Site, Folder)) written.push_back(f);
    if (!SimulationFile.empty()) {
        for (const std::string& f : WriteInfrastructure(Site, Folder, sim)) written.push_back(f);
        Site.Configure(sim);
        const std::string path = (fs::path(Folder) / SimulationFile).string();
        sim.Save(path);
        std::string ext = fs::path(path).extension().string();
        for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (ext == ".txt") MarkExecuteImmediately(path);
        written.push_back(path);
    }
    return written;
}

void WriteSalinityStations(const TBaySite& Site, const std::string& FileN)
{
    const TSiteSize& size = Site.Size();
    const std::vector<TPoint> stations = Site.SalinityStations();
    const auto n = static_cast<int32_t>(stations.size());
    Workbook book;
    book.SetCreated(1262304000);  // 2010-01-01, so that the file is the same every time
    Worksheet& s = book.AddSheet("Stations");
    s.SetCell(1, 1, "Number of stations");
    s.SetCell(2, 1, static_cast<double>(n));
    s.SetCell(3, 1, "Station");
    s.SetCell(3, 2, "Easting (m)");
    s.SetCell(3, 3, "Northing (m)");
    for (int c = 1; c <= 3; ++c) s.SetBold(3, c);
    for (int32_t i = 0; i < n; ++i) {
        const TPoint& p = stations[static_cast<size_t>(i)];
        s.SetCell(i + 4, 1, "S" + std::to_string(i + 1));
        s.SetCell(i + 4, 2, size.XLL + (p.X + 0.5) * size.CellSize);
        s.SetCell(i + 4, 3, size.YLL + (size.Rows - p.Y - 0.5) * size.CellSize);
    }
    s.AutoFitColumns(1, 3);

    Worksheet& r = book.AddSheet("Salinities");
    r.SetCell(1, 1, "RSLR (m)");
    r.SetCell(1, 2, "Flow (m3/s)");
    for (int32_t i = 0; i < n; ++i) r.SetCell(1, i + 3, "S" + std::to_string(i + 1));
    for (int32_t c = 1; c <= n + 2; ++c) r.SetBold(1, c);
    // A run picks the records of the creek's mean flow in its year, so there
    // are records for the flow of every year the example runs. Fresh at the
    // head and salty at the mouth; saltier with a higher sea, fresher with
    // more river water.
    const std::unique_ptr<TFWFlow> creek = CreekFlow(size);
    int32_t row = 2;
    for (const int32_t year : {2010, 2025, 2050, 2075, 2100}) {
        const double flow = creek->FlowByYear(year);
        for (const double rise : {0.0, 0.5, 1.0, 1.5, 2.0}) {
            r.SetCell(row, 1, rise);
            r.SetCell(row, 2, flow);
            for (int32_t i = 0; i < n; ++i) {
                const double toSea = n > 1 ? static_cast<double>(i) / (n - 1) : 1;
                const double sal = (0.5 + 27.5 * toSea * toSea + rise * (2 + 6 * toSea)) * std::sqrt(3 / flow);
                r.SetCell(row, i + 3, RoundTo(std::min(sal, 34.0), 0.1));
            }
            ++row;
        }
    }
    r.AutoFitColumns(1, n + 2);
    book.Save(SpreadsheetTargetFor(FileN));
}

std::vector<std::string> WriteStationWorkbooks(const TBaySite& Site, const std::string& Folder)
{
    std::vector<std::string> written;
    for (const char* name : {"bay_stations.xls", "bay_stations.xlsx"}) {
        written.push_back((fs::path(Folder) / name).string());
        WriteSalinityStations(Site, written.back());
    }
    return written;
}

std::vector<std::string> WriteExample(const std::string& Folder, TSiteSize Size)
{
    const TBaySite site(Size);
    std::vector<std::string> written = WriteSite(site, Folder, ExampleLayers(), RasterFormat::Ascii, "bay.txt");
    for (std::string& f : WriteStationWorkbooks(site, Folder)) written.push_back(std::move(f));
    return written;
}

}  // namespace quelm::sitegen
