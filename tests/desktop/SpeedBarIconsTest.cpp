// SPDX-License-Identifier: MIT
// The SpeedBar's drawn pictures, used where the icon theme has none, stand out from the
// toolbar on a dark palette as on a light one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QToolBar>
#include <cmath>

#include "platform/desktop/HostWindow.h"

namespace {

// Pixels of the picture that differ clearly from the background colour.
int standingOut(const QImage& picture, QColor background)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.alpha() < 128)
                continue;
            const double d =
                std::hypot(c.red() - background.red(), c.green() - background.green(), c.blue() - background.blue());
            n += d >= 100;
        }
    return n;
}

TEST(SpeedBarIcons, DrawnOnesStayVisibleOnDarkAndLightPalettes)
{
    const QPalette before = QApplication::palette();
    for (const QColor background : {QColor(53, 53, 53), QColor(239, 239, 239)}) {
        QPalette palette;
        palette.setColor(QPalette::Window, background);
        palette.setColor(QPalette::Button, background);
        palette.setColor(QPalette::WindowText, background.lightness() < 128 ? Qt::white : Qt::black);
        QApplication::setPalette(palette);
        desktop::HostWindow window;
        auto* speedBar = window.findChild<QToolBar*>("SpeedBar");
        ASSERT_TRUE(speedBar);
        for (QAction* action : speedBar->actions()) {
            const QString name = action->text().remove('&').remove("...");
            const QImage picture = action->icon().pixmap(24, 24).toImage();
            EXPECT_GE(standingOut(picture, background), 20)
                << name.toStdString() << " hardly shows on " << background.name().toStdString()
                << (QIcon::themeName().isEmpty() ? "" : " (icon theme " + QIcon::themeName().toStdString() + ")");
        }
    }
    QApplication::setPalette(before);
}

}  // namespace
