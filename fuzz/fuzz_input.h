#pragma once
// What every harness needs: the fuzzer's bytes as a file under the name a
// reader expects (the readers take file names and choose the format by the
// extension), and a messenger that shows nothing, so that a run spends its
// time in the readers and not on standard error.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quelm::fuzz {

// Writes Data to a file of this process ending in Extension and returns its
// name; the same file is rewritten for every input.
std::string InputFile(const uint8_t* Data, size_t Size, const std::string& Extension);

// Installs the silent messenger; harmless to call for every input.
void Quiet();

}  // namespace quelm::fuzz
