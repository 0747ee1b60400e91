/*
 * Turns the category rasters of an uncertainty run into one table row per iteration, polygon and
 * year. ReadUncertLog and FindUncertRasters find out which rasters exist, and
 * ExtractPolygonResults drives the rest. It converts the polygons to spans of cells once, as those
 * do not change from raster to raster, then reads each raster, counts its codes and edges per
 * polygon, derives the aggregate classes and formats the rows. The WetlandArray carries the counts
 * between these steps: CountCells must fill it before Vorns_Wetland_Aggregate, and both must run
 * before PolygonResultRow. Failures travel as QuelmError; a halt by the user has its own
 * exception.
 */
#include "engine/polygon_results.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "core/errors.h"
#include "core/number_format.h"
#include "core/progress.h"
#include "core/raster_files.h"
#include "core/replace_file.h"
#include "core/shared_routines.h"
#include "core/text_file.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

// The text after the first "=" of a log line, without blanks at either end.
std::string AfterEquals(const std::string& Line)
{
    const size_t at = Line.find('=');
    if (at == std::string::npos) throw QuelmError("No = char found in \"" + Line + "\"");
    return Trim(std::string_view(Line).substr(at + 1));
}

// The whole text must be a number that fits 32 bits: "12a", an empty text and 3000000000 are all
// refused. std::from_chars takes a leading "-" but no "+", so the plus is removed first.
int32_t WholeNumber(const std::string& Text, const std::string& FileN, int Line)
{
    std::string_view s(Text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        throw QuelmError("'" + Text + "' is not a valid integer value (" + FileN + ", line " + std::to_string(Line) +
                         ")");
    return v;
}

bool ParseNumber(std::string_view s, double& v)
{
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also accepts "inf" and "nan", which the finiteness test refuses.
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}

bool IsMarsh(uint8_t c) { return c == 6 || c == 8 || c == 9 || c == 20; }
bool IsWater(uint8_t c) { return c == 11 || c == 13 || (c >= 15 && c <= 19); }

// "<n>_<stem>, <year>,_GIS.<ASC|QUB>": its number and year.
bool ParseRasterName(const std::string& Name, const std::string& Stem, int32_t& Number, int32_t& Year)
{
    // Reads the run of digits at from and leaves to one past it. At most nine digits are taken, so
    // the value (999999999 at most) fits an int32_t and the conversion needs no check.
    const auto digits = [](std::string_view s, size_t from, size_t& to, int32_t& value) {
        to = from;
        while (to < s.size() && s[to] >= '0' && s[to] <= '9') ++to;
        if (to == from || to - from > 9) return false;
        std::from_chars(s.data() + from, s.data() + to, value);
        return true;
    };
    const std::string_view s(Name);
    size_t at = 0;
    if (!digits(s, 0, at, Number)) return false;
    const std::string middle = "_" + Stem + ", ";
    if (s.substr(at, middle.size()) != middle) return false;
    at += middle.size();
    size_t end = 0;
    if (!digits(s, at, end, Year)) return false;
    // The whole rest of the name is compared, so a name with anything after the extension does not
    // match, while upper and lower case count as the same.
    const std::string tail = LowerCase(s.substr(end));
    return tail == ",_gis.asc" || tail == ",_gis.qub";
}

// The user halted the extraction from the progress window.
struct Halted {};

int Percent(int64_t done, int64_t total)
{
    // With nothing to do the gauge is full, which also avoids dividing by zero. The division
    // rounds down: 3 of 8 steps give 37.
    return total <= 0 ? 100 : static_cast<int>(std::min<int64_t>(done * 100 / total, 100));
}

}  // namespace

