#pragma once
// The program's application object. An exception that escapes an event
// handler (a command of a window) would end the process by abort: here it
// becomes an error message and the program goes on.
#include <QApplication>

namespace quelm {

class QuelmApplication final : public QApplication {
public:
    QuelmApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quelm
