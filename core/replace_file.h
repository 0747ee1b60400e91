#pragma once
// Writing a file so that a failure never costs the file it replaces: the new
// content goes to a temporary file beside it, which takes the file's name only
// when it is complete.
#include <functional>
#include <string>

namespace quelm {

// Calls Write with the name of a new, empty temporary file in FileN's folder
// and renames that file over FileN once Write has returned. When the temporary
// file cannot be made, Write throws or the rename fails, the temporary file is
// removed, FileN is left as it was and the error is thrown on (Write's own, or
// a QuelmError naming FileN). Write must close what it wrote, and throw when
// that fails.
void WriteReplacing(const std::string& FileN, const std::function<void(const std::string& TempN)>& Write);

}  // namespace quelm
