#include "platform/dbase/shapelib_hooks.h"

#include <cctype>

namespace quelm {
namespace {

void KeepMessage(const char* message) { LastShapelibMessage() = message ? message : ""; }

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
    hooks.Error = &KeepMessage;
    return hooks;
}

std::string WithShapelibReason(const std::string& text)
{
    std::string reason = LastShapelibMessage();
    while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) reason.pop_back();
    return reason.empty() ? text : text + " (" + reason + ")";
}

}  // namespace quelm
