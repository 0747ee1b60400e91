/*
 * Holds points in a vector sized to the whole capacity while a separate count marks the top, so
 * pops only lower the count and keep the storage.
 */
#include "core/point_stack.h"

#include <limits>
#include <new>
#include <string>

#include "core/errors.h"

namespace quelm {

TPointStack::TPointStack() : FCapacity(200000)
{
    // 200000 grows by half here, giving the initial 300000.
    Grow();
}

int32_t TPointStack::GrownCapacity(int32_t capacity)
{
    // Summed in 64 bits so the check can see an overflow: 1431655765 still gives 2147483647.
    const int64_t grown = static_cast<int64_t>(capacity) + capacity / 2;
    if (grown > std::numeric_limits<int32_t>::max())
        throw RangeError("Point stack overflow: cannot grow beyond " + std::to_string(capacity) + " points");
    return static_cast<int32_t>(grown);
}

void TPointStack::Grow()
{
    const int32_t grown = GrownCapacity(FCapacity);
    try {
        FList.resize(static_cast<size_t>(grown));
    } catch (const std::bad_alloc&) {
        throw QuelmError("Out of memory: the point stack cannot grow to " + std::to_string(grown) + " points");
    }
    // Set only after the resize succeeds, so a failed growth leaves capacity and storage matching.
    FCapacity = grown;
}

void TPointStack::Push(const TPoint& Data)
{
    if (FCount == FCapacity) Grow();
    FList[static_cast<size_t>(FCount)] = Data;
    ++FCount;
}

TPoint TPointStack::Pop()
{
    if (FCount <= 0) return TPoint{-99, -99};
    --FCount;
    return FList[static_cast<size_t>(FCount)];
}

}  // namespace quelm
