// SPDX-License-Identifier: MIT
// The desktop host's services for real: dialogs answered through their widgets,
// pictures, the file browser, programs, and the bar opened in a real window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/FormView.h"
#include "tests/desktop/HostFixture.h"

namespace {

using desktop::DialogKind;

class DesktopHostTest : public zent_test::DesktopHostFixture {
protected:
    // Settings that open the bar without a report.
    void copyExampleSettings() const
    {
        for (const char* file : {"Zentrova.ini", "Mcrolist.txt"})
            std::filesystem::copy_file(std::string(ZENT_SOURCE_DIR "/examples/configured/") + file, path(file));
    }
};

TEST_F(DesktopHostTest, ValueDialogsKeepTheValueOnCancelAndTellABlankNumber)
{
    answerWith([](QDialog& d, DialogKind) {
        d.findChild<QLineEdit*>(desktop::valueEditName)->setText("typed");
        d.accept();
    });
    // Passed in as the preset and changed in place: accepting overwrites it with the typed text,
    // while the cancelled call below has to leave "typed" standing.
    host::String text = "preset";
    EXPECT_FALSE(host->view("Message..", text).cancelled);
    EXPECT_EQ(text, "typed");

    answerWith([](QDialog& d, DialogKind) { d.reject(); });
    EXPECT_TRUE(host->view("Message..", text).cancelled);
    EXPECT_EQ(text, "typed");

    answerWith([](QDialog& d, DialogKind) {
        d.findChild<QLineEdit*>(desktop::valueEditName)->setText("");
        d.accept();
    });
    host::LongInt top = 1584;
    auto r = host->view("Set new y coord for Bar", top);
    // An emptied number is told apart from a cancel by its own flag, and 1584 stays rather than
    // becoming 0.
    EXPECT_TRUE(r.blank);
    EXPECT_EQ(top, 1584);
    EXPECT_EQ(seen, (std::vector<std::string>{"Message..", "Message..", "Set new y coord for Bar"}));
}

TEST_F(DesktopHostTest, ValueDialogKeepsTextsOfAnyLengthWhole)
{
    // QLineEdit takes 32767 characters unless told otherwise, so both lengths would be cut by a
    // dialog that kept the default limit.
    const std::string preset(70000, 'p'), typed(40000, 't');
    answerWith([](QDialog& d, DialogKind) { d.accept(); });
    host::String text = preset;
    EXPECT_FALSE(host->view("Message..", text).cancelled);
    EXPECT_EQ(text.size(), preset.size()) << "a long preset accepted untouched stays whole";

    answerWith([&](QDialog& d, DialogKind) {
        d.findChild<QLineEdit*>(desktop::valueEditName)->setText(QString::fromStdString(typed));
        d.accept();
    });
    host->view("Message..", text);
    EXPECT_EQ(text.size(), typed.size());
    EXPECT_TRUE(text == typed);
}

// Keys typed as a person would, through the application's focus: the preset is selected,
// so what is typed replaces it.
TEST_F(DesktopHostTest, TypingInAValueDialogReplacesItsPreset)
{
    answerWith([](QDialog& d, DialogKind) {
        auto* edit = d.findChild<QLineEdit*>(desktop::valueEditName);
        // Focus arrives through the event loop some time after the dialog is shown; keys sent
        // earlier would go elsewhere.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == edit; }))
            << "the value dialog's line does not have the focus";
        // A typed null pointer selects the QWidget overload; a bare nullptr would fit the QWindow
        // one just as well.
        QWidget* none = nullptr;  // the application's focus widget gets them
        QTest::keyClicks(none, "42");
        // Return presses the default button, so the dialog is accepted without a click.
        QTest::keyClick(none, Qt::Key_Return);
    });
    host::String text = "Type your message string";
    EXPECT_FALSE(host->view("Message..", text).cancelled);
    EXPECT_EQ(text, "42");
    host::LongInt top = 1584;
    EXPECT_FALSE(host->view("Set new y coord for Bar", top).cancelled);
    EXPECT_EQ(top, 42);
}

TEST_F(DesktopHostTest, NumberDialogRefusesWhatDoesNotFitAndStaysOpen)
{
    // Counts how often the hook runs. It must stay at 1: the refusal keeps the same dialog open
    // and does not bring up a second one.
    int tries = 0;
    answerWith([&](QDialog& d, DialogKind) {
        auto* edit = d.findChild<QLineEdit*>(desktop::valueEditName);
        edit->setText("40000");  // beyond a SmallInt
        d.findChild<QPushButton*>()->click();
        ++tries;
        EXPECT_TRUE(d.isVisible()) << "a wrong number is refused in the dialog";
        // Corrected in the dialog that has just refused 40000; the OK button is now looked up by
        // its text, and -3 shows that negative numbers pass.
        edit->setText("-3");
        for (auto* b : d.findChildren<QPushButton*>())
            if (b->text().contains("OK"))
                b->click();
    });
    host::SmallInt n = 0;
    EXPECT_FALSE(host->view("Edit which button? 1..16", n).cancelled);
    EXPECT_EQ(n, -3);
    EXPECT_EQ(tries, 1);
}

TEST_F(DesktopHostTest, QuestionBoxAnswersYesOrNo)
{
    for (auto [button, answer] : {std::pair{QMessageBox::Yes, "Yes"}, std::pair{QMessageBox::No, "No"}}) {
        answerWith([button = button](QDialog& d, DialogKind k) {
            EXPECT_EQ(k, DialogKind::Question);
            static_cast<QMessageBox&>(d).button(button)->click();
        });
        EXPECT_EQ(host->msgQuestion("Confirm", "Clear settings for Button 3:\n\n\n"), answer);
    }
}

TEST_F(DesktopHostTest, FileBrowserReportsThePrivateDirectoryByItsAlias)
{
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(path("pic.png")));
    QTemporaryDir other;
    QImage(4, 4, QImage::Format_RGB32).save(other.path() + "/far.png");
    // Two files, two kinds of alias: one in the private directory must come back as PRIV, one
    // elsewhere with its folder's path as the alias.
    for (auto [file, alias] : {std::pair{path("pic.png"), std::string("PRIV")},
                               std::pair{other.path().toStdString() + "/far.png", other.path().toStdString()}}) {
        answerWith([file = file](QDialog& d, DialogKind k) {
            ASSERT_EQ(k, DialogKind::Browser);
            auto& browser = static_cast<QFileDialog&>(d);
            browser.selectFile(QString::fromStdString(file));
            // QFileDialog makes accept() protected, while it is public in QDialog; the call
            // through the base still reaches the file dialog's own version.
            static_cast<QDialog&>(browser).accept();
        });
        host::FileBrowserInfo info{"PRIV", host::FileType::fbGraphic, host::FileType::fbGraphic};
        host::String name;
        ASSERT_TRUE(host->fileBrowser(info, name));
        EXPECT_EQ(info.Alias, alias);
        // Alias and name must lead back to the chosen file, which also means that a plain folder
        // path used as an alias resolves to itself.
        EXPECT_EQ(host->getAliasPath(info.Alias) + "/" + name, file);
    }
}

