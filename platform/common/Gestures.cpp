// SPDX-License-Identifier: MIT
#include "platform/common/Gestures.h"

namespace platform {

using host::EventKind;
using host::ObjectClass;

namespace {

// Fields that only some events carry stay at their defaults here; rightRelease adds inside, and
// physicalKey adds vk and keyName.
host::Event::Spec spec(EventKind kind, Modifiers mods, host::MouseButton button = host::MouseButton::None)
{
    host::Event::Spec s;
    s.kind = kind;
    s.shift = mods.shift;
    s.ctrl = mods.ctrl;
    s.alt = mods.alt;
    s.button = button;
    return s;
}

}  // namespace

// Looks one level up only, so a caller that wants the final receiver uses mouseTarget, which
// repeats the test. A parent of 0 or less counts as no control.
bool passesMouseUp(const FormRuntime& form, int index)
{
    const int parent = form.object(index).parent();
    const bool onControl = parent > 0 && (form.object(parent).cls() == ObjectClass::Button ||
                                          form.object(parent).cls() == ObjectClass::RadioOption);
    return onControl || form.object(index).cls() == ObjectClass::Line;
}

int mouseTarget(const FormRuntime& form, int index)
{
    // The parent test comes first, so the climb ends at an object with no parent above 0 even when
    // that object is a line, and the result stays a usable index.
    while (index > 0 && form.object(index).parent() > 0 && passesMouseUp(form, index))
        index = form.object(index).parent();
    return index;
}

int pressedButton(const FormRuntime& form, int index)
{
    // Starts at the object itself, so a button finds itself, and goes on through any number of
    // containers until the index is no longer above 0.
    for (int i = index; i > 0; i = form.object(i).parent())
        if (form.object(i).cls() == ObjectClass::Button)
            return i;
    return -1;
}

void leftClick(FormRuntime& form, int index, Modifiers mods)
{
    // Class and button are worked out before any event goes out, because a handler may close the
    // form. For the same reason each later step asks isClosed first.
    const auto cls = form.object(index).cls();
    int button = pressedButton(form, index);
    // An option or field takes the focus itself, even when it lies inside a button; anything else
    // hands the focus to the button around it, if there is one.
    if (cls == ObjectClass::RadioOption || cls == ObjectClass::Field)
        form.moveFocus(index, true);
    else if (button > 0)
        form.moveFocus(button, true);
    form.dispatch(index, spec(EventKind::mouseClick, mods, host::MouseButton::LeftButton));
    if (button > 0 && !form.isClosed())
        form.dispatch(button, spec(EventKind::pushButton, mods, host::MouseButton::LeftButton));
    if (cls == ObjectClass::RadioOption && !form.isClosed())
        form.chooseOption(index);
}

void rightPress(FormRuntime& form, int index, Modifiers mods)
{
    form.dispatch(index, spec(EventKind::mouseRightDown, mods, host::MouseButton::RightButton));
}

void rightRelease(FormRuntime& form, int index, Modifiers mods, bool inside)
{
    auto s = spec(EventKind::mouseRightUp, mods, host::MouseButton::RightButton);
    s.inside = inside;
    form.dispatch(index, s);
}

void menuGesture(FormRuntime& form, int index, Modifiers mods)
{
    rightPress(form, index, mods);
    // The handler of the press may have closed the form, in which case no release follows.
    if (!form.isClosed())
        rightRelease(form, index, mods, true);
}

void rightDouble(FormRuntime& form, int index, Modifiers mods)
{
    form.dispatch(index, spec(EventKind::mouseRightDouble, mods, host::MouseButton::RightButton));
}

void mouseEnter(FormRuntime& form, int index) { form.dispatch(index, spec(EventKind::mouseEnter, {})); }

void mouseExit(FormRuntime& form, int index) { form.dispatch(index, spec(EventKind::mouseExit, {})); }

void physicalKey(FormRuntime& form, int index, int vk, const host::String& name, Modifiers mods)
{
    auto s = spec(EventKind::keyPhysical, mods);
    s.vk = vk;
    s.keyName = name;
    form.dispatch(index, s);
}

}  // namespace platform
