// SPDX-License-Identifier: MIT
#include "platform/desktop/FormView.h"

#include <algorithm>
#include <utility>

#include <QAccessible>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include "platform/common/Gestures.h"
#include "platform/desktop/HostWindow.h"
#include "platform/desktop/ObjectAccessible.h"
#include "platform/desktop/ObjectWidget.h"
#include "platform/desktop/WindowFocus.h"
#include "platform/desktop/wayland/StayAbove.h"

namespace desktop {

namespace {

// Windows virtual-key codes for the keys a form may look at.
int virtualKey(int key)
{
    // Qt numbers F1 to F24 in one run, so the offset from F1 carries over: F3 becomes VK_F1 + 2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return host::VK_F1 + (key - Qt::Key_F1);
    // For letters and digits Qt's key code is the capital's or digit's ASCII code, which is also
    // the virtual-key code: Key_A is 0x41 in both.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_End: return 0x23;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    // Zero stands for no virtual key; keyPressEvent then leaves the key to QWidget and the form
    // never hears of it.
    default: return 0;
    }
}

// The form's own window: frameless, kept above the host window, and never focused by a
// click, so that keys go on to the program the user is in. Where no window can be kept
// above the host window (cage, a native Wayland client), the form stands inside it instead.
class FormWindow : public QWidget {
public:
    FormWindow(QWidget* host, FormView& view) : QWidget(host), view_(view)
    {
        if (!barInsideHostWindow())
            keepOffFocus(this);
        setFocusPolicy(Qt::StrongFocus);
        // The window is never active, yet its buttons teach their gestures to the mouse.
        setAttribute(Qt::WA_AlwaysShowToolTips);
    }

protected:
    void showEvent(QShowEvent* e) override
    {
        if (!e->spontaneous() && isWindow())
            markSkipTaskbar(this);
        QWidget::showEvent(e);
    }
    void paintEvent(QPaintEvent* e) override
    {
        QWidget::paintEvent(e);
        view_.painted();
    }
    // Tab is a key like the others: the keyboard path moves its own mark.
    bool focusNextPrevChild(bool) override { return false; }
    // The window's activation says the window has the focus; what a screen reader
    // should say is the marked object, once the window's own focus is told.
    void focusInEvent(QFocusEvent* e) override
    {
        QWidget::focusInEvent(e);
        QTimer::singleShot(0, this, [this] { view_.announceMark(); });
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (view_.keyboardKey(*e))
            return;
        int vk = virtualKey(e->key());
        if (!vk) {
            QWidget::keyPressEvent(e);
            return;
        }
        platform::Modifiers mods{e->modifiers().testFlag(Qt::ShiftModifier),
                                 e->modifiers().testFlag(Qt::ControlModifier),
                                 e->modifiers().testFlag(Qt::AltModifier)};
        auto& form = view_.runtime();
        int target = view_.takeKeyTarget();
        if (target < 0)
            target = form.focus() >= 0 ? form.focus() : 0;
        QString name = QKeySequence(e->key()).toString();
        view_.gesture([&] { platform::physicalKey(form, target, vk, name.toStdString(), mods); });
    }
    void closeEvent(QCloseEvent* e) override
    {
        // Closing the window any other way closes the form, which writes what is unsaved.
        e->ignore();
        view_.gesture([&] { view_.runtime().close(); });
    }

private:
    FormView& view_;
};

// The keyboard path's mark: a frame over the marked object, above its pictures.
class FocusMark : public QWidget {
public:
    explicit FocusMark(QWidget* parent) : QWidget(parent)
    {
        // The frame lies on top of the marked object, so clicks have to fall through it to reach
        // that object.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(QRect(r.left(), r.top(), r.width(), 2), Qt::blue);
        // QRect::bottom() is the last row inside the rectangle, hence the - 1 for a bar two pixels
        // thick: with a height of 20 it covers rows 18 and 19. The right edge works the same way.
        p.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), Qt::blue);
        p.fillRect(QRect(r.left(), r.top(), 2, r.height()), Qt::blue);
        p.fillRect(QRect(r.right() - 1, r.top(), 2, r.height()), Qt::blue);
    }
};

}  // namespace

