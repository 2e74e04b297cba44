// SPDX-License-Identifier: MIT
// A form whose code names an object its layout lacks: the scripted host stops the run
// with a line that names the path, instead of the plug-in crashing.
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

class BarFault : public ScenarioTest {};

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
