// SPDX-License-Identifier: MIT
// The Qt tests (the desktop host's, the look's) run on Qt's offscreen platform: real widgets,
// no display needed, and the same pixels on every machine with the project's fonts.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
