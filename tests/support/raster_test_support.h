#pragma once
// Helpers of the raster tests: a messenger that records what the user would
// see and answers questions as the test says, a progress that records its
// calls, and byte builders for hand-assembled binary rasters.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/raster_convert.h"
#include "core/user_messages.h"

namespace quelm::test {

class AnsweringMessages final : public UserMessages {
public:
    struct Log {
        std::vector<std::string> Shown;
        std::vector<std::string> Asked;
        MsgAnswer Answer = MsgAnswer::Yes;
    };
    explicit AnsweringMessages(Log& log) : log_(log) {}
    void Show(MsgKind, const std::string& text) override { log_.Shown.push_back(text); }
    MsgAnswer Ask(MsgKind, const std::string& text, MsgButtons, MsgAnswer) override
    {
        log_.Asked.push_back(text);
        return log_.Answer;
    }

private:
    Log& log_;
};

// Installs a AnsweringMessages for one test and puts the previous one back.
class MessagesScope {
public:
    MessagesScope() : previous_(SetMessages(std::make_unique<AnsweringMessages>(log))) {}
    ~MessagesScope() { SetMessages(std::move(previous_)); }
    AnsweringMessages::Log log;

private:
    std::unique_ptr<UserMessages> previous_;
};

// Installs a file name chooser for one test and puts the previous one back.
class ChooserScope {
public:
    explicit ChooserScope(RasterFileNameChooser chooser) : previous_(SetRasterFileNameChooser(std::move(chooser))) {}
    ~ChooserScope() { SetRasterFileNameChooser(std::move(previous_)); }

private:
    RasterFileNameChooser previous_;
};

class RecordingProgress final : public ConversionProgress {
public:
    void Start(ConversionKind kind) override { Starts.push_back(kind); }
    bool Update(int percent) override
    {
        Percents.push_back(percent);
        return StopAtCall < 0 || static_cast<int>(Percents.size()) < StopAtCall;
    }
    void Finish() override { ++Finishes; }

    std::vector<ConversionKind> Starts;
    std::vector<int> Percents;
    int Finishes = 0;
    int StopAtCall = -1;  // the Update call (1-based) that answers "stop"
};

// Little-endian bytes of hand-assembled binary files.
class Bytes {
public:
    Bytes& U8(uint8_t v)
    {
        data_.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& Hex(const std::string& hex)  // "01 03 00" style
    {
        for (size_t i = 0; i < hex.size();) {
            if (hex[i] == ' ' || hex[i] == ',') {
                ++i;
                continue;
            }
            U8(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            i += 2;
        }
        return *this;
    }
    template <typename T>
    Bytes& Le(T v)
    {
        static_assert(std::endian::native == std::endian::little, "the tests assemble bytes on a little-endian host");
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        data_.append(b, sizeof(T));
        return *this;
    }
    Bytes& I32(int32_t v) { return Le(v); }
    Bytes& U16(uint16_t v) { return Le(v); }
    Bytes& F32(float v) { return Le(v); }
    Bytes& F64(double v) { return Le(v); }
    // The 40-byte header of a binary raster.
    Bytes& QubHeader(int32_t ncols, int32_t nrows, double xll, double yll, double cellsize, double version = 1.0)
    {
        return F64(version).I32(ncols).I32(nrows).F64(xll).F64(yll).F64(cellsize);
    }
    Bytes& Repeat(uint16_t count, float value) { return U8(1).U16(count).F32(value); }
    Bytes& Literal(const std::vector<float>& values)
    {
        U8(0).U16(static_cast<uint16_t>(values.size()));
        for (float v : values) F32(v);
        return *this;
    }
    const std::string& str() const { return data_; }

private:
    std::string data_;
};

}  // namespace quelm::test
