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
    EventKind kind() const { return kind_; }
    // Full dotted path of the object the event is aimed at ("BARFORM" for the form).
    const String& target() const { return target_; }
    bool isPreFilter() const { return preFilter_; }
    bool isFromUI() const { return fromUI_; }

    bool isShiftKeyDown() const { return shift_; }
    bool isControlKeyDown() const { return ctrl_; }
    bool isAltKeyDown() const { return alt_; }
    // Mouse events: whether the pointer was inside the target.
    bool isInside() const { return inside_; }
    LongInt x() const { return x_; }
    LongInt y() const { return y_; }
    MouseButton button() const { return button_; }

    // keyPhysical: the Windows virtual-key code and the key's name ("F4", "A", "ENTER").
    int vCharCode() const { return vk_; }
    const String& keyName() const { return keyName_; }

    ValueReason reason() const { return reason_; }
    MenuCommand id() const { return menu_; }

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

    Event(const Spec& spec, String target, std::function<void(Event&)> defaultAction)
        : kind_(spec.kind),
          target_(std::move(target)),
          fromUI_(spec.fromUI),
          shift_(spec.shift),
          ctrl_(spec.ctrl),
          alt_(spec.alt),
          inside_(spec.inside),
          x_(spec.x),
          y_(spec.y),
          button_(spec.button),
          vk_(spec.vk),
          keyName_(spec.keyName),
          reason_(spec.reason),
          menu_(spec.menu),
          defaultAction_(std::move(defaultAction))
    {
    }
    void setPreFilter(bool on) { preFilter_ = on; }

private:
    EventKind kind_;
    String target_;
    bool preFilter_ = false;
    bool fromUI_;
    bool shift_, ctrl_, alt_, inside_;
    LongInt x_, y_;
    MouseButton button_;
    int vk_;
    String keyName_;
    ValueReason reason_;
    MenuCommand menu_;
    std::function<void(Event&)> defaultAction_;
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
