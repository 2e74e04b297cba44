// SPDX-License-Identifier: MIT
// A form on the desktop: a frameless window above the host window whose pages are
// stacked and whose objects are widgets at their laid-out places. Mouse and keys
// become the form's events; what the logic changes is drawn again.
#pragma once

#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/Document.h"
#include "platform/common/FormRuntime.h"
#include "platform/desktop/WindowFocus.h"

class QKeyEvent;
class QStackedWidget;
class QToolButton;

namespace desktop {

class HostWindow;
class ObjectWidget;

class FormView : public QObject, public platform::RuntimeObserver {
    Q_OBJECT
public:
    FormView(HostWindow& hostWindow, std::unique_ptr<host::FormDocument> document, const QString& pictureDir);
    // A form whose document someone else keeps, and who also hears what the form reports.
    FormView(HostWindow& hostWindow, host::FormDocument& document, const QString& pictureDir,
             platform::RuntimeObserver* alsoTell);
    ~FormView() override;

    // Binds the handlers and opens the form; throws what binding throws.
    void open(host::HostServices& host);
    platform::FormRuntime& runtime() { return *runtime_; }
    host::FormDocument& document() { return *document_; }
    QWidget* window() const { return window_; }
    ObjectWidget* widget(int index) const { return widgets_.at(static_cast<std::size_t>(index)); }
    QToolButton* icon() const { return icon_; }

    // A scripted form takes only the pointer crossings its script sends, not those the
    // window system makes up as windows come and go.
    void setScripted(bool on) { scripted_ = on; }
    bool scripted() const { return scripted_; }
    // The display is gone: what the logic changes from now on is not drawn.
    void detach() { detached_ = true; }

    // The object the next key goes to instead of the one with the focus; -1 for none.
    void setKeyTarget(int index) { keyTarget_ = index; }
    int takeKeyTarget()
    {
        int t = keyTarget_;
        keyTarget_ = -1;
        return t;
    }

    // Whether a person can press the object: a button or an option, or an object that the
    // document names for a screen reader.
    bool pressable(int index) const;
    // The words an object shows: the text of the first text inside it, else its name.
    host::String label(int index) const;
    // The restore of the form's icon, as its double-click does.
    void restore();

    // The keyboard path: the window takes the focus from the user's program (remembered)
    // and a mark moves between the objects a person can press. Space or Enter presses the
    // marked object once the focus is back with the user's program; the Menu key (or
    // Shift+F10) acts as a right-click, with Ctrl and Shift as for the mouse; Escape gives
    // the focus back.
    void enterKeyboard();
    // A moment after enterKeyboard(): ends the keyboard path and says so where the window
    // manager gave the focus to another window (sway's default for a window that asks).
    void checkKeyboardArrived(int ask, int triesLeft);
    // True when the key was one of the keyboard path's.
    bool keyboardKey(const QKeyEvent& e);
    // The marked object while the window has the focus and the keyboard is in use; -1
    // otherwise (the command page shows no mark to the mouse).
    int keyCursor() const { return holdsFocus_ && marking_ ? keyCursor_ : -1; }
    // Tells a screen reader that the marked object, if any, has the focus.
    void announceMark();

    // Runs one gesture's events: the form is the one whose handlers run, and screen
    // updates held by the logic are released when the events end.
    void gesture(const std::function<void()>& events);
    // On a scripted form, what a gesture threw once it was back at the widget's event: an
    // exception must not unwind through Qt's event delivery, which leaks and skips its clean-up.
    // The script raises it again once the event has returned.
    void rethrowPending();

    // platform::RuntimeObserver
    void propertySet(const host::String& path, const host::String& prop, const host::PropValue& value) override;
    void pageChanged(const host::String& page) override;
    void focusChanged(const host::String& path) override;
    void positionSet(const host::Rect& r) override;
    void minimized() override;
    void restored() override;
    void closed() override;
    void menuRemoved() override;
    void screenUpdatesHeld(bool hold) override;

    // The form's window has painted: once, the first time.
    void painted();

signals:
    void formClosed(FormView* view);
    // Its handlers start and end running, once a gesture and again for each gesture
    // they cause inside it.
    void handlersStarted(FormView* view);
    void handlersEnded(FormView* view);
    void firstPainted();

private:
    void build(const QString& pictureDir);
    void place();
    // The window holds the keyboard focus while a page where the user types is in front;
    // otherwise the focus stays with, or goes back to, the user's program.
    void updateFocus();
    bool typingPageInFront() const;
    // The pressable objects of the page in front, from left to right.
    std::vector<int> pressables() const;
    void moveCursor(int step);
    void showCursor();

    HostWindow& hostWindow_;
    std::unique_ptr<host::FormDocument> ownDocument_;
    host::FormDocument* document_;
    platform::RuntimeObserver* alsoTell_ = nullptr;
    std::unique_ptr<platform::FormRuntime> runtime_;
    QWidget* window_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    std::vector<ObjectWidget*> widgets_;
    QToolButton* icon_ = nullptr;
    int focus_ = -1;
    bool held_ = false;
    int depth_ = 0;
    bool scripted_ = false;
    std::exception_ptr pending_;
    bool detached_ = false;
    bool painted_ = false;
    int keyTarget_ = -1;
    FocusReturn userWindow_;
    bool holdsFocus_ = false;
    bool keyboard_ = false;  // the keyboard path holds the focus
    int keyboardAsks_ = 0;   // counts the keyboard path's starts, so that a late check of an old one does nothing
    bool marking_ = false;   // the keyboard was used while the window held the focus
    int keyCursor_ = -1;
    QWidget* mark_ = nullptr;
    std::optional<host::Rect> position_;  // the last one the logic set, from the host's origin
};

// Twips to pixels: 15 twips a pixel.
inline int px(host::LongInt twips) { return static_cast<int>((twips + 7) / 15); }

}  // namespace desktop