UncertLogInfo ReadUncertLog(const std::string& LogN)
{
    TextReader in(LogN);
    std::string line;
    int number = 0;
    bool found = false;
    while (in.ReadLine(line)) {
        // Counts the lines read, so that an error about a count can name its line.
        ++number;
        if (!line.empty() && line[0] == '~') {
            found = true;
            break;
        }
    }
    if (!found) throw QuelmError("Technical Details for Uncert Viewer Not Found");
    UncertLogInfo info;
    std::string folder = fs::path(LogN).parent_path().string();
    // A log named without a folder leaves this empty, and FindUncertRasters then searches the
    // current folder.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    info.BaseDir = folder;
    info.BaseFileName = AfterEquals(line);
    // Takes the next line whatever its key is; what only serves the message for a log that ends
    // too early. The order of the two calls below therefore decides which value is which.
    const auto next = [&](const char* what) {
        if (!in.ReadLine(line)) throw QuelmError("The uncertainty log " + LogN + " ends before its " + what + " line");
        ++number;
        return WholeNumber(AfterEquals(line), LogN, number);
    };
    info.NumIter = next("\"~NUM_ITER=\"");
    info.TimeZero = next("\"~TIME_ZERO=\"");
    // This line is optional: at the end of the log, or with another key, GISStart stays unset.
    // number is not advanced for it, hence the + 1 in the message.
    if (in.ReadLine(line) && line.rfind("~GIS_START=", 0) == 0) info.GISStart = WholeNumber(AfterEquals(line), LogN, number + 1);
    return info;
}

std::string UncertRasterSet::RasterName(int32_t Iteration, size_t YearIndex) const
{
    const std::string base = Folder + std::to_string(IterationNumber(Iteration)) + "_" + Stem + ", " +
                             std::to_string(Years.at(YearIndex)) + ",_GIS";
    // With the error code a path that cannot be examined counts as absent instead of throwing.
    // When none of the names exists the ".ASC" one is returned, so the reader's error has a file
    // to name.
    std::error_code ec;
    for (const char* ext : {".ASC", ".QUB", ".asc", ".qub"})
        if (fs::exists(base + ext, ec)) return base + ext;
    return base + ".ASC";
}

UncertRasterSet FindUncertRasters(const UncertLogInfo& Log)
{
    UncertRasterSet set;
    set.Folder = Log.BaseDir;
    set.Iterations = Log.NumIter;
    // The run's own names keep the file name's extension; earlier versions
    // dropped it.
    std::vector<std::string> stems{Log.BaseFileName};
    // For "Run.txt" this gives "Run". Both stems are tried, the full name first, so it wins when
    // the folder holds rasters of both kinds.
    const std::string bare = fs::path(Log.BaseFileName).replace_extension().string();
    if (bare != Log.BaseFileName) stems.push_back(bare);
    set.Stem = bare;

    // One map per stem. The ordering matters: the lowest number is found by a search, and the
    // years come out ascending and once each, even when a year has both an ".ASC" and a ".QUB"
    // raster.
    std::vector<std::map<int32_t, std::set<int32_t>>> found(stems.size());  // number -> years
    std::error_code ec;
    const fs::path folder = Log.BaseDir.empty() ? fs::path(".") : fs::path(Log.BaseDir);
    // A folder that cannot be listed ends the loop without an exception; the result then has no
    // years.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (size_t k = 0; k < stems.size(); ++k) {
            int32_t number = 0, year = 0;
            if (ParseRasterName(name, stems[k], number, year)) found[k][number].insert(year);
        }
    }
    for (size_t k = 0; k < stems.size(); ++k) {
        // Without a start number in the log, upper_bound(0) gives the lowest number above 0: of 0,
        // 3 and 4 it picks 3. With one, only exactly that number will do.
        const auto first = Log.GISStart ? found[k].find(*Log.GISStart) : found[k].upper_bound(0);
        if (first == found[k].end() || first->first <= 0) continue;
        set.Stem = stems[k];
        set.FirstNumber = first->first;
        for (const int32_t year : first->second)
            if (year >= Log.TimeZero) set.Years.push_back(year);
        break;
    }
    // The log's number holds even when no raster of it was found.
    if (Log.GISStart) set.FirstNumber = *Log.GISStart;
    return set;
}

