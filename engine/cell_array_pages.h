#pragma once
// Per-cell arrays of the run grid grown and written on several threads.
//
// Memory the process has not used before costs the system a zeroed page at
// its first write (on a virtual machine often a page backed anew by its host
// as well), at a rate one thread cannot raise: at 10^8 cells the fresh pages
// of the erosion words alone held one thread for a third of a second, while
// eight threads make pages several times as fast. So the arrays the reading
// and the set-up grow have their fresh pages made on the threads first, and a
// fill that covers a whole array is written in pieces on them.
//
// The values are those of a serial resize or fill whatever the number of
// threads: every piece is written with the same value by one thread, and
// nothing reads the array until all pieces are done.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/worker_threads.h"

namespace quelm {

// Makes the whole pages inside [Begin, Begin + Bytes) in one call rather than
// a fault a page (the system zeroes each fresh page); where the system
// cannot, the pages are made as they are first written. Nothing is written.
void MakePages(void* Begin, size_t Bytes);

// The bytes each thread makes or writes at a time: large enough that handing
// out a piece costs nothing beside it, small enough that eight threads share
// an array of 10^7 bytes.
inline constexpr size_t CellArrayPieceBytes = size_t{1} << 22;

// A per-cell array grows to N elements, the new ones set to Fill, as
// EnlargeCellArray grows it, with the fresh pages made by Threads threads
// first: the one thread that fills them then only writes.
template <typename T>
void EnlargeWithPagesMade(std::vector<T>& Arr, int64_t N, T Fill, int32_t Threads)
{
    if (N <= 0 || Arr.size() >= static_cast<uint64_t>(N)) return;
    Arr.reserve(static_cast<size_t>(N));
    auto* const fresh = reinterpret_cast<char*>(Arr.data() + Arr.size());
    const size_t bytes = (static_cast<size_t>(N) - Arr.size()) * sizeof(T);
    ForEachShared(static_cast<int64_t>((bytes + CellArrayPieceBytes - 1) / CellArrayPieceBytes), Threads,
                  [&](int64_t i) {
                      const size_t at = static_cast<size_t>(i) * CellArrayPieceBytes;
                      MakePages(fresh + at, std::min(CellArrayPieceBytes, bytes - at));
                  });
    Arr.resize(static_cast<size_t>(N), Fill);
}

// Every element of Arr := Value, in pieces of PieceValues elements spread over
// Threads threads; with one thread, or an array of one piece, a plain fill.
template <typename T>
void FillCellArray(std::vector<T>& Arr, T Value, int32_t Threads,
                   size_t PieceValues = CellArrayPieceBytes / sizeof(T))
{
    const size_t n = Arr.size();
    PieceValues = std::max<size_t>(PieceValues, 1);
    if (Threads < 2 || n <= PieceValues) {
        std::fill(Arr.begin(), Arr.end(), Value);
        return;
    }
    T* const data = Arr.data();
    ForEachShared(static_cast<int64_t>((n - 1) / PieceValues + 1), Threads, [&](int64_t i) {
        const size_t from = static_cast<size_t>(i) * PieceValues;
        std::fill(data + from, data + std::min(n, from + PieceValues), Value);
    });
}

}  // namespace quelm
