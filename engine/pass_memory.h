#pragma once
// Room for one value per run cell that a pass holds only while it runs: the
// transfer's views and sweeps, the connectivity's facts and labels, the
// distances' cell marks. Taken from the system in large pages where it gives
// them, so that taking it costs a few hundred page faults at 10^7 cells
// instead of a hundred thousand, and the walks along columns miss the address
// cache less.
//
// While a TPassMemoryKeep lives (a scenario's run holds one), room given back
// is kept and handed to the next pass that asks, instead of going back to the
// system: the passes of a step follow one another, so one set of pages serves
// them all, step after step, and the system neither zeroes them again nor
// holds more than the largest pass needs at once. A room kept but too small
// for a pass goes back to the system before new room is taken, so that kept
// and new room never add up beyond what one pass holds.
//
// The values are not written when the room is taken: new room reads as zero
// bytes, kept room as an earlier pass left it. T must be trivial, and a pass
// writes every value it reads.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace quelm {

// The pages behind every TPassMemory.
namespace pass_pages {
// At least Bytes (a whole number of pages): from the kept room when a
// keep is held and some kept piece is large enough, else from the system.
// std::bad_alloc when the system has none. Granted: the bytes of the piece.
void* Take(size_t Bytes, size_t& Granted);
// Gives back a piece Take granted: kept while a keep is held, else returned
// to the system.
void Give(void* Piece, size_t Granted);
// The bytes kept for the next taker, and the bytes taken from the system and
// not yet returned (kept or in use): for tests.
size_t KeptBytes();
size_t MappedBytes();
}  // namespace pass_pages

// While one lives, the room passes give back is kept for the next pass; when
// the last one ends, the kept room goes back to the system (room still held
// goes back when it is given). Any thread may hold one.
class TPassMemoryKeep {
public:
    TPassMemoryKeep();
    ~TPassMemoryKeep();
    TPassMemoryKeep(const TPassMemoryKeep&) = delete;
    TPassMemoryKeep& operator=(const TPassMemoryKeep&) = delete;
};

template <typename T>
class TPassMemory {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);

public:
    TPassMemory() = default;
    TPassMemory(const TPassMemory&) = delete;
    TPassMemory& operator=(const TPassMemory&) = delete;
    ~TPassMemory() { Release(); }

    // Room for Count values; the room already held is kept when it is large
    // enough (its values stay as they were). std::bad_alloc when the system
    // has none.
    void Fit(size_t Count)
    {
        if (Count <= capacity_) return;
        Release();
        if (Count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        data_ = static_cast<T*>(pass_pages::Take(Count * sizeof(T), granted_));
        capacity_ = Count;
    }
    // Gives the room back.
    void Release()
    {
        if (data_) pass_pages::Give(data_, granted_);
        data_ = nullptr;
        capacity_ = 0;
        granted_ = 0;
    }

    T* Data() { return data_; }
    const T* Data() const { return data_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    size_t Capacity() const { return capacity_; }

private:
    T* data_ = nullptr;
    size_t capacity_ = 0;
    size_t granted_ = 0;
};

}  // namespace quelm
