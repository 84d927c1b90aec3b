#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs with one QApplication on the offscreen platform, so models, widgets and the
// message layer behave as in the program without a display.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
