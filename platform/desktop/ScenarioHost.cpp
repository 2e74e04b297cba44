// SPDX-License-Identifier: MIT
#include "platform/desktop/ScenarioHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include "platform/desktop/Dialogs.h"
#include "platform/desktop/ObjectWidget.h"

namespace desktop {

using host::String;

namespace {

// Replays a scenario's gestures as Qt events on the form's real widgets and answers the dialogs
// that come up on the way. createForm() builds the view that the later gestures and commands act
// on, so it has to run before them. Each present method first arms a one-time answer with
// answerNext(), then opens the dialog, and last calls checkAnswered(), which turns a dialog that
// had to be closed by the timer into a ScenarioError. Exceptions from form handlers are held by
// the view during event delivery and thrown again after it.
QString q(const String& s) { return QString::fromStdString(s); }

Qt::KeyboardModifiers qtModifiers(platform::Modifiers m)
{
    Qt::KeyboardModifiers out;
    if (m.shift)
        out |= Qt::ShiftModifier;
    if (m.ctrl)
        out |= Qt::ControlModifier;
    if (m.alt)
        out |= Qt::AltModifier;
    return out;
}

Qt::Key qtKey(const std::string& name)
{
    // A lone "F" is taken here as the letter, so the function-key branch below sees only names
    // with something after the F.
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        return static_cast<Qt::Key>(Qt::Key_A + (name[0] - 'A'));
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
        return static_cast<Qt::Key>(Qt::Key_0 + (name[0] - '0'));
    // "F5" gives Key_F1 + 5 - 1, which is Key_F5.
    if (name.size() >= 2 && name[0] == 'F')
        return static_cast<Qt::Key>(Qt::Key_F1 + std::stoi(name.substr(1)) - 1);
    static const std::map<std::string, Qt::Key> named = {
        {"ENTER", Qt::Key_Return},  {"ESC", Qt::Key_Escape},          {"TAB", Qt::Key_Tab},
        {"SPACE", Qt::Key_Space},   {"BACKSPACE", Qt::Key_Backspace}, {"DELETE", Qt::Key_Delete},
        {"INSERT", Qt::Key_Insert}, {"HOME", Qt::Key_Home},           {"END", Qt::Key_End},
        {"PGUP", Qt::Key_PageUp},   {"PGDN", Qt::Key_PageDown},       {"LEFT", Qt::Key_Left},
        {"UP", Qt::Key_Up},         {"RIGHT", Qt::Key_Right},         {"DOWN", Qt::Key_Down},
    };
    auto it = named.find(name);
    return it == named.end() ? Qt::Key_unknown : it->second;
}

// Gestures go to the widget itself, as a person's would after Qt found the widget under
// the pointer; no test library is needed to replay them.
// What a handler threw while Qt delivered the event comes out here, after the delivery.
void deliver(FormView& view, QWidget* w, QEvent* e)
{
    QApplication::sendEvent(w, e);
    view.rethrowPending();
}

void sendMouse(FormView& view, QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers mods,
               QPoint at)
{
    // Qt reports the buttons still held after the event, so a release carries none while a press
    // or double-click carries its own.
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, mods);
    deliver(view, w, &e);
}

void clickMouse(FormView& view, QWidget* w, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint at)
{
    // A handler run by the press may destroy the widget; the guarded pointer then turns null and
    // the release is not sent.
    QPointer<QWidget> alive(w);
    sendMouse(view, w, QEvent::MouseButtonPress, button, mods, at);
    if (alive)
        sendMouse(view, w, QEvent::MouseButtonRelease, button, mods, at);
}

void clickKey(FormView& view, QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods)
{
    QPointer<QWidget> alive(w);
    // Qt's letter keys have the character codes of the capitals, so Key_A becomes "a", and "A"
    // with Shift. Other keys carry no text, digits included.
    QString text = key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(key)).toLower() : QString();
    if (mods & Qt::ShiftModifier)
        text = text.toUpper();
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    deliver(view, w, &press);
    if (!alive)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    deliver(view, w, &release);
}

}  // namespace

ScenarioHost::ScenarioHost(sim::SimConfig config, sim::Transcript& transcript, HostWindow& window, QString pictureDir)
    : SimHost(std::move(config), transcript), window_(window), pictureDir_(std::move(pictureDir))
{
}

// The window's dialogs are not owned by the host, so an answer still armed here would otherwise be
// given to a later dialog.
ScenarioHost::~ScenarioHost() { window_.dialogs().setHook(nullptr); }

