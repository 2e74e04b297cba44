// SPDX-License-Identifier: MIT
#include "bar/utilities/Mover.h"

#include "bar/layout/Names.h"
#include "bar/startup/BarForm.h"

namespace bar {

namespace {
constexpr const char* hint = "Jump to one of three positions for Zentrova";
constexpr const char* newTopTitle = "Set new y coord for Bar";
}  // namespace

void Mover::bind(host::HandlerTable& handlers)
{
    host::bind(handlers, names::mover, *this,
               {{host::EventKind::mouseClick, &Mover::mouseClick},
                {host::EventKind::mouseRightUp, &Mover::mouseRightUp},
                {host::EventKind::mouseEnter, &Mover::mouseEnter},
                {host::EventKind::mouseExit, &Mover::mouseExit}});
}

// Below the SpeedBar, covering it, above the status line, and round again; Shift
// goes the other way. Ctrl alone keeps the position but still sets the bar back at
// it, which undoes a typed top.
void Mover::mouseClick(host::Event& event)
{
    BarForm& b = form_;
    const bool ctrl = event.isControlKeyDown();
    const bool shift = event.isShiftKeyDown();
    if (shift)
        b.by = b.by == b.ny ? b.sy : b.by == b.cy ? b.ny : b.cy;
    else if (!ctrl)
        b.by = b.by == b.ny ? b.cy : b.by == b.cy ? b.sy : b.ny;
    b.f->delayScreenUpdates(true);
    b.f->setPosition({BarForm::bx, b.by, BarForm::bw, BarForm::bh});
}

// A typed top is used as typed and leaves `by` alone: the next click moves on from
// the last of the three positions.
void Mover::mouseRightUp(host::Event& event)
{
    BarForm& b = form_;
    const host::LongInt top = b.f->getPosition().y;
    host::LongInt uy = top;
    if (!event.isInside())
        return;
    event.doDefault();
    host::ViewResult typed = host_.view(newTopTitle, uy);
    host_.sleep();
    if (typed.blank)
        uy = top;
    b.f->setPosition({BarForm::bx, uy, BarForm::bw, BarForm::bh});
}

void Mover::mouseEnter(host::Event&) { host_.message(hint); }

void Mover::mouseExit(host::Event&) { host_.message(""); }

}  // namespace bar
