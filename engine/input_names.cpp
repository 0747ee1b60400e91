#include "engine/input_names.h"

namespace quelm {

size_t ExtensionStart(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    const size_t sep = name.find_last_of("/\\");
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

}  // namespace quelm
