#pragma once
// Conversions between the encodings that model files meet: UTF-8 inside the
// program, UTF-16 code units in the binary item stream, Windows-1252 in text
// files written by older installations.
//
// A lone UTF-16 surrogate (which no valid text holds, but a binary file may) is
// kept as its three-byte generalized UTF-8 form, so that a string read from a
// binary file and written back gives the same code units.
#include <string>
#include <string_view>

namespace quelm {

bool IsValidUtf8(std::string_view text);
std::string Windows1252ToUtf8(std::string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Number of UTF-16 code units that text would take.
size_t Utf16Length(std::string_view text);

}  // namespace quelm