// A person gets the desktop's own browser where the platform has one; a scenario, which
// answers through the widgets, gets Qt's.
TEST_F(DesktopHostTest, FileBrowserIsTheDesktopsUnlessAScenarioAnswersIt)
{
    // Empty until a browser is found, so that "none came up" is not mistaken for "not Qt's own".
    std::optional<bool> qtsOwn;
    // Finds the open file dialog among the top-level windows, notes whether it is Qt's, and
    // rejects it so that the blocked fileBrowser call returns.
    auto look = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w)) {
                qtsOwn = d->testOption(QFileDialog::DontUseNativeDialog);
                d->reject();
            }
    };
    host::FileBrowserInfo info{"PRIV", host::FileType::fbGraphic, host::FileType::fbGraphic};
    host::String name;
    // Scheduled before the call because fileBrowser does not return while its dialog is open; the
    // timer fires from the dialog's event loop. No hook is set in this half.
    QTimer::singleShot(100, look);
    EXPECT_FALSE(host->fileBrowser(info, name));
    ASSERT_TRUE(qtsOwn.has_value()) << "no file browser came up";
    EXPECT_FALSE(*qtsOwn);

    qtsOwn.reset();
    answerWith([&](QDialog&, DialogKind) { look(); });
    EXPECT_FALSE(host->fileBrowser(info, name));
    ASSERT_TRUE(qtsOwn.has_value());
    EXPECT_TRUE(*qtsOwn);
}

