// The window tests run under the offscreen platform (QT_QPA_PLATFORM=offscreen),
// so they need no display.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