// Scans each polygon row by row: it collects where the edges cross a row's centre line, sorts the
// crossings and fills between pairs. A polygon that covers no cell centre still gets an empty
// entry, so the index in the result remains the polygon's index.
std::vector<std::vector<CellSpan>> CellsInPolygons(const RunGrid& Grid, const ShapeList& Polygons)
{
    std::vector<std::vector<CellSpan>> result;
    result.reserve(Polygons.Shapes.size());
    for (const ShapeRecord& shape : Polygons.Shapes) {
        std::vector<CellSpan>& spans = result.emplace_back();
        // The crossings of each row's centre line with the rings' edges.
        std::map<int32_t, std::vector<double>> crossings;
        for (const std::vector<ShapeVertex>& ring : shape.Parts) {
            const size_t n = ring.size();
            // The modulo joins the last vertex to the first. If the ring already repeats its first
            // vertex, that extra edge has no height and is skipped below, as are horizontal edges,
            // which would divide by zero in the interpolation.
            for (size_t k = 0; k < n; ++k) {
                const DPoint a = MapToCell(Grid, ring[k].X, ring[k].Y);
                const DPoint b = MapToCell(Grid, ring[(k + 1) % n].X, ring[(k + 1) % n].Y);
                if (a.Y == b.Y) continue;
                // Rows whose centre r + 0.5 lies in [min Y, max Y).
                const double lo = std::max(std::ceil(std::min(a.Y, b.Y) - 0.5), 0.0);
                // An edge from Y 1.2 to 3.5 gives rows 1 and 2; the centre 3.5 of row 3 is left to
                // the edge that goes on from there. This half-open range keeps a vertex lying on a
                // centre line from being counted twice where the outline passes through it, so
                // crossings stay paired. The limits also keep the rows inside the grid.
                const double hi = std::min(std::ceil(std::max(a.Y, b.Y) - 0.5) - 1, Grid.Rows - 1.0);
                for (double r = lo; r <= hi; ++r) {
                    const double y = r + 0.5;
                    crossings[static_cast<int32_t>(r)].push_back(a.X + (y - a.Y) * (b.X - a.X) / (b.Y - a.Y));
                }
            }
        }
        for (auto& [row, xs] : crossings) {
            // The crossings of all rings are sorted together, which is what leaves holes out: an
            // outer ring crossed at 2 and 9 with a hole from 4 to 6 gives the pairs 2 to 4 and 6
            // to 9, that is columns 2, 3 and 6 to 8.
            std::sort(xs.begin(), xs.end());
            for (size_t k = 0; k + 1 < xs.size(); k += 2) {
                // Columns whose centre c + 0.5 lies in [x0, x1).
                const double c0 = std::clamp(std::ceil(xs[k] - 0.5), 0.0, static_cast<double>(Grid.Cols));
                const double c1 = std::clamp(std::ceil(xs[k + 1] - 0.5), 0.0, static_cast<double>(Grid.Cols));
                // The clamping came before the conversion to integers, so Col1 is at most Cols. A
                // pair with no column centre between its crossings adds no span.
                if (c1 > c0) spans.push_back({row, static_cast<int32_t>(c0), static_cast<int32_t>(c1)});
            }
        }
    }
    return result;
}

// Only adds to A, so the caller clears it first. Neighbours are looked up in the whole map, not
// just in the spans, so edges along the polygon's outline count by what lies beyond it.
void CountCells(const std::vector<uint8_t>& CatMap, const RunGrid& Grid, const std::vector<CellSpan>& Spans,
                WetlandArray& A)
{
    const int64_t cols = Grid.Cols;
    const auto code = [&](int64_t r, int64_t c) { return CatMap[static_cast<size_t>(r * cols + c)]; };
    for (const CellSpan& span : Spans)
        for (int32_t c = span.Col0; c < span.Col1; ++c) {
            const uint8_t cat = code(span.Row, c);
            // Both values would index outside the counters: 0 gives entry -1 and OtherCode entry
            // 254 of an array of 38.
            if (cat == 0 || cat == OtherCode) continue;
            ++A[static_cast<size_t>(cat - 1)];
            if (!IsMarsh(cat)) continue;
            // The edges of a marsh cell; edges at the map's border count as neither.
            const int64_t neighbours[4][2] = {{span.Row - 1, c}, {span.Row + 1, c}, {span.Row, c - 1}, {span.Row, c + 1}};
            for (const auto& [r, k] : neighbours) {
                if (r < 0 || k < 0 || r >= Grid.Rows || k >= Grid.Cols) continue;
                const uint8_t n = code(r, k);
                // A water neighbour counts in both entries, since it is not marsh either. A marsh
                // cell with one water and three dry neighbours adds 1 to entry 37 and 4 to entry
                // 36; a neighbour without data also counts as not marsh.
                if (IsWater(n)) ++A[37];
                if (!IsMarsh(n)) ++A[36];
            }
        }
}

