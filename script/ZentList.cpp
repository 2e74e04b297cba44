// SPDX-License-Identifier: MIT
#include "script/ZentList.h"

#include "host/Objects.h"

namespace script {

namespace {
// Attaches to the form titled "Zentrova" and raises one made-up double click of the right button
// on its BARFORM object, or shows an error message when it cannot attach.
constexpr const char* barTitle = "Zentrova";
constexpr const char* barFormObject = "BARFORM";
constexpr const char* errorTitle = "Error";
constexpr const char* notAttached = "Could not attach to Zentrova";
}  // namespace

void ZentList::run(host::HostServices& host, host::Event&)
{
    host::Form f;
    if (!f.attach(host, barTitle)) {
        host.msgStop(errorTitle, notAttached);
        // Leaves before f is used, as it has no form.
        return;
    }
    host::Event::Spec request;
    request.kind = host::EventKind::mouseRightDouble;
    request.fromUI = false;
    request.x = 1000;
    request.y = 10;
    request.button = host::MouseButton::RightButton;
    f->raiseEvent(barFormObject, request);
}

}  // namespace script
