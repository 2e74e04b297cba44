// SPDX-License-Identifier: MIT
// The bar as a person sees it: the desktop host's own widgets, driven by the same gestures as
// a mouse, drawn and compared object by object with the pictures in tests/look/reference/.
//
// After a deliberate change of the look, take new references with
//     ZENT_UPDATE_REFERENCES=1 build/bin/look_tests
// and look at every picture it wrote before committing them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "platform/common/Gestures.h"
#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/FormView.h"
#include "platform/desktop/ObjectWidget.h"
#include "tests/common/SettingsFile.h"
#include "tests/desktop/HostFixture.h"

namespace {

using desktop::DialogKind;
using platform::Modifiers;

const QString referenceDir = ZENT_LOOK_REFERENCE_DIR;
const QString outputDir = ZENT_LOOK_OUTPUT_DIR;

bool updatingReferences() { return qEnvironmentVariable("ZENT_UPDATE_REFERENCES") == "1"; }

// A pixel is off when a channel is off by more than font smoothing moves it; an object is
// off when more than one pixel in fifty of it is.
constexpr int channelTolerance = 48;
constexpr int areaPerStrayPixel = 50;

bool pixelsDiffer(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) > channelTolerance || std::abs(qGreen(a) - qGreen(b)) > channelTolerance ||
           std::abs(qBlue(a) - qBlue(b)) > channelTolerance;
}

class LookTest : public zent_test::DesktopHostFixture {
protected:
    void SetUp() override
    {
        DesktopHostFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Buttons 1 to 4 keep the pictures they are laid out with; the others show numbers.
        write("Zentrova.ini", zent_test::settingsFile());
        write("Mcrolist.txt", "F5 = Print\n");
        answerWith([](QDialog& d, DialogKind) { d.reject(); });
        openBar();
        ASSERT_TRUE(seen.empty()) << "a box at start-up: " << seen.front();
    }

    int indexOf(const std::string& path)
    {
        int i = bar->runtime().resolve(path);
        EXPECT_GT(i, 0) << path;
        return i;
    }
    void rightPress(const std::string& path, Modifiers mods = {})
    {
        bar->gesture([&] { platform::rightPress(bar->runtime(), indexOf(path), mods); });
    }
    void rightRelease(const std::string& path, Modifiers mods = {}, bool inside = true)
    {
        bar->gesture([&] { platform::rightRelease(bar->runtime(), indexOf(path), mods, inside); });
    }
    void click(const std::string& path)
    {
        bar->gesture([&] { platform::leftClick(bar->runtime(), indexOf(path), {}); });
    }

    QImage shot()
    {
        QApplication::processEvents();
        return bar->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Each object a person can see now, with its rectangle in the window, in logical pixels.
    std::vector<std::pair<std::string, QRect>> visibleObjects()
    {
        std::vector<std::pair<std::string, QRect>> objects;
        QWidget* window = bar->window();
        auto& form = bar->runtime();
        for (int i = 1; i < form.objectCount(); ++i) {
            if (!form.isReachable(i))
                continue;
            QWidget* w = bar->widget(i);
            QRect r = QRect(w->mapTo(window, QPoint(0, 0)), w->size()) & window->rect();
            if (!r.isEmpty())
                objects.emplace_back(form.object(i).fullName(), r);
        }
        return objects;
    }

    // Compares the bar as drawn now with the reference picture `name`, object by object.
    void expectLooksLike(const QString& name)
    {
        const QImage actual = shot();
        const QString referencePath = referenceDir + "/" + name + ".png";
        if (updatingReferences()) {
            ASSERT_TRUE(QDir().mkpath(referenceDir) && actual.save(referencePath)) << referencePath.toStdString();
            std::cout << "wrote " << referencePath.toStdString() << "\n";
            return;
        }
        QDir().mkpath(outputDir);
        const QString actualPath = outputDir + "/" + name + "-actual.png";
        const QString diffPath = outputDir + "/" + name + "-diff.png";
        const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_RGB32);
        if (reference.size() != actual.size()) {
            actual.save(actualPath);
            FAIL() << referencePath.toStdString() << " is missing or of another size; the bar as drawn is in "
                   << actualPath.toStdString() << " (ZENT_UPDATE_REFERENCES=1 takes new references)";
        }
        QImage diff(actual.size(), QImage::Format_RGB32);
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x) {
                QRgb a = actual.pixel(x, y);
                diff.setPixel(x, y,
                              pixelsDiffer(a, reference.pixel(x, y)) ? qRgb(255, 0, 0)
                                                                     : qRgb(qGray(a) / 3, qGray(a) / 3, qGray(a) / 3));
            }
        std::string off;
        const qreal dpr = actual.devicePixelRatio();
        for (const auto& [object, logical] : visibleObjects()) {
            QRect r(logical.topLeft() * dpr, logical.size() * dpr);
            int stray = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    stray += diff.pixel(x, y) == qRgb(255, 0, 0);
            if (stray > r.width() * r.height() / areaPerStrayPixel)
                off += "\n  " + object + " (" + std::to_string(stray) + " of " +
                       std::to_string(r.width() * r.height()) + " pixels)";
        }
        if (off.empty()) {
            QFile::remove(actualPath);
            QFile::remove(diffPath);
        } else {
            actual.save(actualPath);
            diff.save(diffPath);
            ADD_FAILURE() << name.toStdString() << " looks otherwise than " << referencePath.toStdString()
                          << " in:" << off << "\nas drawn: " << actualPath.toStdString()
                          << "\ndifferences in red: " << diffPath.toStdString();
        }
    }
};

