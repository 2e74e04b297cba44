// SPDX-License-Identifier: MIT
#include "platform/desktop/ObjectAccessible.h"

#include <QAccessibleWidget>
#include <QStackedWidget>
#include <algorithm>
#include <vector>

#include "platform/common/Gestures.h"
#include "platform/desktop/FormView.h"
#include "platform/desktop/ObjectWidget.h"

namespace desktop {

using host::ObjectClass;

namespace {

// Gives assistive tools a view of each ObjectWidget, read from the form runtime and the document
// at the time of each query, so text, state and actions follow the form as it changes. The role is
// the exception: it is worked out once, at construction. Whether the view calls an object
// pressable decides its name, its focus state and its actions together. Presses go back through
// the view's gesture call, as mouse clicks do. The factory at the end makes these interfaces once
// it has been installed.
class ObjectAccessible : public QAccessibleWidget {
public:
    explicit ObjectAccessible(ObjectWidget* w) : QAccessibleWidget(w, roleOf(w)), widget_(w) {}

    QString text(QAccessible::Text t) const override
    {
        auto& view = widget_->view();
        const auto& obj = view.runtime().object(widget_->index());
        const auto named = view.document().accessible(obj.fullName());
        switch (t) {
        case QAccessible::Name:
            if (named)
                return QString::fromStdString(named->name);
            // Pictures, lines and groups are known by their internal names only, which
            // nobody should hear; a text says what it shows.
            if (view.pressable(widget_->index()))
                return QString::fromStdString(view.label(widget_->index()));
            // A symbol font's text is a character code, so reading it out would mislead: a "<" set
            // in Wingdings would be spoken as a less-than sign. Such a text gets an empty name.
            return obj.cls() == ObjectClass::Text && !isSymbol(obj.spec()) ? QString::fromStdString(obj.text)
                                                                           : QString();
        case QAccessible::Description: {
            QStringList state;
            if (named && !named->description.empty())
                state << QString::fromStdString(named->description);
            // Appended after the document's own words: a description "Opens mail" on a held button
            // reads "Opens mail, pressed".
            if (widget_->pressed())
                state << "pressed";
            return state.join(", ");
        }
        default: return QAccessibleWidget::text(t);
        }
    }

    // The objects in the order they stand on the screen, left to right, then top to
    // bottom, not the order they were made or raised in.
    int childCount() const override { return static_cast<int>(children().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const auto c = children();
        return index >= 0 && index < static_cast<int>(c.size()) ? QAccessible::queryAccessibleInterface(c[index])
                                                                : nullptr;
    }
    // Must search the same sorted list that child() indexes, so that the two stay inverse. A null
    // or foreign child gives -1, since the list holds no null entries.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto c = children();
        const auto at = std::find(c.begin(), c.end(), child ? child->object() : nullptr);
        return at == c.end() ? -1 : static_cast<int>(at - c.begin());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        auto& view = widget_->view();
        const auto& obj = view.runtime().object(widget_->index());
        if (view.pressable(widget_->index())) {
            s.focusable = true;
            // The focus is the view's key cursor, not Qt's widget focus, which the base class
            // reports.
            s.focused = view.keyCursor() == widget_->index();
            s.pressed = widget_->pressed();
        }
        if (obj.cls() == ObjectClass::RadioOption) {
            s.checkable = true;
            s.checked = obj.checked;
        }
        return s;
    }

    QStringList actionNames() const override
    {
        if (!widget_->view().pressable(widget_->index()))
            return {};
        return {pressAction(), showMenuAction()};
    }

    // A press or a menu from an assistive tool takes the road of the mouse's gestures.
    void doAction(const QString& name) override
    {
        auto& view = widget_->view();
        const int index = widget_->index();
        // The form may have changed since the tool read the action names, so both conditions are
        // checked again at the time of the call.
        if (!view.pressable(index) || !view.runtime().isReachable(index))
            return;
        if (name == pressAction())
            view.gesture([&] { platform::leftClick(view.runtime(), index, {}); });
        else if (name == showMenuAction())
            view.gesture([&] { platform::menuGesture(view.runtime(), index, {}); });
    }

private:
    std::vector<QObject*> children() const
    {
        std::vector<QWidget*> shown;
        // Hidden widgets stay in the list, and the base state marks them invisible; only separate
        // windows are left out.
        for (QObject* o : widget_->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
                shown.push_back(w);
        // x decides before y: a widget at (0, 90) comes before one at (30, 0). Equal positions
        // keep their QObject child order.
        std::stable_sort(shown.begin(), shown.end(), [](const QWidget* a, const QWidget* b) {
            return a->x() != b->x() ? a->x() < b->x() : a->y() < b->y();
        });
        return {shown.begin(), shown.end()};
    }

    static bool isSymbol(const host::ObjectSpec& spec) { return spec.font && spec.font->face == "Wingdings"; }

    // Static, because it runs for the base constructor's argument, before widget_ is set. The
    // class is tested before pressability, so a pressable text keeps the StaticText role while a
    // pressable bitmap becomes a PushButton.
    static QAccessible::Role roleOf(ObjectWidget* w)
    {
        auto& view = w->view();
        switch (view.runtime().object(w->index()).cls()) {
        case ObjectClass::RadioOption: return QAccessible::RadioButton;
        case ObjectClass::Text: return QAccessible::StaticText;
        case ObjectClass::Line: return QAccessible::Separator;
        case ObjectClass::Page: return QAccessible::Pane;
        default: break;
        }
        if (view.pressable(w->index()))
            return QAccessible::PushButton;
        return view.runtime().object(w->index()).cls() == ObjectClass::Bitmap ? QAccessible::Graphic
                                                                              : QAccessible::Grouping;
    }

    ObjectWidget* widget_;
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (auto* w = dynamic_cast<ObjectWidget*>(object))
        return new ObjectAccessible(w);
    // The stack that holds a form's pages is the host's way of drawing them: a plain
    // filler, which a screen reader passes over, not a "layered pane" it names.
    if (auto* pages = qobject_cast<QStackedWidget*>(object); pages && pages->objectName() == formPagesName)
        return new QAccessibleWidget(pages, QAccessible::Client);
    // Null tells Qt that this factory does not handle the object, so it goes on to other factories
    // and its built-in interfaces.
    return nullptr;
}

}  // namespace

void installObjectAccessible()
{
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(factory);
    installed = true;
}

}  // namespace desktop
