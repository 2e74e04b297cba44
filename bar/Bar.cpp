// SPDX-License-Identifier: MIT
#include "bar/Bar.h"

#include "bar/layout/BarLayout.h"
#include "bar/layout/Names.h"

namespace bar {

// Builds the objects of one bar, registers their handlers and answers the host's questions about
// them by object path. The members are joined by reference: the page takes the form and the
// recorder, the programmer takes the page, and the keys take both page and programmer, so they all
// work on one shared button table. ZentForm owns the Bar, creates it in bind and passes queries on
// to it. The initializers follow the declaration order in the class, which is the order in which
// members are really built.
Bar::Bar(host::HostServices& host)
    : form(host),
      recorder(host),
      page(host, form, recorder),
      programmer(host, page),
      saveClose(host, page, recorder),
      cmdOpts(host, form),
      doit(host, programmer),
      dont(host),
      tools(host, page),
      minimBtn(host, page, form, saveClose),
      mover(host, form),
      info(host),
      xywh(host)
{
    // A key is not told its number here; it reads it from its object name when its open handler
    // runs.
    for (auto& key : keys)
        key = std::make_unique<ZentroKey>(host, page, programmer);
}

void Bar::bind(host::HandlerTable& handlers)
{
    form.bind(handlers);
    page.bind(handlers);
    // The recorder is built before the page, which takes it by reference, so the link back to the
    // page is handed over here.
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
    // Slots count from 0 and names from 1: keys[0] is bound under the prefix followed by "1".
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i]->bind(handlers, names::keyPrefix + std::to_string(i + 1));
}

std::optional<host::PropValue> Bar::variable(const host::String& path, const host::String& name) const
{
    if (path == names::form)
        return form.variable(name);
    if (path == names::barPage)
        return page.variable(name);
    if (path == names::recorder)
        return recorder.variable(name);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (path == names::key(static_cast<int>(i) + 1))
            return keys[i]->variable(name);
    return std::nullopt;
}

// The picture buttons by what they do, a ZentroKey by its number and message, and the
// command page by the button it programs.
std::optional<host::AccessibleText> Bar::accessible(const host::String& path) const
{
    const bool unsaved = !page.btnsaved || !page.macsaved;
    static const std::pair<const char*, const char*> named[] = {
        {names::info, "System information and quick help"},
        {names::recorder, "Recorder and macro list"},
        {names::tools, "Tools: edit or clear a button"},
        {names::mover, "Move the bar"},
        {names::saveClose, "Close Zentrova"},
        {names::minimBtn, "Save and minimize"},
        {names::xywh, "Coordinates of an object"},
    };
    for (const auto& [object, name] : named)
        if (path == object)
            return host::AccessibleText{name, path == names::minimBtn && unsaved ? "unsaved changes" : "", ""};
    if (path == names::cmdPage)
        return host::AccessibleText{"Programming ZentroKey " + std::to_string(page.hot), "", ""};
    for (int n = 1; n <= names::keyCount; ++n)
        if (path == names::key(n))
            return ZentroKey::accessible(n, page.bttnmsg.valueOr(static_cast<std::size_t>(n), ""));
    return std::nullopt;
}

std::optional<host::AccessibleText> ZentForm::accessible(const host::String& path) const
{
    // Until bind has run there is no bar, and no path has a text.
    return bar_ ? bar_->accessible(path) : std::nullopt;
}

const host::Layout& ZentForm::layout() const { return barLayout(); }

void ZentForm::bind(host::HostServices& host, host::HandlerTable& handlers)
{
    // The members hold references to each other, so the Bar stays at one heap address; opening
    // again replaces it with a fresh one.
    bar_ = std::make_unique<Bar>(host);
    bar_->bind(handlers);
}

std::vector<host::String> ZentForm::objectPaths() const
{
    std::vector<host::String> paths(names::fixedPaths.begin(), names::fixedPaths.end());
    for (int n = 1; n <= names::keyCount; ++n)
        for (const host::String& path :
             {names::key(n), names::key(n) + "." + names::number, names::key(n) + "." + names::userPic})
            paths.push_back(path);
    for (const CommandOption& o : commandOptions) {
        paths.push_back(o.path);
        paths.push_back(o.path + std::string(".") + names::optionLabel);
    }
    return paths;
}

std::optional<host::PropValue> ZentForm::variable(const host::String& path, const host::String& name) const
{
    return bar_ ? bar_->variable(path, name) : std::nullopt;
}

}  // namespace bar
