// SPDX-License-Identifier: MIT
// A form whose code names an object its layout lacks: the scripted host stops the run
// with a line that names the path, instead of the plug-in crashing.
#include "bar/layout/BarLayout.h"
#include "host/Objects.h"
#include "tests/scenarios/ScenarioFixture.h"

namespace zent_test {
namespace {

class MisspeltForm : public host::FormDocument {
public:
    MisspeltForm()
    {
        layout_ = host::Layout{.formName = "F", .title = "Misspelt"};
        layout_.objects = {
            {.name = "P", .cls = host::ObjectClass::Page},
            {.name = "B", .parent = "P", .cls = host::ObjectClass::Button},
        };
    }
    const host::Layout& layout() const override { return layout_; }
    void bind(host::HostServices& host, host::HandlerTable& handlers) override
    {
        handlers.on("B", host::EventKind::pushButton, [&host](host::Event&) {
            host::UIObject typo;
            typo.attach(host, "P.BUTON");
            typo.setVisible(false);
        });
    }
    std::optional<host::PropValue> variable(const std::string&, const std::string&) const override { return {}; }

private:
    host::Layout layout_;
};

// The bar itself on its layout less one object (and that object's contents). It names no
// paths at load, so that the load check stands aside and the uses of the object are seen.
class BarLacking : public host::FormDocument {
public:
    explicit BarLacking(const std::string& path) : layout_(bar::barLayout())
    {
        std::erase_if(layout_.objects, [&](const host::ObjectSpec& o) {
            const std::string full = o.parent.empty() ? o.name : o.parent + "." + o.name;
            return full == path || o.parent == path || o.parent.starts_with(path + ".");
        });
    }
    const host::Layout& layout() const override { return layout_; }
    void bind(host::HostServices& host, host::HandlerTable& handlers) override { bar_.bind(host, handlers); }
    std::optional<host::PropValue> variable(const std::string& path, const std::string& name) const override
    {
        return bar_.variable(path, name);
    }

private:
    host::Layout layout_;
    bar::ZentForm bar_;
};

class BarFault : public ScenarioTest {
protected:
    std::string runLacking(const std::string& path, const std::string& scenario, int& status)
    {
        std::stringstream out;
        sim::Transcript transcript(out);
        sim::SimConfig config{priv, ZENT_PLUGIN_DIR};
        config.formFactory = [path] { return std::make_unique<BarLacking>(path); };
        sim::SimHost host(config, transcript);
        status = host.run(sim::parseScenario(scenario));
        return out.str();
    }
};

// Each of these once looked its object up and went on quietly when it was missing.
TEST_F(BarFault, AnObjectTheBarLooksUpAndFindsMissingIsReportedByPath)
{
    const struct {
        const char* lacking;
        const char* scenario;
        const char* reported;
    } cases[] = {
        {"BARPAGE.RECORDER.GRAPHIC", "open\nrclick RECORDER\n", "BARPAGE.RECORDER.GRAPHIC (RasterOperation)"},
        {"BARPAGE.INFO.GRAPHIC", "open\nrclick INFO outside\n", "BARPAGE.INFO.GRAPHIC (RasterOperation)"},
        {"CMDPAGE.CMDBOX.CMDOPTS.EXEC", "open\nrclick ZENTRKEY5 ctrl\nclick PLAY\n",
         "CMDPAGE.CMDBOX.CMDOPTS.EXEC (value)"},
    };
    for (const auto& c : cases) {
        int status = 0;
        const std::string out = runLacking(c.lacking, c.scenario, status);
        EXPECT_EQ(status, 3) << c.lacking << "\n" << out;
        EXPECT_NE(out.find(std::string("the bar failed: no single object named ") + c.reported), std::string::npos)
            << c.lacking << "\n"
            << out;
    }
}

TEST_F(BarFault, AMisspeltObjectPathEndsTheRunWithThePathNamed)
{
    std::stringstream out;
    sim::Transcript transcript(out);
    sim::SimConfig config{priv, ZENT_PLUGIN_DIR};
    config.formFactory = [] { return std::make_unique<MisspeltForm>(); };
    sim::SimHost host(config, transcript);
    EXPECT_EQ(host.run(sim::parseScenario("open\nclick B\n")), 3);
    EXPECT_NE(out.str().find("the bar failed: no single object named P.BUTON (Visible)"), std::string::npos)
        << out.str();
}

}  // namespace
}  // namespace zent_test
