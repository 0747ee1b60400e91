#pragma once
// Room for one value per run cell that a pass holds only while it runs: the
// transfer's views and sweeps. Taken from the system in large pages where it
// gives them, so that taking it and giving it back every step costs a few
// hundred page faults at 10^7 cells instead of a hundred thousand, and the
// walks along columns miss the address cache less.
//
// The values are not written when the room is taken (new memory reads as
// zero bytes): T must be trivial, and the pass writes every value it reads.
#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <type_traits>

namespace quelm {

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
        const size_t bytes = Count * sizeof(T);
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        madvise(p, bytes, MADV_HUGEPAGE);  // a hint: without large pages the room is the same
#endif
        data_ = static_cast<T*>(p);
        capacity_ = Count;
    }
    // Gives the room back.
    void Release()
    {
        if (data_) munmap(data_, capacity_ * sizeof(T));
        data_ = nullptr;
        capacity_ = 0;
    }

    T* Data() { return data_; }
    const T* Data() const { return data_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    size_t Capacity() const { return capacity_; }

private:
    T* data_ = nullptr;
    size_t capacity_ = 0;
};

}  // namespace quelm