FormView::FormView(HostWindow& hostWindow, std::unique_ptr<host::FormDocument> document, const QString& pictureDir)
    : FormView(hostWindow, *document, pictureDir, nullptr)
{
    // The delegated constructor has already stored the document's address. Moving the unique_ptr
    // changes the owner and not the address, so document_ stays valid, and the document lives as
    // long as the view.
    ownDocument_ = std::move(document);
}

FormView::FormView(HostWindow& hostWindow, host::FormDocument& document, const QString& pictureDir,
                   platform::RuntimeObserver* alsoTell)
    : hostWindow_(hostWindow), document_(&document), alsoTell_(alsoTell)
{
    runtime_ = std::make_unique<platform::FormRuntime>(document_->layout(), *this);
    build(pictureDir);
    // The form keeps its place on the host window when the window manager moves or resizes that.
    connect(&hostWindow_, &HostWindow::placeChanged, this, &FormView::place);
}

FormView::~FormView()
{
    // Either may be deleted ahead of its parent widget: Qt takes a deleted child out of its
    // parent, so it is not freed twice. A null icon_ is harmless.
    delete icon_;
    delete window_;
}

void FormView::build(const QString& pictureDir)
{
    installObjectAccessible();
    window_ = new FormWindow(&hostWindow_, *this);
    if (window_->isWindow() && bypassesWindowManager())
        keepAbove(*window_, hostWindow_);
    window_->setWindowTitle(QString::fromStdString(runtime_->title()));
    pages_ = new QStackedWidget(window_);
    pages_->setObjectName(formPagesName);
    widgets_.assign(static_cast<std::size_t>(runtime_->objectCount()), nullptr);
    for (int i = 1; i < runtime_->objectCount(); ++i) {
        const auto& obj = runtime_->object(i);
        QWidget* parent =
            obj.parent() == 0 ? static_cast<QWidget*>(pages_) : widgets_[static_cast<std::size_t>(obj.parent())];
        auto* w = new ObjectWidget(*this, i, parent, pictureDir);
        widgets_[static_cast<std::size_t>(i)] = w;
        if (obj.cls() == host::ObjectClass::Page)
            pages_->addWidget(w);
    }
    const auto& first = runtime_->object(runtime_->currentPage()).spec().pos;
    pages_->setGeometry(0, 0, px(first.w), px(first.h));
    pages_->setCurrentIndex(0);
    mark_ = new FocusMark(window_);
}

void FormView::open(host::HostServices& host)
{
    // Binding comes before opening, since the form's opening handlers may call on the host.
    runtime_->bind(*document_, host);
    gesture([&] { runtime_->open(); });
    // The opening handlers may already have closed or iconized the form, and then the window must
    // stay hidden. The focus is settled after the show because updateFocus asks whether the window
    // is visible.
    if (!runtime_->isClosed() && !runtime_->isMinimized())
        window_->show();
    updateFocus();
}

void FormView::painted()
{
    if (!std::exchange(painted_, true))
        emit firstPainted();
}

// Runs form events between handlersStarted and handlersEnded, which are emitted in pairs even when
// an event throws. Gestures can nest: depth_ counts them, and the work that must wait for the last
// handler is done when it is back at 0.
void FormView::gesture(const std::function<void()>& events)
{
    if (runtime_->isClosed())
        return;
    emit handlersStarted(this);
    ++depth_;
    try {
        events();
    } catch (...) {
        --depth_;
        emit handlersEnded(this);
        // A failed event must not leave the window frozen, so the hold is released before the
        // exception goes anywhere.
        screenUpdatesHeld(false);
        // An inner gesture passes the exception on to the outer one. At the outermost level a
        // scripted view keeps it for rethrowPending(), and any other view lets it out to the
        // caller.
        if (!scripted_ || depth_ > 0)
            throw;
        pending_ = std::current_exception();
        return;
    }
    --depth_;
    emit handlersEnded(this);
    // A hold lasts until released or the event ends.
    if (depth_ == 0)
        screenUpdatesHeld(false);
    // If a nested gesture closes the form, depth_ is still 1 when it ends and nothing is emitted;
    // the outer one reaches 0 and tells. Listeners thus hear of the close after the last handler
    // has returned, and the view is not touched afterwards.
    if (runtime_->isClosed() && depth_ == 0)
        emit formClosed(this);
}

void FormView::rethrowPending()
{
    // The exchange empties pending_ before throwing, so one failure is reported once.
    if (auto e = std::exchange(pending_, nullptr))
        std::rethrow_exception(e);
}

