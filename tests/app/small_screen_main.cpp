// The app tests that need a screen smaller than the pictures they draw: the offscreen platform,
// given one screen of 640 x 400 pixels.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" MOSARO_SMALL_SCREEN_CONFIG);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
