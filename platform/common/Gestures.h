// SPDX-License-Identifier: MIT
// What a person's mouse does to a form, as events: the same on every host, so that a
// scenario, a real click and the keyboard path take the same road.
#pragma once

#include "platform/common/FormRuntime.h"

namespace platform {

struct Modifiers {
    bool shift = false, ctrl = false, alt = false;
};

// A left click: the clicked button or option takes the focus, then mouseClick; a
// button (or the button holding the clicked object) is pushed; an option is chosen.
void leftClick(FormRuntime& form, int index, Modifiers mods);
void rightPress(FormRuntime& form, int index, Modifiers mods);
void rightRelease(FormRuntime& form, int index, Modifiers mods, bool inside);
// A right press released inside the object: what the keyboard's Menu key does.
void menuGesture(FormRuntime& form, int index, Modifiers mods);
void rightDouble(FormRuntime& form, int index, Modifiers mods);
void mouseEnter(FormRuntime& form, int index);
void mouseExit(FormRuntime& form, int index);
// A key on the object with the focus (or the form): the form previews it first.
void physicalKey(FormRuntime& form, int index, int vk, const host::String& name, Modifiers mods);

// Whether the mouse passes through the object to what holds it: what lies on a button
// or an option is part of it for the mouse, and a line takes no clicks.
bool passesMouseUp(const FormRuntime& form, int index);
// The object a mouse gesture on `index` reaches: the first one up that keeps it.
int mouseTarget(const FormRuntime& form, int index);

// The button a click on `index` presses: itself or its nearest containing button; -1 if none.
int pressedButton(const FormRuntime& form, int index);

}  // namespace platform