void Vorns_Wetland_Aggregate(WetlandArray& A)
{
    // Takes category codes, which are one above their entries. The sums read only code entries (0
    // to 25) and overwrite the class entries, so the result does not depend on the order of the
    // lines below.
    const auto sum = [&](std::initializer_list<int> codes) {
        int64_t s = 0;
        for (const int c : codes) s += A[static_cast<size_t>(c - 1)];
        return s;
    };
    A[26] = sum({1, 2, 25});
    A[27] = sum({3, 4, 5, 22});
    A[28] = sum({15, 16, 17, 18, 19});
    A[29] = sum({10, 11, 12, 13, 14});
    A[30] = sum({8});
    A[31] = sum({7, 9, 20, 26});
    A[32] = sum({6, 23});
}

std::string PolygonResultRow(int32_t Year, int32_t Site, int32_t Iteration, const WetlandArray& A, double RunScale,
                             std::optional<double> Length)
{
    const double cellArea = RunScale * RunScale;
    std::string row = std::to_string(Year) + ",Site " + std::to_string(Site + 1) + ",Iteration " +
                      std::to_string(Iteration) + ",N A,N A,N A";
    const auto add = [&](double v) { row += "," + FormatGeneral(v, 8); };
    // Cell counts become hectares: with cells of 30 m, 100 cells are 90000 m2, written as 9.
    for (int k = 0; k < 26; ++k) add(static_cast<double>(A[static_cast<size_t>(k)]) * cellArea / 10000);
    row += ",-9999";
    for (int k = 26; k <= 32; ++k) add(static_cast<double>(A[static_cast<size_t>(k)]) * cellArea / 10000);
    // An edge is one cell side long, so edges times RunScale give a length.
    add(static_cast<double>(A[37]) * RunScale);
    double P = static_cast<double>(A[36]) * RunScale;
    // Entries are one below their codes: 5 to 8 and 19 are codes 6 to 9 and 20. M stays in square
    // metres, P in metres.
    double M = static_cast<double>(A[5] + A[6] + A[7] + A[8] + A[19]) * cellArea;
    // Without marsh both become 1, which keeps the divisions by M defined; the edge density column
    // then reads 1.
    if (M < 1e-10) P = M = 1;
    // 2 * sqrt(pi / M) is the perimeter per area of a circle of area M, so the index is the marsh
    // area in hectares scaled by how close its outline comes to a circle. A square of 10 by 10
    // cells of 10 m with no marsh around it has M 10000 and P 400: 0.76 / 0.7646, or about 0.994.
    const double denominator = 0.8 - 2 * std::sqrt(M_PI / M);
    // At a marsh area of 4 pi / 0.64 m2 the index has no value.
    if (std::fabs(denominator) < 1e-12) row += ",-9999";
    else add((M / 10000) * (0.8 - P / M) / denominator);
    add(P / M);
    // Area over length gives a width in metres; a length of 0 gives 0 instead of a division.
    // Without a length table the row has one column fewer.
    if (Length) add(*Length < 1e-10 ? 0 : static_cast<double>(A[30] + A[31]) * cellArea / *Length);
    return row;
}

std::vector<uint8_t> ReadCategoryRaster(const std::string& FileN, const RunGrid& Grid, int64_t& OtherCodes)
{
    TQUELMInputFile in(FileN);
    std::string error;
    if (!in.PrepareFileForReading(error)) throw QuelmError("Error Reading File " + FileN + "\n" + error);
    if (in.fRow != Grid.Rows || in.fCol != Grid.Cols)
        throw QuelmError("Error Reading File " + FileN + "\nIt has " + std::to_string(in.fRow) + " rows and " +
                         std::to_string(in.fCol) + " columns; the map has " + std::to_string(Grid.Rows) + " rows and " +
                         std::to_string(Grid.Cols) + " columns.");
    std::vector<uint8_t> map(static_cast<size_t>(int64_t{Grid.Rows} * Grid.Cols));
    for (uint8_t& cell : map) {
        float v = 0;
        if (!in.GetNextNumber(v)) throw QuelmError("Error Reading File " + FileN + "\n" + in.ReadError());
        // Written as a negation so that a NaN lands here too, along with negative no-data values.
        if (!(v > 0)) {
            cell = 0;
        } else if (v < 27) {
            // The fraction is cut off: 8.7 counts as code 8, and a value between 0 and 1 becomes
            // 0, the same as no data.
            cell = static_cast<uint8_t>(v);
        } else {
            cell = OtherCode;
            // Added to the caller's counter, never reset here, so it runs on over all rasters of
            // an extraction.
            ++OtherCodes;
        }
    }
    return map;
}

