// The window tests run under the offscreen platform, so they need no display
// (also when CTest lists the tests, which it does without their environment),
// with the program's own application object.
#include <gtest/gtest.h>

#include "shell/quelm_application.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    quelm::QuelmApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
