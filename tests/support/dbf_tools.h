#pragma once
// Reading our dBase tables and shapefiles with readers that no one here wrote:
// pyshp (Debian's python3-pyshp, under /usr/bin/python3) and GDAL's ogrinfo.
#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_command.h"

namespace quelm::test {

inline bool HavePyshp() { return std::system("/usr/bin/python3 -c 'import shapefile' >/dev/null 2>&1") == 0; }

inline bool HaveOgrinfo() { return std::system("ogrinfo --version >/dev/null 2>&1") == 0; }

// The table as pyshp reads it: a first line of "name:type:width:decimals"
// words, then one line per record of its values joined by "|" (numbers as
// Python prints them, None for an empty field).
inline std::vector<std::string> PyshpTable(const std::string& dbf)
{
    const std::string script =
        "import sys, shapefile\n"
        "r = shapefile.Reader(dbf=open(sys.argv[1], 'rb'))\n"
        "print(' '.join('%s:%s:%d:%d' % tuple(f) for f in r.fields[1:]))\n"
        "for rec in r.records(): print('|'.join(str(v) for v in rec))\n";
    const std::string out = RunCommand("/usr/bin/python3 -c " + ShellQuoted(script) + " " + ShellQuoted(dbf) + " 2>&1");
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(out.substr(start, nl - start));
    if (start < out.size()) lines.push_back(out.substr(start));
    return lines;
}

// ogrinfo's full listing of a table or shapefile.
inline std::string OgrListing(const std::string& file)
{
    return RunCommand("ogrinfo -ro -al " + ShellQuoted(file) + " 2>&1");
}

}  // namespace quelm::test