std::vector<double> ReadMarshLengths(const std::string& FileN, size_t Polygons, std::string& Warning)
{
    TextReader in(FileN);
    std::string line;
    in.ReadLine(line);  // the header
    std::vector<double> lengths(Polygons, 0);
    for (size_t i = 0; i < Polygons; ++i) {
        // A short table is no error: the vector already holds 0 for every polygon. Lines beyond
        // the last polygon are not read.
        if (!in.ReadLine(line)) {
            Warning = "The length table " + FileN + " has lengths for " + std::to_string(i) + " of the " +
                      std::to_string(Polygons) + " polygons: the others get a mean marsh width of 0.";
            break;
        }
        const size_t comma = line.find(',');
        // A line without a comma is taken whole as the number. Everything after the first comma
        // must be the number, so a further column makes the line invalid.
        const std::string text = Trim(comma == std::string::npos ? line : line.substr(comma + 1));
        if (!ParseNumber(text, lengths[i]))
            throw QuelmError("'" + text + "' is not a valid floating point value (" + FileN + ", line " +
                             std::to_string(i + 2) + ")");
    }
    return lengths;
}

PolygonResultsSummary ExtractPolygonResults(const RunGrid& Grid, const ShapeList& Polygons,
                                            const UncertRasterSet& Rasters,
                                            const std::optional<std::vector<double>>& Lengths,
                                            const std::string& OutputFileN)
{
    PolygonResultsSummary summary;
    TProgress& progress = ProgForm();
    // Cleans up the progress window on every way out, including an exception from a raster.
    struct Done {
        TProgress& p;
        ~Done() { p.Cleanup(); }
    } done{progress};

    progress.Setup("Locating cells in shapefiles", "", "", "", true);
    const std::vector<std::vector<CellSpan>> cells = CellsInPolygons(Grid, Polygons);
    if (!progress.Update2Gages(100, 0)) {
        summary.Stopped = true;
        return summary;
    }

    progress.Setup("Processing Uncert/QUELM Run Data", "", "", "", true);
    const size_t years = Rasters.Years.size(), polygons = cells.size();
    // A negative iteration count is treated as none, in step with the loop below, which then does
    // not run.
    const int64_t steps = int64_t{std::max(Rasters.Iterations, 0)} * static_cast<int64_t>(years);
    int64_t step = 0;
    try {
        WriteReplacing(OutputFileN, [&](const std::string& temp) {
            TextWriter out(temp);
            // Holds one iteration's counts, year by year. Rasters are read a year at a time for
            // all polygons, but rows are written a polygon at a time for all years, so the counts
            // must wait here; this way each raster is read only once.
            std::vector<WetlandArray> counts(years * polygons);
            for (int32_t j = 1; j <= Rasters.Iterations; ++j) {
                for (size_t i = 0; i < years; ++i) {
                    // The exception leaves the callback of WriteReplacing, so an unfinished table
                    // never replaces the output file.
                    if (!progress.Update2Gages(Percent(step++, steps), 0)) throw Halted{};
                    const std::vector<uint8_t> map =
                        ReadCategoryRaster(Rasters.RasterName(j, i), Grid, summary.OtherCodes);
                    for (size_t s = 0; s < polygons; ++s) {
                        WetlandArray& a = counts[i * polygons + s];
                        // The array still holds the previous iteration's counts, and CountCells
                        // adds to what it finds.
                        a.fill(0);
                        CountCells(map, Grid, cells[s], a);
                        Vorns_Wetland_Aggregate(a);
                    }
                }
                for (size_t s = 0; s < polygons; ++s)
                    for (size_t i = 0; i < years; ++i) {
                        std::optional<double> length;
                        // A polygon beyond the end of the given lengths gets 0, and so a mean
                        // width of 0; without a table the optional stays empty and the column is
                        // left out.
                        if (Lengths) length = s < Lengths->size() ? (*Lengths)[s] : 0.0;
                        out.WriteLine(PolygonResultRow(Rasters.Years[i], static_cast<int32_t>(s),
                                                       Rasters.IterationNumber(j), counts[i * polygons + s],
                                                       Grid.Scale, length));
                        ++summary.Rows;
                    }
            }
            progress.Update2Gages(100, 0);
            out.Close();
        });
    } catch (const Halted&) {
        summary.Stopped = true;
        // Rows were counted as they went to the temporary file; with no table written, the summary
        // must report none.
        summary.Rows = 0;
    }
    return summary;
}

}  // namespace quelm
