// SPDX-License-Identifier: MIT
// The bar's object handles on a path the form lacks: each use is reported through the
// host and reads as empty, never a dereference of nothing.
#include <gtest/gtest.h>

#include <functional>

#include "NullHost.h"
#include "host/Objects.h"
#include "platform/common/FormRuntime.h"

namespace {

using host::ObjectClass;

// Binds UIObject handles to paths in a small form and checks what the host hears. FormRuntime is
// built from a three-object layout and an observer that ignores every event, and FaultHost gives
// that form out as its own and stores the fault texts in order. A test attaches a handle by path,
// uses it, then compares the number and wording of the stored faults.
class Quiet : public platform::RuntimeObserver {
public:
    void propertySet(const std::string&, const std::string&, const host::PropValue&) override {}
    void pageChanged(const std::string&) override {}
    void focusChanged(const std::string&) override {}
    void positionSet(const host::Rect&) override {}
    void minimized() override {}
    void restored() override {}
    void closed() override {}
    void menuRemoved() override {}
    void screenUpdatesHeld(bool) override {}
};

// A host that hands out one form and keeps the faults reported to it.
class FaultHost : public zent_test::NullHost {
public:
    explicit FaultHost(host::FormHandle& form) : form_(form) {}
    host::FormHandle* ownForm() override { return &form_; }
    void fault(const host::String& text) override { faults.push_back(text); }
    std::vector<host::String> faults;

private:
    host::FormHandle& form_;
};

// Parents are given by full path, so PIC hangs under "P.B" while B needs just "P". The bitmap
// below the button is what the child tests look up.
host::Layout layout()
{
    host::Layout l{.formName = "F", .title = "Small"};
    l.objects = {
        {.name = "P", .cls = ObjectClass::Page},
        {.name = "B", .parent = "P", .cls = ObjectClass::Button},
        {.name = "PIC", .parent = "P.B", .cls = ObjectClass::Bitmap},
    };
    return l;
}

class UIObjectTest : public ::testing::Test {
protected:
    // Order matters: the form is built with this observer and the host keeps a reference to the
    // form, so each must be constructed before, and destroyed after, the member that follows it.
    Quiet quiet;
    platform::FormRuntime form{layout(), quiet};
    FaultHost host{form};
};

TEST_F(UIObjectTest, EveryUseOfAMisspeltPathIsReportedWithThePathAndReadsAsEmpty)
{
    const struct {
        const char* name;
        std::function<void(host::UIObject&)> use;
        // A part of the fault text that tells which use failed; reading the check state and
        // setting a picture both show as "value".
        const char* shows;
    } cases[] = {
        {"visible", [](host::UIObject& o) { EXPECT_FALSE(o.visible()); }, "Visible"},
        {"checked", [](host::UIObject& o) { EXPECT_FALSE(o.checked()); }, "value"},
        {"position", [](host::UIObject& o) { EXPECT_EQ(o.getPosition().w, 0); }, "Position"},
        {"property",
         [](host::UIObject& o) { EXPECT_TRUE(std::holds_alternative<std::monostate>(o.getProperty("Color"))); },
         "Color"},
        {"set visible", [](host::UIObject& o) { o.setVisible(true); }, "Visible"},
        {"set picture", [](host::UIObject& o) { o.setPicture({}); }, "value"},
        {"name", [](host::UIObject& o) { EXPECT_EQ(o.fullName(), ""); }, "fullName"},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so the count of one below covers this row's attach and use
        // together.
        host.faults.clear();
        host::UIObject obj;
        EXPECT_FALSE(obj.attach(host, "P.BB")) << c.name;
        c.use(obj);
        ASSERT_EQ(host.faults.size(), 1u) << c.name;
        EXPECT_NE(host.faults[0].find("no single object named P.BB"), std::string::npos) << host.faults[0];
        EXPECT_NE(host.faults[0].find(c.shows), std::string::npos) << host.faults[0];
    }
}

TEST_F(UIObjectTest, ABoundObjectAndACheckedAttachReportNothing)
{
    host::UIObject button;
    // The bare name "B" is enough to bind, though the full name is P.B, as the child's "P.B.PIC"
    // shows.
    ASSERT_TRUE(button.attach(host, "B"));
    EXPECT_TRUE(button.visible());
    EXPECT_EQ(button.child(host, "PIC").fullName(), "P.B.PIC");

    host::UIObject missing;
    if (missing.attach(host, "NOPE"))
        missing.setVisible(false);
    EXPECT_TRUE(host.faults.empty());
}

TEST_F(UIObjectTest, AChildOfAMisspeltPathNamesTheWholePath)
{
    host::UIObject button;
    button.attach(host, "BB");
    host::UIObject pic = button.child(host, "PIC");
    EXPECT_FALSE(pic.isAssigned());
    pic.setVisible(false);
    // Faults add up across the handles of this test; the second one must carry the joined path,
    // "BB" and "PIC" with a dot between.
    ASSERT_EQ(host.faults.size(), 2u);
    EXPECT_NE(host.faults[1].find("no single object named BB.PIC"), std::string::npos) << host.faults[1];
}

TEST_F(UIObjectTest, AnObjectNeverBoundIsAFaultOfTheCode)
{
    // No attach means no host was ever handed over to take a fault, so the use has to throw
    // instead.
    host::UIObject never;
    EXPECT_THROW(never.visible(), std::logic_error);
}

}  // namespace
