#pragma once
// The colour file ".QUELMCLR" of the legend window: the colour of every land
// category as text items, written and read with the named-item stream. The
// file holds "ReadVersionNum" and then one line per category in list order,
// its TextName, ":" and its colour as a decimal integer (red + 256 x green +
// 65536 x blue). The names tie the file to one category list: on reading each
// must equal the name of the category at its place.
#include <cstdint>
#include <string>

namespace quelm {

class TCategories;

inline constexpr const char* ColourFileExtension = ".QUELMCLR";
inline constexpr int64_t MaxColourValue = 16777215;  // 0xFFFFFF

// Writes the colours of Cats to FileN. The file is written beside FileN under
// a temporary name and renamed over it only when complete, so a failed save
// leaves an existing file as it was. Throws a QuelmError naming the file; a
// category colour beyond 24 bits is refused before anything is written.
void SaveColourFile(const std::string& FileN, const TCategories& Cats);

// Reads the colours of FileN into Cats, category by category. A name that is
// not the category's, a line without ":", a value that is not an integer or an
// early end of the file raise the item reader's QuelmError (which names the
// line, the expected item and the file); so does a colour outside
// 0..16777215. The colours read before the failing line stay.
void LoadColourFile(const std::string& FileN, TCategories& Cats);

}  // namespace quelm