// Read one by one, and read after the host was told they come, where it reads them together.
TEST_F(DesktopHostTest, PicturesReadThatAreImagesAndRegularFilesOnly)
{
    for (const std::string round : {"one-by-one", "prepared"}) {
        auto at = [&](const std::string& name) { return name.empty() ? path("") : path(round + "-" + name); };
        QImage img(5, 3, QImage::Format_RGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(QString::fromStdString(at("red.bmp"))));
        ASSERT_TRUE(img.save(QString::fromStdString(at("red2.bmp"))));
        std::ofstream(at("junk.bmp")) << "not a picture";
        mkfifo(at("fifo.bmp").c_str(), 0600);
        if (round == "prepared")
            host->preparePictures({at("red.bmp"), at("junk.bmp"), at("fifo.bmp"), at("missing.bmp"), at("red2.bmp")});

        host::Graphic g;
        for (const char* good : {"red.bmp", "red2.bmp"}) {
            ASSERT_TRUE(host->readPicture(at(good), g)) << round << " " << good;
            EXPECT_EQ(g.width, 5);
            EXPECT_EQ(g.height, 3);
            EXPECT_EQ(g.pixels->argb[0], 0xFFFF0000u);
        }
        for (const char* bad : {"junk.bmp", "fifo.bmp", "missing.bmp", ""})
            EXPECT_FALSE(host->readPicture(at(bad), g)) << round << " " << bad;
        EXPECT_EQ(g.source, at("red2.bmp")) << "a failed read leaves the picture as it was";
    }
}

TEST_F(DesktopHostTest, ExecuteStartsARealProgramWithoutAShell)
{
    std::string out = path("started");
    EXPECT_TRUE(host->execute("touch '" + out + "'"));
    // The file may appear after execute has returned, so it is polled for up to 200 times 10 ms,
    // two seconds in all.
    for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(std::filesystem::exists(out));

    EXPECT_FALSE(host->execute(""));
    // No shell: ";" is an ordinary character, so nothing after it runs.
    EXPECT_TRUE(host->execute("true ; touch '" + path("second") + "'"));
    // Gives a wrongly started second command time to leave its file before its absence is checked.
    QThread::msleep(100);
    EXPECT_FALSE(std::filesystem::exists(path("second")));
}

// In the host's own place, which the bar's hover handlers do not clear.
TEST_F(DesktopHostTest, AProgramThatCannotStartIsToldInTheHostsOwnMessagePlace)
{
    std::filesystem::create_directory(path("folder"));
    std::ofstream(path("plain")) << "echo not executable\n";
    ::chmod(path("plain").c_str(), 0644);
    struct Case {
        std::string commandLine, reason;
    };
    const Case cases[] = {
        Case{"no-such-program-zentrova", "is not found on PATH"},
        Case{"'" + path("folder") + "'", "is a directory"},
        Case{"'" + path("plain") + "' x", "Permission denied"},
        Case{"touch 'unclosed", "is never closed"},
    };
    for (const Case& c : cases) {
        host->message("Start a program");  // the bar's own status comes first
        EXPECT_FALSE(host->execute(c.commandLine)) << c.commandLine;
        host->message("");  // the mouse leaves the button
        const std::string said = host->window().hostMessage().toStdString();
        EXPECT_EQ(said.rfind("Could not start " + c.commandLine + ": ", 0), 0u) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    }
}

