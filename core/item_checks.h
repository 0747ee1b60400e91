#pragma once
// Checked reading of the numbers in a model file that select something: counts
// that size an array, ordinals of enumerations, indices. A corrupt or hand-edited
// file must end the load with a message that names the item (and the line in
// text form), never become an out-of-range enumeration or a huge allocation.
#include <cstdint>
#include <string>

namespace quelm {

// "Error reading "<nm>": <detail>, Line <n>" in text form, "..., Input File
// Corrupted" in binary form. Thrown as a QuelmError.
[[noreturn]] void ThrowItemError(const std::string& nm, const std::string& detail);

// Reads an integer count. Negative counts fail; in binary form a count whose
// entries (at least minBytesEach bytes each) cannot fit in what is left of the
// stream fails too, before anything is allocated; so does, in text form, a
// count whose entries (at least minTextBytesEach bytes of lines each, when
// given) cannot fit in what is left of the file.
int32_t ReadItemCount(const std::string& nm, int64_t minBytesEach, int64_t minTextBytesEach = 0);

// Reads an integer that must lie in lo..hi.
int32_t ReadItemInRange(const std::string& nm, int32_t lo, int32_t hi);

// Capacity to reserve for a count read from a file: the entries are appended as
// they are read, so a count that the data does not back never allocates.
inline size_t ReserveFor(int32_t count) { return count < 4096 ? static_cast<size_t>(count) : 4096u; }

}  // namespace quelm