// Answers the next dialog that comes up, once. A dialog that will not take its answer
// is closed after a while, so that a fault shows as an error and not as a hang.
void ScenarioHost::answerNext(const std::function<void(QDialog&, DialogKind)>& answer)
{
    Dialogs& dialogs = window_.dialogs();
    dialogs.setHook([&dialogs, answer, stuck = stuckDialog_](QDialog& d, DialogKind k) {
        auto once = answer;
        // Cleared before the answer is given, so that a further dialog brought up by the answer
        // does not receive it too.
        dialogs.setHook(nullptr);
        once(d, k);
        // Null once the dialog is destroyed. After three seconds, one that still exists and is
        // visible is marked as stuck and rejected, which lets the waiting caller go on to
        // checkAnswered().
        QPointer<QDialog> open(&d);
        QTimer::singleShot(3000, [open, stuck] {
            if (open && open->isVisible()) {
                *stuck = true;
                open->reject();
            }
        });
    });
}

void ScenarioHost::checkAnswered(const String& title)
{
    // The flag is reset before the throw, so one stuck dialog is not blamed on the next.
    if (*stuckDialog_) {
        *stuckDialog_ = false;
        throw sim::ScenarioError("the dialog \"" + title + "\" would not take its answer");
    }
}

void ScenarioHost::message(const String& text)
{
    SimHost::message(text);
    window_.setStatus(q(text));
}

platform::FormRuntime& ScenarioHost::createForm(host::FormDocument& document)
{
    // The old view goes first; the assignment below would otherwise keep it alive until the new
    // one had been built on the same window.
    view_.reset();
    view_ = std::make_unique<FormView>(window_, document, pictureDir_, this);
    view_->setScripted(true);
    // Set before open(), which is handed this host, so that calls coming back from it already find
    // the new form.
    form_ = &view_->runtime();
    view_->open(*this);
    return *form_;
}

// The event goes to the widget a person would hit: what lies on a button or an option
// is part of it for the mouse.
void ScenarioHost::perform(const Gesture& g)
{
    // Index 0 stands for the form and not for one of its objects. Only its keys are played through
    // Qt; its other gestures are left to the base class.
    if (g.index == 0) {
        if (g.name == "key") {
            // Key events go to the view's window, so the object they are meant for has to be named
            // beforehand.
            view_->setKeyTarget(0);
            clickKey(*view_, view_->window(), qtKey(g.keyName), qtModifiers(g.mods));
        } else {
            SimHost::perform(g);
        }
        return;
    }
    QWidget* w = view_->widget(g.index);
    QPoint at = w->rect().center();
    // Climbs to the first ancestor that takes the mouse, converting the point at each step. A
    // transparent 20x10 widget at (30, 5) has its centre at (9, 4), which becomes (39, 9) in its
    // parent.
    while (w->testAttribute(Qt::WA_TransparentForMouseEvents) && w->parentWidget()) {
        at = w->mapToParent(at);
        w = w->parentWidget();
    }
    auto mods = qtModifiers(g.mods);
    if (g.name == "click") {
        clickMouse(*view_, w, Qt::LeftButton, mods, at);
    } else if (g.name == "rclick") {
        QPointer<QWidget> alive(w);
        sendMouse(*view_, w, QEvent::MouseButtonPress, Qt::RightButton, mods, at);
        // A release outside goes to the same widget, at a point beyond its top left corner, as
        // when the pointer is dragged off with the button down.
        if (alive)
            sendMouse(*view_, w, QEvent::MouseButtonRelease, Qt::RightButton, mods, g.outside ? QPoint(-10, -10) : at);
    } else if (g.name == "rdouble") {
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::RightButton, Qt::RightButton, mods);
        deliver(*view_, w, &dbl);
        QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::RightButton, Qt::NoButton, mods);
        deliver(*view_, w, &up);
    } else if (g.name == "hover") {
        QEnterEvent enter(at, w->mapTo(w->window(), at), w->mapToGlobal(at));
        deliver(*view_, w, &enter);
    } else if (g.name == "leave") {
        QEvent leave(QEvent::Leave);
        deliver(*view_, w, &leave);
    } else if (g.name == "key") {
        view_->setKeyTarget(g.index);
        clickKey(*view_, view_->window(), qtKey(g.keyName), mods);
    }
}

void ScenarioHost::minimizeCommand() { SimHost::minimizeCommand(); }

