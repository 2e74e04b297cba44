// SPDX-License-Identifier: MIT
#include "bar/startup/BarForm.h"

#include "bar/layout/Names.h"
#include "bar/state/Variables.h"

namespace bar {

void BarForm::bind(host::HandlerTable& handlers)
{
    host::bind(handlers, names::form, *this,
               {{host::EventKind::menuAction, &BarForm::menuAction},
                {host::EventKind::keyPhysical, &BarForm::keyPhysical},
                {host::EventKind::mouseRightDouble, &BarForm::mouseRightDouble}});
}

void BarForm::placeBar()
{
    host_.message("");
    f->delayScreenUpdates(true);
    f->setPosition({bx, by, bw, bh});
    f->removeMenu();
    f->moveTo(names::barPage);
}

std::optional<host::PropValue> BarForm::variable(const host::String& name) const
{
    if (name == "ny") return asValue(ny);
    if (name == "cy") return asValue(cy);
    if (name == "sy") return asValue(sy);
    if (name == "by") return asValue(by);
    return std::nullopt;
}

}  // namespace bar
