#include "platform/desktop/FormView.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>

#include "platform/common/Gestures.h"
#include "platform/desktop/HostWindow.h"
#include "platform/desktop/ObjectWidget.h"
#include "platform/desktop/WindowFocus.h"
#include "platform/desktop/wayland/StayAbove.h"

namespace desktop {

namespace {

// Windows virtual-key codes for the keys a form may look at.
int virtualKey(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return host::VK_F1 + (key - Qt::Key_F1);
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
    default: return 0;
    }
}

// The form's own window: frameless, kept above the host window, and never focused by a
// click, so that keys go on to the program the user is in.
class FormWindow : public QWidget {
public:
    FormWindow(QWidget* host, FormView& view) : QWidget(host), view_(view)
    {
        keepOffFocus(this);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void showEvent(QShowEvent* e) override
    {
        if (!e->spontaneous())
            markSkipTaskbar(this);
        QWidget::showEvent(e);
    }
    void paintEvent(QPaintEvent* e) override
    {
        QWidget::paintEvent(e);
        view_.painted();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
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

}  // namespace

FormView::FormView(HostWindow& hostWindow, std::unique_ptr<host::FormDocument> document, const QString& pictureDir)
    : FormView(hostWindow, *document, pictureDir, nullptr)
{
    ownDocument_ = std::move(document);
}

FormView::FormView(HostWindow& hostWindow, host::FormDocument& document, const QString& pictureDir,
                   platform::RuntimeObserver* alsoTell)
    : hostWindow_(hostWindow), document_(&document), alsoTell_(alsoTell)
{
    runtime_ = std::make_unique<platform::FormRuntime>(document_->layout(), *this);
    build(pictureDir);
    // The form keeps its place on the host window when the window manager moves that.
    connect(&hostWindow_, &HostWindow::originMoved, this, &FormView::place);
}

FormView::~FormView()
{
    delete icon_;
    delete window_;
}

void FormView::build(const QString& pictureDir)
{
    window_ = new FormWindow(&hostWindow_, *this);
    if (bypassesWindowManager())
        keepAbove(*window_, hostWindow_);
    window_->setWindowTitle(QString::fromStdString(runtime_->title()));
    pages_ = new QStackedWidget(window_);
    widgets_.assign(static_cast<std::size_t>(runtime_->objectCount()), nullptr);
    for (int i = 1; i < runtime_->objectCount(); ++i) {
        const auto& obj = runtime_->object(i);
        QWidget* parent = obj.parent() == 0 ? static_cast<QWidget*>(pages_) : widgets_[static_cast<std::size_t>(obj.parent())];
        auto* w = new ObjectWidget(*this, i, parent, pictureDir);
        widgets_[static_cast<std::size_t>(i)] = w;
        if (obj.cls() == host::ObjectClass::Page)
            pages_->addWidget(w);
    }
    const auto& first = runtime_->object(runtime_->currentPage()).spec().pos;
    pages_->setGeometry(0, 0, px(first.w), px(first.h));
    pages_->setCurrentIndex(0);
}

void FormView::open(host::HostServices& host)
{
    runtime_->bind(*document_, host);
    gesture([&] { runtime_->open(); });
    if (!runtime_->isClosed() && !runtime_->isMinimized())
        window_->show();
    updateFocus();
}

void FormView::painted()
{
    if (!std::exchange(painted_, true))
        emit firstPainted();
}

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
        screenUpdatesHeld(false);
        throw;
    }
    --depth_;
    emit handlersEnded(this);
    // A hold lasts until released or the event ends.
    if (depth_ == 0)
        screenUpdatesHeld(false);
    if (runtime_->isClosed() && depth_ == 0)
        emit formClosed(this);
}

void FormView::propertySet(const host::String& path, const host::String& prop, const host::PropValue& value)
{
    if (alsoTell_)
        alsoTell_->propertySet(path, prop, value);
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
    updateFocus();
}

bool FormView::typingPageInFront() const
{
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
    const bool hold = window_->isVisible() && typingPageInFront();
    if (hold == holdsFocus_)
        return;
    holdsFocus_ = hold;
    if (hold) {
        userWindow_.remember();
        acceptFocus(window_, true);
    } else {
        acceptFocus(window_, false);
        userWindow_.giveBack();
    }
}

void FormView::focusChanged(const host::String& path)
{
    if (alsoTell_)
        alsoTell_->focusChanged(path);
    if (detached_)
        return;
    if (focus_ > 0)
        widgets_[static_cast<std::size_t>(focus_)]->update();
    focus_ = runtime_->resolve(path);
    if (focus_ > 0)
        widgets_[static_cast<std::size_t>(focus_)]->update();
}

void FormView::positionSet(const host::Rect& r)
{
    if (alsoTell_)
        alsoTell_->positionSet(r);
    position_ = r;
    place();
}

void FormView::place()
{
    if (!position_ || detached_)
        return;
    const host::Rect& r = *position_;
    window_->setGeometry(QRect(hostWindow_.origin() + QPoint(px(r.x), px(r.y)), QSize(px(r.w), px(r.h))));
}

void FormView::minimized()
{
    if (alsoTell_)
        alsoTell_->minimized();
    if (detached_)
        return;
    window_->hide();
    updateFocus();
    icon_ = hostWindow_.addIcon(window_->windowTitle(), [this] {
        host::Event::Spec restore;
        restore.kind = host::EventKind::menuAction;
        restore.menu = host::MenuCommand::MenuControlRestore;
        gesture([&] { runtime_->dispatch(0, restore); });
    });
}

void FormView::restored()
{
    if (alsoTell_)
        alsoTell_->restored();
    if (detached_)
        return;
    if (icon_) {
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
    if (hold == held_ || detached_)
        return;
    held_ = hold;
    window_->setUpdatesEnabled(!hold);
}

}  // namespace desktop
