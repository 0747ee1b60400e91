#pragma once
// The locale of the numbers that windows show and read, for one scope.
#include <QLocale>

namespace quelm::test {

class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale& l) { QLocale::setDefault(l); }
    ~ScopedLocale() { QLocale::setDefault(previous_); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    QLocale previous_;
};

}  // namespace quelm::test