// The Recorder's own default and a settings file from Windows name programs no Linux has:
// the message says what to give instead.
TEST_F(DesktopHostTest, AWindowsProgramNotFoundIsToldWhatToGiveInstead)
{
    struct Case {
        std::string commandLine, hint;
    };
    const Case cases[] = {
        Case{"Recorder.exe", "Ctrl+Shift+right-click the Recorder button to give it a Linux recorder"},
        Case{"RECORDER.EXE /x", "such as cnee"},
        Case{"notepad.exe notes.txt", "a Windows program: give the button a Linux command"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(host->execute(c.commandLine));
        const std::string said = host->window().hostMessage().toStdString();
        EXPECT_EQ(said.rfind("Could not start " + c.commandLine + ": ", 0), 0u) << said;
        EXPECT_NE(said.find(c.hint), std::string::npos) << said;
    }
    EXPECT_FALSE(host->execute("no-such-program-zentrova"));
    EXPECT_EQ(host->window().hostMessage().toStdString().find("Windows"), std::string::npos);
}

// Whether the system's mount table has a mount at "/"; a chroot's folder that is no mount
// point has none, and the table then names no disk at all.
bool rootIsInTheMountTable()
{
    std::ifstream in("/proc/self/mounts");
    std::string device, mountPoint, rest;
    while (in >> device >> mountPoint && std::getline(in, rest))
        if (mountPoint == "/")
            return true;
    return false;
}

TEST_F(DesktopHostTest, DrivesAndResourcesComeFromTheSystem)
{
    for (host::SmallInt type : {0, 1, 2}) {
        auto pct = host->getFreeSystemResources(type);
        EXPECT_GE(pct, 0);
        EXPECT_LE(pct, 100);
    }
    auto drives = host->drives();
    if (drives.empty() && !rootIsInTheMountTable())
        GTEST_SKIP() << "no drive to check: / is no mount point (a chroot's folder), so the mount table names no disk";
    ASSERT_FALSE(drives.empty());
    int fixed = 0;
    for (const auto& d : drives)
        if (host->isFixed(d)) {
            ++fixed;
            EXPECT_GE(host->freeDiskSpace(d), 0);
        }
    EXPECT_GT(fixed, 0);
}

TEST_F(DesktopHostTest, BarOpensInAFramelessWindowBelowTheSpeedBar)
{
    // Must be in place before openForm: in the still empty private directory the bar's start
    // brings up a dialog, which would block the test.
    answerWith([](QDialog& d, DialogKind) { d.accept(); });  // the first start's report
    host->window().setGeometry(0, 0, 1024, 768);
    host->window().show();
    QString error;
    desktop::FormView* bar = host->openForm("zentform", &error);
    ASSERT_NE(bar, nullptr) << error.toStdString();
    EXPECT_EQ(seen, std::vector<std::string>{"Initialization Error"});
    QWidget* w = bar->window();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The bar takes the host window's width, 1024 as set above, and has a height of 30.
    EXPECT_EQ(w->size(), QSize(1024, 30));
    // ny is read from the form's own variables, so the expected position follows the bar's value;
    // px turns it into pixels, counted from the host window's origin.
    int ny = std::get<std::int64_t>(*bar->document().variable("BARFORM", "ny"));
    EXPECT_EQ(w->pos(), host->window().origin() + QPoint(0, desktop::px(ny)));
    EXPECT_EQ(host->window().status(), "");

    // Closing the host closes the bar, which writes nothing while nothing changed.
    host->window().close();
    EXPECT_TRUE(bar->runtime().isClosed());
    EXPECT_FALSE(std::filesystem::exists(path("Zentrova.ini")));
}

// The start-up as the application's events show it: the bar's first paints (its
// window's own, then its buttons'), the boxes, the host window's show and barShown,
// each run of the same event once.
class StartupOrder : public QObject {
public:
    explicit StartupOrder(desktop::DesktopHost& host) : host_(host)
    {
        qApp->installEventFilter(this);
        connect(&host, &desktop::DesktopHost::barShown, this, [this] {
            note("bar shown");
            shown_ = true;
        });
    }
    ~StartupOrder() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (!target->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(target);
        if (event->type() == QEvent::Show && widget == &host_.window())
            note("host window shown");
        for (const auto& form : host_.forms())
            if (event->type() == QEvent::Paint && !shown_ && widget->window() == form->window())
                note(widget == form->window() ? "bar window painted" : "bar's buttons painted");
        return false;
    }
    void note(const std::string& what)
    {
        if (events.empty() || events.back() != what)
            events.push_back(what);
    }
    bool shown() const { return shown_; }

    std::vector<std::string> events;

private:
    desktop::DesktopHost& host_;
    bool shown_ = false;  // the bar's later paints are not the start-up's
};

struct StartupCase {
    friend void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool settings;  // Zentrova.ini there, or a first start with its report
    std::vector<std::string> order;
};

class StartupOrderTest : public DesktopHostTest, public ::testing::WithParamInterface<StartupCase> {};

// The bar is drawn whole before the host window comes up behind it; a box at start-up
// stands on the host window, shown for it, and the bar comes once it is answered.
TEST_P(StartupOrderTest, TheBarIsPaintedWholeBeforeTheHostWindowUnlessABoxComesFirst)
{
    if (GetParam().settings)
        copyExampleSettings();
    StartupOrder order(*host);
    answerWith([&](QDialog& d, DialogKind) {
        order.note("box " + d.windowTitle().toStdString());
        d.accept();
    });
    host->showWindow(true);
    QString error;
    ASSERT_NE(host->openForm("zentform", &error), nullptr) << error.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.shown() && host->window().isVisible(); }));
    EXPECT_EQ(order.events, GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(Start, StartupOrderTest,
                         ::testing::Values(StartupCase{"WithSettings",
                                                       true,
                                                       {"bar window painted", "bar's buttons painted", "bar shown",
                                                        "host window shown"}},
                                           StartupCase{"FirstStart",
                                                       false,
                                                       {"host window shown", "box Initialization Error",
                                                        "bar window painted", "bar's buttons painted", "bar shown"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --screenshot and --exit-after-paint end at the bar's first paint: the host window that
// waited for the bar does not come up, nor the key sender, before they end.
TEST_F(DesktopHostTest, ABarClosedWhenItIsShownBringsUpNothingMore)
{
    copyExampleSettings();
    answerWith([](QDialog& d, DialogKind) { d.accept(); });
    bool shown = false;
    QObject::connect(host.get(), &desktop::DesktopHost::barShown, host.get(), [&] {
        shown = true;
        host->closeAll();
    });
    host->showWindow(true);
    ASSERT_NE(host->openForm("zentform"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }));
    QTest::qWait(100);
    EXPECT_FALSE(host->window().isVisible());
}

// Two bars of one host would share its private folder, each saving its own view over
// the other's: a second is refused while the first is open, and may open once it closed.
TEST_F(DesktopHostTest, ASecondBarOnTheSameFolderIsRefusedWhileTheFirstIsOpen)
{
    answerWith([](QDialog& d, DialogKind) { d.accept(); });
    QString error;
    desktop::FormView* first = host->openForm("zentform", &error);
    ASSERT_NE(first, nullptr) << error.toStdString();
    EXPECT_EQ(host->openForm("zentform", &error), nullptr);
    EXPECT_EQ(error.toStdString(), "A bar is already open on this host's private folder; close it first.");
    EXPECT_EQ(host->forms().size(), 1u);

    first->runtime().close();
    error.clear();
    EXPECT_NE(host->openForm("zentform", &error), nullptr) << error.toStdString();
}

}  // namespace
