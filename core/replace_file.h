#pragma once
// Writing a file so that neither a failure nor a crash or power cut ever costs
// the file it replaces: the new content goes to a temporary file beside it,
// which is flushed to the disk, takes the file's name only when it is
// complete, and the folder is flushed after the rename. Afterwards the disk
// holds either the old file or the new one, whole, never an empty one.
#include <functional>
#include <string>

#include "core/errors.h"

namespace quelm {

// A save that failed: the message names the file; Reason() is the system's
// word for why ("No space left on device"), for messages that name the file
// their own way.
class SaveError : public QuelmError {
public:
    SaveError(const std::string& message, std::string reason) : QuelmError(message), reason_(std::move(reason)) {}
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

// Calls Write with the name of a new, empty temporary file in FileN's folder
// and renames that file over FileN once Write has returned. The temporary name
// is unique to this call and its file is created exclusively, so two writers
// of one FileN (two runs, two programs) never share a temporary file: the
// last to finish wins, with its whole file. When the temporary file cannot be
// made, Write throws, the flush or the rename fails, the temporary file is
// removed, FileN is left as it was and the error is thrown on (Write's own,
// or a SaveError naming FileN with the reason). Write must close what it
// wrote, and throw when that fails.
void WriteReplacing(const std::string& FileN, const std::function<void(const std::string& TempN)>& Write);

// The two halves of WriteReplacing, for writers that keep a file open across
// calls (the raster writer): a new empty temporary file beside FileN, under a
// name of its own; and, once it is written and closed, its flush, its rename
// over FileN and the folder's flush (the temporary file removed and a
// SaveError thrown when that fails).
std::string CreateTemporaryBeside(const std::string& FileN);
void CommitTemporary(const std::string& TempN, const std::string& FileN);

// Flushes a file that was written (or appended to) to the disk, then the folder
// that holds it; a SaveError naming FileN with the reason when the disk
// refuses the file.
void FlushToDisk(const std::string& FileN);

}  // namespace quelm
