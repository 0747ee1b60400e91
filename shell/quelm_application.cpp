/*
 * Wraps Qt's event delivery so that an exception is reported to the user and the event loop
 * carries on.
 */
#include "shell/quelm_application.h"

#include <exception>
#include <new>
#include <string>

#include "core/user_messages.h"

namespace quelm {

bool QuelmApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        // bad_alloc is caught first because it derives from std::exception, whose handler would
        // otherwise take it.
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        ShowError("There is not enough memory to finish the command; it was stopped.");
    } catch (const std::exception& e) {
        ShowError(std::string("The command was stopped by an error: ") + e.what());
    } catch (...) {
        ShowError("The command was stopped by an unknown error.");
    }
    return false;
}

}  // namespace quelm