void ScenarioHost::restoreCommand()
{
    // Without an icon there is nothing to restore. Otherwise the events follow Qt's order for a
    // double-click: press, release, double-click, release. Any of them may destroy the icon, hence
    // the checks between.
    if (QToolButton* icon = view_->icon()) {
        QPointer<QWidget> alive(icon);
        clickMouse(*view_, icon, Qt::LeftButton, {}, icon->rect().center());
        if (alive)
            sendMouse(*view_, icon, QEvent::MouseButtonDblClick, Qt::LeftButton, {}, icon->rect().center());
        if (alive)
            sendMouse(*view_, icon, QEvent::MouseButtonRelease, Qt::LeftButton, {}, icon->rect().center());
    }
}

// close() sends a close event, so the window may still refuse, as it may when a person closes it.
void ScenarioHost::closeCommand() { view_->window()->close(); }

QWidget* ScenarioHost::dialogParent() const
{
    // Before the first form, or while its window is hidden, the host window is the parent.
    return view_ && view_->window()->isVisible() ? view_->window() : &window_;
}

void ScenarioHost::presentBox(const char* kind, const String& title, const String& text)
{
    answerNext([](QDialog& d, DialogKind) { d.accept(); });
    // The comparison is by content, not by pointer; a kind other than "stop" is shown as Info.
    window_.dialogs().showBox(dialogParent(), std::string(kind) == "stop" ? DialogKind::Stop : DialogKind::Info,
                              q(title), q(text));
    checkAnswered(title);
}

bool ScenarioHost::presentQuestion(const String& title, const String& text, bool yes)
{
    answerNext([yes](QDialog& d, DialogKind) {
        auto& box = static_cast<QMessageBox&>(d);
        // Clicking the real button lets the result come back through the dialog, so the value
        // returned below is the dialog's and not a copy of `yes`.
        box.button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    bool answered = window_.dialogs().askQuestion(dialogParent(), q(title), q(text));
    checkAnswered(title);
    return answered;
}

String ScenarioHost::presentValue(const String& title, const String& preset, const Answer& answer, bool& cancelled)
{
    // Cancel rejects, Text replaces the field's content, and any other kind accepts the preset as
    // it stands. The dialog must contain a line edit named valueEditName, since the lookup is not
    // checked.
    answerNext([answer](QDialog& d, DialogKind) {
        if (answer.kind == Answer::Cancel) {
            d.reject();
            return;
        }
        if (answer.kind == Answer::Text)
            d.findChild<QLineEdit*>(valueEditName)->setText(q(answer.text));
        d.accept();
    });
    QString value = q(preset);
    Edit e = window_.dialogs().editText(dialogParent(), q(title), value);
    checkAnswered(title);
    cancelled = !e.accepted;
    return value.toStdString();
}

void ScenarioHost::presentList(const String& title, std::size_t count, const ListItem& item)
{
    answerNext([](QDialog& d, DialogKind) { d.accept(); });
    // The callback borrows `item`, so it must not be called after this method returns.
    window_.dialogs().showList(dialogParent(), q(title), count, [&item](std::size_t k) {
        const std::string_view t = item(k);
        // The length is passed along because a string_view need not end in a null character.
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    });
    checkAnswered(title);
}

bool ScenarioHost::presentBrowser(const String& folder, const std::string& chosen)
{
    answerNext([chosen](QDialog& d, DialogKind) {
        // An empty choice means that the scenario cancels the browser.
        if (chosen.empty()) {
            d.reject();
            return;
        }
        auto& browser = static_cast<QFileDialog&>(d);
        // The scenario may name a file that is not there, to see the path correction.
        browser.setFileMode(QFileDialog::AnyFile);
        browser.selectFile(q(chosen));
        // QFileDialog::accept() is protected, but it is public in QDialog; the call is virtual and
        // still runs the file dialog's own version.
        static_cast<QDialog&>(browser).accept();
    });
    QString picked;
    // Accepting without a path counts as no choice. The picked path is used only for this test.
    bool chose = window_.dialogs().browsePicture(dialogParent(), q(folder), picked) && !picked.isEmpty();
    checkAnswered("file browser");
    return chose;
}

int runDesktopScenario(const std::string& text, const sim::SimConfig& config, HostWindow& window,
                       const QString& pictureDir, std::ostream& out)
{
    sim::Transcript transcript(out);
    // The whole text is checked before a host exists, so a scenario that fails the check plays
    // nothing and gives status 2.
    if (!sim::checkScenario(text, transcript))
        return 2;
    ScenarioHost host(config, transcript, window, pictureDir);
    return host.run(text);
}

}  // namespace desktop