void FormView::propertySet(const host::String& path, const host::String& prop, const host::PropValue& value)
{
    if (alsoTell_)
        alsoTell_->propertySet(path, prop, value);
    // Once detached, no widget may be touched. The observer above has still been told, and the
    // callbacks below keep the same order.
    if (detached_)
        return;
    int index = runtime_->resolve(path);
    if (index > 0)
        widgets_[static_cast<std::size_t>(index)]->refresh();
}

void FormView::pageChanged(const host::String& page)
{
    if (alsoTell_)
        alsoTell_->pageChanged(page);
    if (detached_)
        return;
    int index = runtime_->resolve(page);
    if (index > 0)
        pages_->setCurrentWidget(widgets_[static_cast<std::size_t>(index)]);
    // The new page may have a field to type in where the old one had none, or the reverse, which
    // changes whether the window should hold the keyboard.
    updateFocus();
}

bool FormView::typingPageInFront() const
{
    // Walks the current page's object tree with a stack of its own and stops at the first visible
    // field.
    std::vector<int> open{runtime_->currentPage()};
    while (!open.empty()) {
        const int i = open.back();
        open.pop_back();
        const auto& obj = runtime_->object(i);
        if (obj.cls() == host::ObjectClass::Field && obj.visible)
            return true;
        open.insert(open.end(), obj.children().begin(), obj.children().end());
    }
    return false;
}

void FormView::updateFocus()
{
    if (detached_)
        return;
    // The window holds the keyboard while it is visible and either the keyboard path is in use or
    // the page has a field to type in. Callers therefore change visibility, page or keyboard_
    // first and call this afterwards.
    const bool hold = window_->isVisible() && (keyboard_ || typingPageInFront());
    if (hold == holdsFocus_) {
        showCursor();
        return;
    }
    holdsFocus_ = hold;
    if (hold) {
        // The user's window must be remembered before this one accepts the focus, or the bar
        // itself might be remembered. On release the order is reversed: stop accepting, then give
        // back.
        userWindow_.remember();
        acceptFocus(window_, true);
    } else {
        marking_ = false;
        acceptFocus(window_, false);
        userWindow_.giveBack();
    }
    showCursor();
}

bool FormView::pressable(int index) const
{
    const auto& obj = runtime_->object(index);
    return obj.cls() == host::ObjectClass::Button || obj.cls() == host::ObjectClass::RadioOption ||
           (obj.cls() != host::ObjectClass::Page && document_->accessible(obj.fullName()).has_value());
}

host::String FormView::label(int index) const
{
    // Searches breadth first, so a text close to the object wins over one nested deeper. Without
    // any non-empty text the object's own name serves.
    std::vector<int> open{index};
    while (!open.empty()) {
        const auto& obj = runtime_->object(open.front());
        open.erase(open.begin());
        if (obj.cls() == host::ObjectClass::Text && !obj.text.empty())
            return obj.text;
        open.insert(open.end(), obj.children().begin(), obj.children().end());
    }
    return runtime_->object(index).name();
}

std::vector<int> FormView::pressables() const
{
    std::vector<std::pair<QPoint, int>> found;
    for (int i = 1; i < runtime_->objectCount(); ++i)
        if (pressable(i) && runtime_->isReachable(i)) {
            // Positions are taken relative to the form window, so objects with different parents
            // can be compared.
            const QPoint at = widgets_[static_cast<std::size_t>(i)]->mapTo(window_, QPoint(0, 0));
            found.push_back({at, i});
        }
    // Column by column: an object at (0, 90) comes before one at (40, 0), and y decides between
    // equal x.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.x() != b.first.x() ? a.first.x() < b.first.x() : a.first.y() < b.first.y();
    });
    std::vector<int> order;
    order.reserve(found.size());
    for (const auto& f : found)
        order.push_back(f.second);
    return order;
}

void FormView::moveCursor(int step)
{
    const std::vector<int> order = pressables();
    if (order.empty())
        return;
    auto at = std::find(order.begin(), order.end(), keyCursor_);
    // Without a current mark, a forward step starts at the first object and a backward step at -1,
    // which wraps to the last.
    std::ptrdiff_t i = at == order.end() ? (step > 0 ? 0 : -1) : (at - order.begin()) + step;
    const auto n = static_cast<std::ptrdiff_t>(order.size());
    // The remainder of a negative number is negative in C++, so n is added before the second
    // remainder. With five objects, stepping back from 0 gives -1, then 4; stepping on from 4
    // gives 5, then 0.
    keyCursor_ = order[static_cast<std::size_t>(((i % n) + n) % n)];
    showCursor();
}

