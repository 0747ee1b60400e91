#pragma once
// The subsites' boundary polygons as a comma-separated table that a GIS
// reads: a header "WKT,Num,Name", then per subsite its polygon as a
// well-known-text MULTIPOLYGON in projected map coordinates, its number and its
// description.
//
// Vertices are the corners of the input grid's cells: column X and row Y map
// to the upper-left corner of that cell (row 0 is the top row). Coordinates are
// written as the item writer writes doubles (23 characters, scientific, so each
// begins with a blank). Rings are closed (the first vertex repeated at the
// end) and a subsite without an area (fewer than three vertices) is written as
// "MULTIPOLYGON EMPTY", as GIS readers require; descriptions are quoted with
// inner quotes doubled.
#include <string>

namespace quelm {

class TSite;

// The projected X of input-grid column inx, the projected Y of row iny.
double CRSX(const TSite& Site, double inx);
double CRSY(const TSite& Site, double iny);

// The whole table, lines ended by CR LF.
std::string SubsiteGeometryTable(const TSite& Site);

// Writes the table to FileN through a temporary file renamed over FileN when
// complete, so a failed export leaves an existing FileN as it was. A failure
// throws a QuelmError naming FileN and the reason.
void ExportSubsiteGeometry(const TSite& Site, const std::string& FileN);

}  // namespace quelm
