#pragma once
// What the dBase and shapefile layers share of shapelib: file hooks whose
// error reports are kept (per thread) instead of printed, for the message of
// the exception that follows. Internal to platform/dbase.
#include <shapefil.h>

#include <string>

namespace quelm {

// Default file hooks; errors go to LastShapelibMessage.
SAHooks QuietShapelibHooks();
// The last error shapelib reported on this thread; callers clear it before a call.
std::string& LastShapelibMessage();
// Text, with " (<shapelib's message>)" when there is one.
std::string WithShapelibReason(const std::string& text);

}  // namespace quelm