void FormView::showCursor()
{
    if (keyCursor_ >= 0 && !runtime_->isReachable(keyCursor_))
        keyCursor_ = -1;
    if (keyCursor_ < 0 && holdsFocus_) {
        const std::vector<int> order = pressables();
        const bool onFocus = std::find(order.begin(), order.end(), runtime_->focus()) != order.end();
        keyCursor_ = onFocus ? runtime_->focus() : order.empty() ? -1 : order.front();
    }
    const int marked = keyCursor();
    if (marked < 0) {
        mark_->hide();
        return;
    }
    ObjectWidget* w = widgets_[static_cast<std::size_t>(marked)];
    mark_->setGeometry(QRect(w->mapTo(window_, QPoint(0, 0)), w->size()));
    mark_->raise();
    mark_->show();
    mark_->update();
    announceMark();
}

void FormView::announceMark()
{
    const int marked = keyCursor();
    if (marked < 0 || detached_)
        return;
    QAccessibleEvent focused(widgets_[static_cast<std::size_t>(marked)], QAccessible::Focus);
    QAccessible::updateAccessibility(&focused);
}

void FormView::enterKeyboard()
{
    if (runtime_->isClosed() || detached_)
        return;
    keyboard_ = true;
    marking_ = true;
    window_->raise();
    updateFocus();
    const int ask = ++keyboardAsks_;
    QTimer::singleShot(100, window_, [this, ask] { checkKeyboardArrived(ask, 20); });
}

void FormView::checkKeyboardArrived(int ask, int triesLeft)
{
    if (ask != keyboardAsks_ || !keyboard_ || !holdsFocus_)
        return;
    if (!activeElsewhere(window_))
        return;
    // Asked again for a while: a loaded window manager may take its time.
    if (triesLeft > 0) {
        QTimer::singleShot(100, window_, [this, ask, triesLeft] { checkKeyboardArrived(ask, triesLeft - 1); });
        return;
    }
    keyboard_ = false;
    updateFocus();
    const QString why = "Keys cannot reach the bar: the keyboard stayed with your window. Use the mouse on the bar";
    qInfo().noquote() << why;
    hostWindow_.setHostMessage(why);
}

bool FormView::keyboardKey(const QKeyEvent& e)
{
    if (!holdsFocus_)
        return false;
    // Any key the path uses turns the mark on. The old value is put back for keys that are left to
    // the form, so that plain typing does not bring up the mark.
    const bool wasMarking = std::exchange(marking_, true);
    const Qt::KeyboardModifiers m = e.modifiers();
    platform::Modifiers mods{m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier),
                             m.testFlag(Qt::AltModifier)};
    switch (e.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Right:
    // Shift reverses Tab alone; Shift with Right or Down still moves forward.
    case Qt::Key_Down: moveCursor(m.testFlag(Qt::ShiftModifier) && e.key() == Qt::Key_Tab ? -1 : 1); return true;
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Up: moveCursor(-1); return true;
    case Qt::Key_Escape:
        // When the focus is held just for a field, Escape belongs to the form and is passed on.
        if (!keyboard_) {
            marking_ = wasMarking;
            return false;
        }
        keyboard_ = false;
        updateFocus();
        return true;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Copied first, because updateFocus can move or drop keyCursor_ before the click is sent.
        const int target = keyCursor_;
        if (target < 0)
            return true;
        // The focus goes back first, so that what the press types lands in the user's program.
        keyboard_ = false;
        // On a page with a visible field the window keeps the focus even so, as
        // typingPageInFront() still holds.
        updateFocus();
        gesture([&] { platform::leftClick(*runtime_, target, mods); });
        return true;
    }
    case Qt::Key_F10:
        // Plain F10 is left to the form.
        if (!mods.shift) {
            marking_ = wasMarking;
            return false;
        }
        mods.shift = false;  // Shift+F10 is the Menu key itself
        [[fallthrough]];
    case Qt::Key_Menu: {
        const int target = keyCursor_;
        // Unlike a press, the menu gesture leaves keyboard_ set, so the path stays in use
        // afterwards.
        if (target >= 0)
            gesture([&] { platform::menuGesture(*runtime_, target, mods); });
        return true;
    }
    default: marking_ = wasMarking; return false;
    }
}

