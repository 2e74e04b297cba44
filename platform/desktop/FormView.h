// A form on the desktop: a frameless window above the host window whose pages are
// stacked and whose objects are widgets at their laid-out places. Mouse and keys
// become the form's events; what the logic changes is drawn again.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "host/Document.h"
#include "platform/common/FormRuntime.h"

class QStackedWidget;
class QToolButton;

namespace desktop {

class HostWindow;
class ObjectWidget;

class FormView : public QObject, public platform::RuntimeObserver {
    Q_OBJECT
public:
    FormView(HostWindow& hostWindow, std::unique_ptr<host::FormDocument> document, const QString& pictureDir);
    ~FormView() override;

    // Binds the handlers and opens the form; throws what binding throws.
    void open(host::HostServices& host);
    platform::FormRuntime& runtime() { return *runtime_; }
    host::FormDocument& document() { return *document_; }
    QWidget* window() const { return window_; }
    ObjectWidget* widget(int index) const { return widgets_.at(static_cast<std::size_t>(index)); }

    // Runs one gesture's events: the form is the one whose handlers run, and screen
    // updates held by the logic are released when the events end.
    void gesture(const std::function<void()>& events);
    // Whose handlers are running now, if any form's are.
    static FormView* running();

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

signals:
    void formClosed(FormView* view);

private:
    void build(const QString& pictureDir);

    HostWindow& hostWindow_;
    std::unique_ptr<host::FormDocument> document_;
    std::unique_ptr<platform::FormRuntime> runtime_;
    QWidget* window_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    std::vector<ObjectWidget*> widgets_;
    QToolButton* icon_ = nullptr;
    int focus_ = -1;
    bool held_ = false;
    int depth_ = 0;
};

// Twips to pixels: 15 twips a pixel.
inline int px(host::LongInt twips) { return static_cast<int>((twips + 7) / 15); }

}  // namespace desktop
