// SPDX-License-Identifier: MIT
// The form runtime on a small form of its own: opening order, the preview pass,
// bubbling, default handling, events raised from code, and a reset for another opening.
#include <gtest/gtest.h>

#include <functional>

#include "NullHost.h"
#include "platform/common/FormRuntime.h"

namespace {

using host::EventKind;
using host::ObjectClass;

// F: P1 { B { X { PIC } }, FLD { O1, O2 } }, P2 { Y }
host::Layout smallLayout()
{
    host::Layout l{.formName = "F", .title = "Small"};
    // An object comes after its parent, and the parent is written as the full path below the form:
    // PIC sits in "P1.B.X", not in "X". Pages leave the parent out. The short names are unique, so
    // the tests can look objects up by them; reusing one here would make resolve return -1 for it.
    l.objects = {
        {.name = "P1", .cls = ObjectClass::Page},
        {.name = "B", .parent = "P1", .cls = ObjectClass::Box},
        {.name = "X", .parent = "P1.B", .cls = ObjectClass::Button},
        {.name = "PIC", .parent = "P1.B.X", .cls = ObjectClass::Bitmap},
        {.name = "FLD", .parent = "P1", .cls = ObjectClass::Field},
        {.name = "O1", .parent = "P1.FLD", .cls = ObjectClass::RadioOption},
        {.name = "O2", .parent = "P1.FLD", .cls = ObjectClass::RadioOption},
        {.name = "P2", .cls = ObjectClass::Page},
        {.name = "Y", .parent = "P2", .cls = ObjectClass::Button},
    };
    return l;
}

// Turns the runtime's callbacks into lines of text in call order, so a test can compare a whole
// sequence at once. The callbacks with empty bodies leave no line, so nothing can be checked about
// them here.
class Log : public platform::RuntimeObserver {
public:
    std::vector<std::string> lines;
    void propertySet(const std::string& path, const std::string& prop, const host::PropValue&) override
    {
        // The value is left out, so two different values set on one property give equal lines.
        lines.push_back("set " + path + " " + prop);
    }
    void pageChanged(const std::string& page) override { lines.push_back("page " + page); }
    void focusChanged(const std::string& path) override { lines.push_back("focus " + path); }
    void positionSet(const host::Rect&) override {}
    void minimized() override {}
    void restored() override {}
    void closed() override { lines.push_back("closed"); }
    void menuRemoved() override {}
    void screenUpdatesHeld(bool) override {}
};

// A document whose handlers each test writes itself.
class Doc : public host::FormDocument {
public:
    // The layout is built afresh for each Doc, and setup is kept rather than used up, so the same
    // Doc can be bound more than once.
    explicit Doc(std::function<void(host::HandlerTable&)> setup) : layout_(smallLayout()), setup_(std::move(setup)) {}
    const host::Layout& layout() const override { return layout_; }
    void bind(host::HostServices&, host::HandlerTable& h) override { setup_(h); }
    // Empty unless a test fills paths, so by default bind has no paths to check against the
    // layout.
    std::vector<std::string> objectPaths() const override { return paths; }
    std::optional<host::PropValue> variable(const std::string&, const std::string&) const override { return {}; }
    std::vector<std::string> paths;

private:
    host::Layout layout_;
    std::function<void(host::HandlerTable&)> setup_;
};

class FormRuntimeTest : public ::testing::Test {
protected:
    // Builds and binds the form; these handlers never reach the host.
    platform::FormRuntime& make(std::function<void(host::HandlerTable&)> setup)
    {
        // The document comes first because the form is built from its layout. bind then runs
        // setup, so the handlers are in place when make returns. A second call replaces both
        // objects, and a reference from the first call must not be used again.
        doc = std::make_unique<Doc>(std::move(setup));
        form = std::make_unique<platform::FormRuntime>(doc->layout(), log);
        form->bind(*doc, host);
        return *form;
    }
    void note(const std::string& s) { seen.push_back(s); }
    // Sets the kind alone; a test that needs a key or Shift adds it to the copy it gets back.
    host::Event::Spec spec(EventKind kind)
    {
        host::Event::Spec s;
        s.kind = kind;
        return s;
    }

