#pragma once
// The one exception type of the model: it carries the message that the user
// sees. Library code throws it on bad input and never ends the process; the
// caller decides whether to show it, wrap it or let it end the operation.
#include <stdexcept>
#include <string>

namespace quelm {

class QuelmError : public std::runtime_error {
public:
    explicit QuelmError(const std::string& message) : std::runtime_error(message) {}
};

// An index or count outside what an array or a type can hold, where input
// could reach it. Ends the operation under way instead of corrupting memory.
class RangeError : public QuelmError {
public:
    explicit RangeError(const std::string& message) : QuelmError(message) {}
};

}  // namespace quelm
