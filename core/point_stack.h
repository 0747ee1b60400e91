#pragma once
// The last-in, first-out list of grid points behind the flood fills (the
// connectivity classification and the map window's fill tool). A new stack
// has room for 300000 points and grows by half again whenever it is full.
#include <cstdint>
#include <vector>

namespace quelm {

struct TPoint {
    int32_t X = 0;  // column
    int32_t Y = 0;  // row
};

class TPointStack {
public:
    // Init: an empty stack with room for 300000 points.
    TPointStack();

    // Adds a point on top, growing the storage first when it is full. A
    // capacity that would overflow 32 bits raises a RangeError.
    void Push(const TPoint& Data);
    // Removes and returns the top point; on an empty stack returns a point
    // whose X is -99 and leaves the stack as it is.
    TPoint Pop();

    int32_t Count() const { return FCount; }
    int32_t Capacity() const { return FCapacity; }

    // The capacity after one growth step from capacity (half again, rounded
    // down); raises a RangeError when it does not fit 32 bits.
    static int32_t GrownCapacity(int32_t capacity);

private:
    void Grow();

    std::vector<TPoint> FList;
    int32_t FCapacity = 0;
    int32_t FCount = 0;  // the top point is FList[FCount - 1]
};

}  // namespace quelm
