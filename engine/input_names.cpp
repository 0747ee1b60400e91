/*
 * Pure string work on raster names; nothing here touches the disk. ExtensionStart supplies the cut
 * point for both the yearly name and the storm-surge check, so the two agree on where a name ends.
 */
#include "engine/input_names.h"

#include "core/shared_routines.h"

namespace quelm {

size_t ExtensionStart(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    const size_t sep = name.find_last_of("/\\");
    // In "runs.v2/dikes" the point at 4 lies before the separator at 7, so the result is npos.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return std::string::npos;
    return dot;
}

std::string WithoutFolder(const std::string& name)
{
    const size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string YearlyRasterName(const std::string& name, int32_t Year)
{
    const size_t ext = ExtensionStart(name);
    if (ext == std::string::npos) return name + std::to_string(Year);
    return name.substr(0, ext) + std::to_string(Year) + name.substr(ext);
}

std::string StormSurgeNameProblem(const std::string& FileN)
{
    // The extension is looked for in the file-name part only: a folder such
    // as "~/.local/surge_00_010" has a point but the name has none.
    const std::string base = FileN.substr(0, ExtensionStart(FileN));
    const auto n = base.size();
    // The length test must come first: n is unsigned, so n - 3 would wrap on a shorter name and
    // compare would throw.
    if (n < 3 || (base.compare(n - 3, 3, "100") != 0 && base.compare(n - 3, 3, "010") != 0))
        return "Expect 100 or 010 as last three characters of file name to denote storm return";
    // For "surge00_010" n is 11: positions 5 and 6 must be "00", while position 7 is not checked.
    if (n < 6 || base.compare(n - 6, 2, "00") != 0)
        return "Expect 00 prior to storm return characters to reflect zero SLR in base file";
    return {};
}

std::string StormFileProblem(const std::string& StormFileN)
{
    if (IsBlankName(StormFileN)) return {};
    const std::string problem = StormSurgeNameProblem(StormFileN);
    if (problem.empty()) return {};
    return "Storm surge raster (StormFileN) \"" + StormFileN + "\": " + problem +
           " (for example surge00_010.asc and surge00_100.asc).";
}

}  // namespace quelm
