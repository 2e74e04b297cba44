// SPDX-License-Identifier: MIT
#include "bar/utilities/Xywh.h"

#include "bar/layout/Names.h"
#include "host/Objects.h"

namespace bar {

namespace {
constexpr const char* askTitle = "Get xywh coords for..";
constexpr const char* askPreset = "type obj name or [Del] for Form";
constexpr const char* formTitle = "Form xywh coords in twips";
constexpr const char* objectTitle = "Object xywh coords in twips";

std::vector<host::LongInt> coords(const host::Rect& r) { return {r.x, r.y, r.w, r.h}; }
}  // namespace

void Xywh::bind(host::HandlerTable& handlers)
{
    host::bind(handlers, names::xywh, *this, {{host::EventKind::pushButton, &Xywh::pushButton}});
    // DOIT's right double-click belongs to this tool, not to the accept button.
    host::bind(handlers, names::doit, *this, {{host::EventKind::mouseRightDouble, &Xywh::reveal}});
}

// The right double-click does not press DOIT.
void Xywh::reveal(host::Event& event)
{
    event.doDefault();
    host_.sleep(500);
    setVisible(true);
}

// One use per reveal: whatever comes of the press, the tool hides again.
void Xywh::pushButton(host::Event&)
{
    host::String name = askPreset;
    host_.view(askTitle, name);
    host_.sleep();
    if (name.empty()) {
        host::Form self;
        if (self.attach(host_)) {
            host_.view(formTitle, coords(self->getPosition()));
            host_.sleep();
        }
    } else if (name != askPreset) {
        host::UIObject obj;
        if (obj.attach(host_, name)) {
            host_.view(objectTitle, coords(obj.getPosition()));
            host_.sleep();
        }
    }
    setVisible(false);
}

void Xywh::setVisible(bool on) { host::UIObject(host_, names::xywh).setVisible(on); }

}  // namespace bar
