#pragma once
// What the dBase and shapefile layers share of shapelib: plain stdio file
// hooks whose error reports are kept (per thread) instead of printed, for the
// message of the exception that follows; a write or close the disk refuses is
// reported there too (shapelib itself does not look); and numbers are read
// with a point whatever the locale. Internal to platform/dbase.
#include <shapefil.h>

#include <string>

namespace quelm {

// The file hooks; errors go to LastShapelibMessage.
SAHooks QuietShapelibHooks();
// The last error shapelib (or a refused write) reported on this thread;
// callers clear it before a call.
std::string& LastShapelibMessage();
// Text, with " (<shapelib's message>)" when there is one.
std::string WithShapelibReason(const std::string& text);

}  // namespace quelm
