// SPDX-License-Identifier: MIT
// The form runtime both hosts use: builds a form's objects from its layout, binds
// the document's handlers and dispatches events with the form's preview pass,
// bubbling to containers and the host's default handling.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/Document.h"

namespace platform {

// What the host wants to hear of a form: the scripted host logs it, the desktop
// host redraws.
class RuntimeObserver {
public:
    virtual ~RuntimeObserver() = default;
    virtual void propertySet(const host::String& path, const host::String& prop, const host::PropValue& value) = 0;
    virtual void pageChanged(const host::String& page) = 0;
    virtual void focusChanged(const host::String& path) = 0;
    virtual void positionSet(const host::Rect& r) = 0;
    virtual void minimized() = 0;
    virtual void restored() = 0;
    virtual void closed() = 0;
    virtual void menuRemoved() = 0;
    virtual void screenUpdatesHeld(bool hold) = 0;
};

class FormRuntime;

class RuntimeObject : public host::ObjectHandle {
public:
    host::String name() const override { return name_; }
    host::String fullName() const override { return path_; }
    const host::String& path() const { return path_; }
    host::PropValue getProperty(const host::String& prop) const override;
    void setProperty(const host::String& prop, const host::PropValue& value) override;

    const host::ObjectSpec& spec() const { return spec_; }
    host::ObjectClass cls() const { return spec_.cls; }
    int parent() const { return parent_; }
    const std::vector<int>& children() const { return children_; }

    // Current state, as the logic and the user left it.
    bool visible = true;
    host::Rect pos;
    host::Color color, frameColor, textColor;
    host::RasterOperation rop = host::RasterOperation::SourceCopy;
    host::Graphic picture;
    bool checked = false;  // a radio option's value
    host::String text;

private:
    friend class FormRuntime;
    FormRuntime* form_ = nullptr;
    int index_ = 0;
    host::ObjectSpec spec_;
    host::String name_, path_;
    int parent_ = -1;
    std::vector<int> children_;
    bool changed_ = false;  // since the layout or the last reset

    // The state the layout gives the object.
    void resetState();
};

class FormRuntime : public host::FormHandle, private host::HandlerTable {
public:
    FormRuntime(const host::Layout& layout, RuntimeObserver& observer);

    // Lets the document attach its handlers; throws std::runtime_error when a
    // handler, or any path the document says its code names, is not in the layout.
    void bind(host::FormDocument& document, host::HostServices& host);
    // Puts every object back as the layout has it and drops the handlers: the same
    // layout opened again without building it anew.
    void reset();
    // Who is told of changes from now on.
    void setObserver(RuntimeObserver& observer) { observer_ = &observer; }
    // Raises open on the form, then gives every field its start-up value.
    void open();

    // Object lookup: the form's name, a full dotted path or a unique end of one.
    // Returns -1 when nothing or more than one object matches.
    int resolve(const host::String& path) const;
    RuntimeObject& object(int index) { return *objects_.at(static_cast<std::size_t>(index)); }
    const RuntimeObject& object(int index) const { return *objects_.at(static_cast<std::size_t>(index)); }
    int objectCount() const { return static_cast<int>(objects_.size()); }
    // Whether a person could reach the object: visible, with its page in front.
    bool isReachable(int index) const;
    int pageOf(int index) const;
    int currentPage() const { return pages_.at(static_cast<std::size_t>(current_)); }
    int focus() const { return focus_; }
    bool isClosed() const { return closed_; }
    bool isMinimized() const { return minimized_; }

    // Gestures: raise an event, move the focus, choose a radio option.
    void dispatch(int index, const host::Event::Spec& spec);
    void moveFocus(int index, bool fromUI);
    void chooseOption(int index);

    // host::FormHandle
    host::String title() const override { return layout_.title; }
    host::ObjectHandle* find(const host::String& path) override;
    host::Rect getPosition() const override { return position_; }
    void setPosition(const host::Rect& r) override;
    void minimize() override;
    void close() override;
    void removeMenu() override { observer_->menuRemoved(); }
    void delayScreenUpdates(bool hold) override { observer_->screenUpdatesHeld(hold); }
    bool moveTo(const host::String& path) override;
    void moveToPage(int page) override;
    void menuAction(host::MenuCommand cmd, const host::String& fromPath) override;
    std::vector<host::String> enumObjectNames() const override;
    void raiseEvent(const host::String& path, const host::Event::Spec& spec) override;

    // Called by objects when the logic changes them.
    void notifySet(const RuntimeObject& obj, const host::String& prop, const host::PropValue& value);

private:
    void on(const host::String& path, host::EventKind kind, host::Handler handler) override;
    void runDefault(int index, host::Event& event);
    // Notes that object `index` left the state the layout gives it; every change of an
    // object's state passes here, so that a reset puts back only those objects.
    void changed(int index);
    void showPage(int pageSlot);
    bool takesFocus(int index) const;
    void addToIndex(int index, const host::String& path);
    // The handler of `kind` on object `index`, or null.
    const host::Handler* handler(int index, host::EventKind kind) const;
    // Whether the runtime itself does something for `kind` at `index` (its default action).
    bool hasOwnHandling(int index, host::EventKind kind) const;
    // Whether raising `kind` at `index` would run a handler or the runtime's own handling.
    bool handles(int index, host::EventKind kind) const;

    host::Layout layout_;
    RuntimeObserver* observer_;
    std::vector<std::unique_ptr<RuntimeObject>> objects_;
    std::vector<int> pages_;  // object indexes of the pages, in page order
    // The handlers in the order they were bound, and for each event of each object, one
    // more than the index of its handler there (0 for none): the handlers lie together,
    // where a slot of its own for each would spread them over the whole table.
    std::vector<host::Handler> handlers_;
    std::vector<std::uint32_t> slots_;
    std::vector<int> changed_;  // the objects whose state a reset puts back
    // For each object, a bit for each kind of event it has a handler for, and its
    // container, kept beside for the walks up the tree that every event makes.
    std::vector<std::uint32_t> handled_;
    std::vector<int> parents_;
    // Every object by its full path, and by each dotted end of it (-1 when that end
    // is shared by several objects): lookups by name are what every handler does.
    std::unordered_map<host::String, int> byPath_, byEnd_;
    int current_ = 0;  // slot in pages_
    int focus_ = -1;
    host::Rect position_;
    bool minimized_ = false;
    bool closed_ = false;
};

// A property value as text for logs and messages.
host::String describe(const host::PropValue& value);

}  // namespace platform