void FormView::focusChanged(const host::String& path)
{
    if (alsoTell_)
        alsoTell_->focusChanged(path);
    if (detached_)
        return;
    // Both the object that loses the focus and the one that gains it are repainted, since either
    // may look different.
    if (focus_ > 0)
        widgets_[static_cast<std::size_t>(focus_)]->update();
    focus_ = runtime_->resolve(path);
    if (focus_ > 0)
        widgets_[static_cast<std::size_t>(focus_)]->update();
    if (focus_ > 0 && pressable(focus_)) {
        // The keyboard mark follows the form's focus, but stays where it was when the focused
        // object cannot be pressed.
        keyCursor_ = focus_;
        showCursor();
    }
}

void FormView::positionSet(const host::Rect& r)
{
    if (alsoTell_)
        alsoTell_->positionSet(r);
    // Kept in the form's own units, so that place() can work out the window's position again
    // whenever the host window's origin moves.
    position_ = r;
    place();
}

namespace {

// `r` moved the least that puts it inside `area` where it fits.
QRect within(QRect r, const QRect& area)
{
    if (r.width() <= area.width()) {
        if (r.right() > area.right())
            r.moveRight(area.right());
        if (r.left() < area.left())
            r.moveLeft(area.left());
    }
    if (r.height() <= area.height() && r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    return r;
}

}  // namespace

// The form stands where its position says, from the host window's corner; only where
// that would run off the side or the bottom of the screen (the compositor tiled the host
// window to part of it, or a panel takes some of the screen's height) is the window moved
// back onto the screen, so that all of it can be reached. Inside the host window it is
// kept inside that likewise, since what lies past its edge is not seen. The position the
// form set and reads stays as it is.
void FormView::place()
{
    if (!position_ || detached_)
        return;
    const host::Rect& r = *position_;
    QRect g(hostWindow_.origin() + QPoint(px(r.x), px(r.y)), QSize(px(r.w), px(r.h)));
    const QScreen* screen = QGuiApplication::screenAt(hostWindow_.origin());
    if (!screen)
        screen = hostWindow_.screen();
    if (screen)
        g = within(g, screen->geometry());
    window_->setGeometry(
        window_->isWindow() ? g : within(QRect(hostWindow_.mapFromGlobal(g.topLeft()), g.size()), hostWindow_.rect()));
}

void FormView::minimized()
{
    if (alsoTell_)
        alsoTell_->minimized();
    if (detached_)
        return;
    // Inside the host window, a bar hidden while its updates are held stays drawn there.
    window_->setUpdatesEnabled(true);
    window_->hide();
    updateFocus();
    icon_ = hostWindow_.addIcon(window_->windowTitle(), [this] { restore(); });
}

void FormView::restore()
{
    host::Event::Spec restore;
    restore.kind = host::EventKind::menuAction;
    restore.menu = host::MenuCommand::MenuControlRestore;
    // The restore goes through the form as a menu action on object 0, inside a gesture like any
    // user event. The window itself is shown in restored().
    gesture([&] { runtime_->dispatch(0, restore); });
}

void FormView::restored()
{
    if (alsoTell_)
        alsoTell_->restored();
    if (detached_)
        return;
    if (icon_) {
        // The icon's own callback may be what led here, so it is deleted later rather than while
        // its handler is still running.
        icon_->deleteLater();
        icon_ = nullptr;
    }
    window_->show();
    updateFocus();
}

void FormView::closed()
{
    if (alsoTell_)
        alsoTell_->closed();
    if (detached_)
        return;
    window_->hide();
    updateFocus();
    // The icon is just hidden here; the destructor frees it.
    if (icon_)
        icon_->hide();
}

void FormView::menuRemoved()
{
    if (alsoTell_)
        alsoTell_->menuRemoved();
    if (detached_)
        return;
    hostWindow_.restoreMenu();
}

void FormView::screenUpdatesHeld(bool hold)
{
    // Repeated calls cost nothing, so gesture() can release the hold at each end without checking
    // whether one was set.
    if (hold == held_ || detached_)
        return;
    held_ = hold;
    window_->setUpdatesEnabled(!hold);
}

}  // namespace desktop