    Log log;
    zent_test::NullHost host;
    std::unique_ptr<Doc> doc;
    // Declared after log, host and doc, so it is destroyed before the objects it was handed.
    std::unique_ptr<platform::FormRuntime> form;
    std::vector<std::string> seen;
};

TEST_F(FormRuntimeTest, ContainersOpenTheirObjectsInOrderAndFieldsGetTheirStartUpValueLast)
{
    auto& f = make([this](host::HandlerTable& h) {
        h.on("F", EventKind::open, [this](host::Event& e) {
            note("F before");
            // The contents open inside this call, not after the handler returns, which is why the
            // notes of P1, X and Y land between "F before" and "F after".
            e.doDefault();
            e.doDefault();  // runs once only
            note("F after");
        });
        h.on("P1", EventKind::open, [this](host::Event&) { note("P1"); });  // children open after it returns
        h.on("X", EventKind::open, [this](host::Event&) { note("X"); });
        h.on("Y", EventKind::open, [this](host::Event&) { note("Y"); });
        h.on("FLD", EventKind::newValue, [this](host::Event& e) {
            note(e.reason() == host::ValueReason::StartUpValue ? "FLD start-up" : "FLD edit");
        });
    });
    f.open();
    // "F before" appears once although P1, X and Y open too: their opens do not run the form's
    // open handler as a preview. The field's start-up value comes after the form's handler has
    // ended.
    EXPECT_EQ(seen, (std::vector<std::string>{"F before", "P1", "X", "Y", "F after", "FLD start-up"}));
}

TEST_F(FormRuntimeTest, EventsArePreviewedByTheFormThenBubbleToTheNearestHandler)
{
    auto& f = make([this](host::HandlerTable& h) {
        h.on("F", EventKind::pushButton, [this](host::Event& e) {
            note(std::string("F ") + (e.isPreFilter() ? "preview" : "own") + " " + e.target());
        });
        h.on("B", EventKind::pushButton, [this](host::Event& e) { note("B " + e.target()); });
    });
    // Neither PIC nor X has a handler, so the event climbs from P1.B.X.PIC to B and stops there;
    // the form gets no second call. The target stays PIC all the way up.
    f.dispatch(f.resolve("PIC"), spec(EventKind::pushButton));
    // Nothing on Y or P2 handles this one, so it climbs to the form, which sees it twice: first as
    // the preview, then as its own.
    f.dispatch(f.resolve("Y"), spec(EventKind::pushButton));
    EXPECT_EQ(seen, (std::vector<std::string>{"F preview P1.B.X.PIC", "B P1.B.X.PIC", "F preview P2.Y", "F own P2.Y"}));
}

TEST_F(FormRuntimeTest, DisabledDefaultInThePreviewKeepsThePage)
{
    // Captured by reference, so one bound handler serves both halves of the test.
    bool guard = false;
    auto& f = make([&](host::HandlerTable& h) {
        h.on("F", EventKind::keyPhysical, [&](host::Event& e) {
            if (guard && e.isPreFilter() && e.isShiftKeyDown())
                e.disableDefault();
        });
    });
    auto shiftF4 = spec(EventKind::keyPhysical);
    shiftF4.shift = true;
    shiftF4.vk = host::VK_F4;

    guard = true;
    // The preview runs before the default action, so disabling it there is early enough to stop
    // the page change. The form was never opened; P1 is already the current page.
    f.dispatch(f.resolve("X"), shiftF4);
    EXPECT_EQ(f.object(f.currentPage()).name(), "P1");
    guard = false;
    // The same key with the guard off: the default action of Shift+F4 goes on to the next page,
    // which proves the first half was not passing for lack of any action.
    f.dispatch(f.resolve("X"), shiftF4);
    EXPECT_EQ(f.object(f.currentPage()).name(), "P2");
}

TEST_F(FormRuntimeTest, EventsRaisedFromCodeTakeTheSameRouteMarkedAsNotFromTheUser)
{
    auto& f = make([this](host::HandlerTable& h) {
        h.on("F", EventKind::mouseRightDouble, [this](host::Event& e) {
            note(std::string(e.isPreFilter() ? "preview" : "own") + (e.isFromUI() ? " user" : " code"));
        });
    });
    f.raiseEvent("F", spec(EventKind::mouseRightDouble));
    // Index 0 is the form itself, so both calls reach the same object. raiseEvent takes a name and
    // marks the event as coming from code; dispatch leaves this one marked as the user's.
    f.dispatch(0, spec(EventKind::mouseRightDouble));
    EXPECT_EQ(seen, (std::vector<std::string>{"preview code", "own code", "preview user", "own user"}));
}

TEST_F(FormRuntimeTest, MovingTheFocusAcrossPagesBringsThePageForward)
{
    auto& f = make([this](host::HandlerTable& h) {
        // The kind is captured by value because the loop variable is gone by the time the handlers
        // run.
        for (auto kind : {EventKind::removeFocus, EventKind::depart, EventKind::arrive, EventKind::setFocus})
            h.on("X", kind, [this, kind](host::Event&) { note(std::string("X ") + host::eventName(kind)); });
    });
    f.moveFocus(f.resolve("X"), true);
    ASSERT_TRUE(f.moveTo("P2.Y"));
    // Leaving mirrors entering: arrive then setFocus on the way in, removeFocus then depart on the
    // way out.
    EXPECT_EQ(seen, (std::vector<std::string>{"X arrive", "X setFocus", "X removeFocus", "X depart"}));
    // The first move logs no page line because P1 is current already. On the second, the page
    // comes forward before the focus is reported on it.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"focus P1.B.X", "page P2", "focus P2.Y"}));
}

TEST_F(FormRuntimeTest, NamesResolveByPathOrUniqueEnding)
{
    auto& f = make([](host::HandlerTable&) {});
    EXPECT_EQ(f.resolve("F"), 0);
    EXPECT_EQ(f.object(f.resolve("B.X")).fullName(), "P1.B.X");
    EXPECT_EQ(f.resolve("X.PIC"), f.resolve("P1.B.X.PIC"));
    EXPECT_EQ(f.resolve("IC"), -1) << "a name matches whole names only";
    EXPECT_EQ(f.resolve("NOPE"), -1);

    // A name two objects end in names neither; a page's own name still names the page.
    host::Layout shared = smallLayout();
    // "PIC" now ends both P1.B.X.PIC and P2.Y.PIC, so a longer ending such as "Y.PIC" is needed to
    // tell them apart.
    shared.objects.push_back({.name = "PIC", .parent = "P2.Y", .cls = ObjectClass::Bitmap});
    // "P1" is now the whole path of the page and the ending of P2.P1; the whole path has to win
    // over the ending.
    shared.objects.push_back({.name = "P1", .parent = "P2", .cls = ObjectClass::Box});
    platform::FormRuntime twice(shared, log);
    EXPECT_EQ(twice.resolve("PIC"), -1);
    EXPECT_EQ(twice.object(twice.resolve("Y.PIC")).fullName(), "P2.Y.PIC");
    EXPECT_EQ(twice.object(twice.resolve("P1")).fullName(), "P1");
    EXPECT_EQ(twice.object(twice.resolve("P2.P1")).fullName(), "P2.P1");
    // make has already replaced the fixture's form when bind throws, so f must not be used after
    // this line.
    EXPECT_THROW(make([](host::HandlerTable& h) { h.on("NOPE", EventKind::open, [](host::Event&) {}); }),
                 std::runtime_error);
}

TEST_F(FormRuntimeTest, APathTheCodeNamesThatTheLayoutLacksRefusesTheFormByName)
{
    Doc named([](host::HandlerTable&) {});
    // A full path and a unique ending are both accepted, just as resolve accepts them.
    named.paths = {"P1.B.X.PIC", "O2"};
    platform::FormRuntime good(named.layout(), log);
    EXPECT_NO_THROW(good.bind(named, host));

    bool bound = false;
    Doc misspelt([&](host::HandlerTable&) { bound = true; });
    // The first path exists and the second is one letter too long, so checking the first path
    // alone would not be enough.
    misspelt.paths = {"P1.B.X", "P1.B.X.PICT"};
    platform::FormRuntime bad(misspelt.layout(), log);
    try {
        bad.bind(misspelt, host);
        // Reached only when bind returns normally. The catch takes runtime_error alone, so the
        // logic_error that NullHost throws would not pass for a refusal.
        ADD_FAILURE() << "bound a form whose code names P1.B.X.PICT";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("P1.B.X.PICT"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(bound) << "refused before any handler is bound";
}

TEST_F(FormRuntimeTest, CloseReachesEveryObjectOnce)
{
    auto& f = make([this](host::HandlerTable& h) {
        h.on("B", EventKind::close, [this](host::Event&) { note("B"); });
        h.on("Y", EventKind::close, [this](host::Event&) { note("Y"); });
    });
    f.close();
    f.close();
    // B is listed once, so no close of X or PIC below it bubbles up into its handler, and the
    // second close() call adds nothing.
    EXPECT_EQ(seen, (std::vector<std::string>{"B", "Y"}));
    EXPECT_TRUE(f.isClosed());
    EXPECT_EQ(log.lines.back(), "closed");
}

// A host that opens the same layout again resets the runtime instead of building it:
// it must then be the runtime just built, with nothing of the last opening left.
TEST_F(FormRuntimeTest, AResetRuntimeIsTheOneJustBuilt)
{
    auto& f = make([this](host::HandlerTable& h) {
        h.on("X", EventKind::pushButton, [this](host::Event&) { note("old X"); });
        h.on("F", EventKind::close, [this](host::Event&) { note("old close"); });
    });
    // Indexes rather than references are kept, because they are used again after the reset and
    // must still mean the same objects.
    const int x = f.resolve("X"), pic = f.resolve("PIC");
    f.open();
    // From here to close() the runtime is moved away from its first state: properties of several
    // value types, a text that outgrows the usual small-string buffer, the chosen option, focus,
    // page, position, and the minimized and closed flags.
    f.object(pic).setProperty("Visible", false);
    f.object(x).setProperty("Text", std::string("a label longer than a short string"));
    f.object(x).setProperty("Color", host::colors::White);
    f.object(x).setProperty("Position", host::Rect{1, 2, 3, 4});
    f.object(x).setProperty("RasterOperation", host::RasterOperation::SourceInvert);
    f.object(pic).setProperty("value", host::Graphic{"pic.bmp", 2, 2, 24, {}});
    f.chooseOption(f.resolve("O2"));
    f.moveFocus(f.resolve("Y"), true);
    f.setPosition({5, 6, 7, 8});
    f.minimize();
    f.close();
    // Drops "old close", so that what is found in seen later was put there after the reset.
    seen.clear();

    f.reset();
    Log fresh;
    // The yardstick: a second runtime from the same layout, with its own log so that its callbacks
    // stay out of the first one.
    platform::FormRuntime built(doc->layout(), fresh);
    // Fatal on a mismatch, because the loop uses one index for both runtimes.
    ASSERT_EQ(f.objectCount(), built.objectCount());
    for (int i = 0; i < f.objectCount(); ++i)
        for (const char* prop :
             {"Visible", "Position", "Color", "Frame.Color", "TextColor", "Text", "RasterOperation", "value"})
            EXPECT_EQ(platform::describe(f.object(i).getProperty(prop)),
                      platform::describe(built.object(i).getProperty(prop)))
                << f.object(i).fullName() << " " << prop;
    EXPECT_EQ(f.currentPage(), built.currentPage());
    EXPECT_EQ(f.focus(), -1);
    EXPECT_FALSE(f.isClosed());
    EXPECT_FALSE(f.isMinimized());
    f.dispatch(x, spec(EventKind::pushButton));
    EXPECT_TRUE(seen.empty()) << "a handler of the last opening ran";

    // Bound again, with its paths checked, and telling the observer it is given.
    Doc misspelt([](host::HandlerTable&) {});
    misspelt.paths = {"P1.B.XX"};
    // A refused bind must leave the runtime fit for the good bind that follows.
    EXPECT_THROW(f.bind(misspelt, host), std::runtime_error);
    Doc next([this](host::HandlerTable& h) { h.on("X", EventKind::pushButton, [this](host::Event&) { note("X"); }); });
    f.setObserver(fresh);
    f.bind(next, host);
    f.dispatch(x, spec(EventKind::pushButton));
    f.close();
    // f.close() has run by now, so a close handler left from the first binding would have added
    // "old close" here.
    EXPECT_EQ(seen, (std::vector<std::string>{"X"}));
    EXPECT_EQ(fresh.lines.back(), "closed");
}

}  // namespace
