#include "bar/Bar.h"

#include "bar/layout/BarLayout.h"

namespace bar {

Bar::Bar(host::HostServices& host)
    : form(host),
      recorder(host),
      page(host, form, recorder),
      saveClose(host, page, recorder),
      cmdOpts(host, form),
      doit(host, page),
      dont(host),
      tools(host, page),
      minimBtn(host, page, form, saveClose),
      mover(host, form),
      info(host),
      xywh(host)
{
    for (auto& key : keys)
        key = std::make_unique<ZentroKey>(host, page);
}

void Bar::bind(host::HandlerTable& handlers)
{
    form.bind(handlers);
    page.bind(handlers);
    recorder.bind(handlers, page);
    saveClose.bind(handlers);
    cmdOpts.bind(handlers);
    doit.bind(handlers);
    dont.bind(handlers);
    tools.bind(handlers);
    minimBtn.bind(handlers);
    mover.bind(handlers);
    info.bind(handlers);
    xywh.bind(handlers);
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i]->bind(handlers, "ZENTRKEY" + std::to_string(i + 1));
}

std::optional<host::PropValue> Bar::variable(const host::String& path, const host::String& name) const
{
    if (path == "BARFORM")
        return form.variable(name);
    if (path == "BARPAGE")
        return page.variable(name);
    if (path == "RECORDER" || path == "BARPAGE.RECORDER")
        return recorder.variable(name);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        host::String key = "ZENTRKEY" + std::to_string(i + 1);
        if (path == key || path == "BARPAGE." + key)
            return keys[i]->variable(name);
    }
    return std::nullopt;
}

const host::Layout& ZentForm::layout() const { return barLayout(); }

void ZentForm::bind(host::HostServices& host, host::HandlerTable& handlers)
{
    bar_ = std::make_unique<Bar>(host);
    bar_->bind(handlers);
}

std::optional<host::PropValue> ZentForm::variable(const host::String& path, const host::String& name) const
{
    return bar_ ? bar_->variable(path, name) : std::nullopt;
}

}  // namespace bar