TEST_F(LookTest, BarPageAsOpened) { expectLooksLike("bar"); }

TEST_F(LookTest, CommandPageWithAnOptionChosenAndTheCoordinatesButton)
{
    rightPress("ZENTRKEY3", {.ctrl = true});
    rightRelease("ZENTRKEY3", {.ctrl = true});
    click("SEND");
    // The coordinates button, yellow on blue, comes out with a right double-click on DOIT.
    bar->gesture([&] { platform::rightDouble(bar->runtime(), indexOf("DOIT"), {}); });
    ASSERT_EQ(bar->runtime().currentPage(), indexOf("CMDPAGE"));
    ASSERT_TRUE(bar->runtime().isReachable(indexOf("XYWH")));
    expectLooksLike("command-page");
}

// The keyboard path's mark stands over the marked button's pictures, here the Tools'.
TEST_F(LookTest, KeyboardMarkFramesTheMarkedButton)
{
    bar->enterKeyboard();
    for (int i = 0; i < 18; ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(bar->window(), &tab);
    }
    ASSERT_EQ(bar->keyCursor(), indexOf("BARPAGE.TOOLS"));
    expectLooksLike("keyboard-mark");
}

// A right press inverts the number onto the button beneath it until the release.
TEST_F(LookTest, PressedZentroKeyShowsItsNumberInverted)
{
    rightPress("ZENTRKEY5");
    expectLooksLike("pressed-key");
    rightRelease("ZENTRKEY5", {}, false);
    expectLooksLike("bar");
}

TEST_F(LookTest, UnsavedChangeUncoversTheFloppyDisk)
{
    host->window().dialogs().setHook([](QDialog& d, DialogKind) {
        d.findChild<QLineEdit*>(desktop::valueEditName)->setText("Prints the page");
        d.accept();
    });
    rightPress("ZENTRKEY6", {.shift = true});
    rightRelease("ZENTRKEY6", {.shift = true});
    ASSERT_FALSE(bar->runtime().object(indexOf("MINCHAR")).visible);
    expectLooksLike("unsaved");
}

// The close button's look between its click and the closing.
TEST_F(LookTest, ClosingBoxDrawnInverted)
{
    bar->runtime().object(indexOf("SAVECLOSE")).setProperty("RasterOperation", host::RasterOperation::NotSourceCopy);
    expectLooksLike("closing");
}

// Run by ctest with QT_SCALE_FACTOR=2: every laid-out picture drawn at its own size is the
// bar's reference with each pixel doubled, neither blurred nor shifted.
TEST_F(LookTest, AtTwiceTheScalePicturesKeepTheirPixels)
{
    if (qApp->devicePixelRatio() != 2.0)
        GTEST_SKIP() << "needs QT_SCALE_FACTOR=2, as ctest's look_tests.AtTwiceTheScale gives it";
    const QImage actual = shot();
    const QImage reference = QImage(referenceDir + "/bar.png").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(actual.size(), reference.size() * 2);
    auto& form = bar->runtime();
    int compared = 0;
    for (const auto& [object, r] : visibleObjects()) {
        const auto& spec = form.object(form.resolve(object)).spec();
        if (spec.cls != host::ObjectClass::Bitmap || !spec.picture || spec.picture->drawnAs)
            continue;
        ++compared;
        int off = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                for (int d = 0; d < 4; ++d)
                    off += actual.pixel(2 * x + d % 2, 2 * y + d / 2) != reference.pixel(x, y);
        EXPECT_EQ(off, 0) << object;
    }
    EXPECT_GT(compared, 16);
}

}  // namespace
