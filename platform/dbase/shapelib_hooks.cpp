#include "platform/dbase/shapelib_hooks.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace quelm {
namespace {

FILE* File(SAFile f) { return reinterpret_cast<FILE*>(f); }

// The first complaint of a call stays: it names the cause, what follows are
// its consequences.
void Keep(const char* message)
{
    std::string& kept = LastShapelibMessage();
    if (kept.empty() && message) kept = message;
}

SAFile Open(const char* name, const char* access) { return reinterpret_cast<SAFile>(std::fopen(name, access)); }
SAOffset Read(void* p, SAOffset size, SAOffset n, SAFile f)
{
    if (size == 0 || n == 0) return 0;
    return std::fread(p, size, n, File(f));
}
SAOffset Write(void* p, SAOffset size, SAOffset n, SAFile f)
{
    // shapelib writes nothing from no buffer for a record without fields.
    if (size == 0 || n == 0) return n;
    const SAOffset written = std::fwrite(p, size, n, File(f));
    if (written != n) Keep("the disk refused the data");
    return written;
}
SAOffset Seek(SAFile f, SAOffset offset, int whence)
{
    return static_cast<SAOffset>(std::fseek(File(f), static_cast<long>(offset), whence));
}
SAOffset Tell(SAFile f) { return static_cast<SAOffset>(std::ftell(File(f))); }
int Flush(SAFile f)
{
    const int r = std::fflush(File(f));
    if (r != 0) Keep("the disk refused the data");
    return r;
}
int Close(SAFile f)
{
    const int r = std::fclose(File(f));
    if (r != 0) Keep("the disk refused the data");
    return r;
}
int Remove(const char* name) { return std::remove(name); }

// The number at the start of Text with a point as the decimal separator, 0
// when there is none (as atof gives), whatever the locale.
double Atof(const char* text)
{
    double v = 0;
    if (!text) return 0;
    std::string_view s(text);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() ? v : 0;
}

}  // namespace

std::string& LastShapelibMessage()
{
    thread_local std::string message;
    return message;
}

SAHooks QuietShapelibHooks()
{
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = Open;
    hooks.FRead = Read;
    hooks.FWrite = Write;
    hooks.FSeek = Seek;
    hooks.FTell = Tell;
    hooks.FFlush = Flush;
    hooks.FClose = Close;
    hooks.Remove = Remove;
    hooks.Error = Keep;
    hooks.Atof = Atof;
    return hooks;
}

std::string WithShapelibReason(const std::string& text)
{
    std::string reason = LastShapelibMessage();
    while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) reason.pop_back();
    return reason.empty() ? text : text + " (" + reason + ")";
}

}  // namespace quelm
