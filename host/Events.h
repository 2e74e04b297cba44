// SPDX-License-Identifier: MIT
// The event record that every handler receives.
#pragma once

#include <functional>

#include "host/Types.h"

namespace host {

enum class EventKind {
    open,
    close,
    pushButton,
    mouseClick,
    mouseRightDown,
    mouseRightUp,
    mouseRightDouble,
    mouseEnter,
    mouseExit,
    newValue,
    keyPhysical,
    menuAction,
    setFocus,
    removeFocus,
    arrive,
    depart,
};

const char* eventName(EventKind kind);

enum class ValueReason { StartUpValue, EditValue };

enum class MenuCommand { MenuFormPageFirst, MenuControlRestore };

// Windows virtual-key codes that the bar tests.
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F3 = 0x72;
inline constexpr int VK_F4 = 0x73;

enum class MouseButton { None, LeftButton, RightButton };

class Event {
public:
    EventKind kind() const { return spec_->kind; }
    // Full dotted path of the object the event is aimed at ("BARFORM" for the form).
    const String& target() const { return *target_; }
    bool isPreFilter() const { return preFilter_; }
    bool isFromUI() const { return spec_->fromUI; }

    bool isShiftKeyDown() const { return spec_->shift; }
    bool isControlKeyDown() const { return spec_->ctrl; }
    bool isAltKeyDown() const { return spec_->alt; }
    // Mouse events: whether the pointer was inside the target.
    bool isInside() const { return spec_->inside; }
    LongInt x() const { return spec_->x; }
    LongInt y() const { return spec_->y; }
    MouseButton button() const { return spec_->button; }

    // keyPhysical: the Windows virtual-key code and the key's name ("F4", "A", "ENTER").
    int vCharCode() const { return spec_->vk; }
    const String& keyName() const { return spec_->keyName; }

    ValueReason reason() const { return spec_->reason; }
    MenuCommand id() const { return spec_->menu; }

    // Runs the host's own handling of the event now; it runs once at most.
    void doDefault()
    {
        if (defaultDone_ || defaultDisabled_)
            return;
        defaultDone_ = true;
        if (defaultAction_)
            defaultAction_(*this);
    }
    void disableDefault() { defaultDisabled_ = true; }
    bool defaultDone() const { return defaultDone_; }
    bool defaultDisabled() const { return defaultDisabled_; }

    // Filled in by whoever raises the event.
    struct Spec {
        EventKind kind = EventKind::open;
        bool fromUI = true;
        bool shift = false, ctrl = false, alt = false;
        bool inside = true;
        LongInt x = 0, y = 0;
        MouseButton button = MouseButton::None;
        int vk = 0;
        String keyName;
        ValueReason reason = ValueReason::EditValue;
        MenuCommand menu = MenuCommand::MenuFormPageFirst;
    };

    // The event refers to its spec and its target's path, which whoever raises it keeps
    // for as long as the event lasts (the runtime keeps every object's path), rather than
    // copying them for each of the hundreds of events a form raises. A path made for the
    // call is kept by the event; a spec made for it is refused.
    Event(const Spec& spec, const String& target, std::function<void(Event&)> defaultAction)
        : spec_(&spec), target_(&target), defaultAction_(std::move(defaultAction))
    {
    }
    Event(const Spec& spec, String&& target, std::function<void(Event&)> defaultAction)
        : spec_(&spec), ownTarget_(std::move(target)), target_(&ownTarget_), defaultAction_(std::move(defaultAction))
    {
    }
    Event(Spec&&, const String&, std::function<void(Event&)>) = delete;
    Event(Spec&&, String&&, std::function<void(Event&)>) = delete;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    void setPreFilter(bool on) { preFilter_ = on; }

private:
    const Spec* spec_;
    String ownTarget_;
    const String* target_;
    std::function<void(Event&)> defaultAction_;
    bool preFilter_ = false;
    bool defaultDone_ = false;
    bool defaultDisabled_ = false;
};

inline const char* eventName(EventKind kind)
{
    switch (kind) {
    case EventKind::open: return "open";
    case EventKind::close: return "close";
    case EventKind::pushButton: return "pushButton";
    case EventKind::mouseClick: return "mouseClick";
    case EventKind::mouseRightDown: return "mouseRightDown";
    case EventKind::mouseRightUp: return "mouseRightUp";
    case EventKind::mouseRightDouble: return "mouseRightDouble";
    case EventKind::mouseEnter: return "mouseEnter";
    case EventKind::mouseExit: return "mouseExit";
    case EventKind::newValue: return "newValue";
    case EventKind::keyPhysical: return "keyPhysical";
    case EventKind::menuAction: return "menuAction";
    case EventKind::setFocus: return "setFocus";
    case EventKind::removeFocus: return "removeFocus";
    case EventKind::arrive: return "arrive";
    case EventKind::depart: return "depart";
    }
    return "?";
}

}  // namespace host
