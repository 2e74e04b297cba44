// SPDX-License-Identifier: MIT
// A host for unit tests whose code under test must not reach the host at all.
#pragma once

#include <stdexcept>

#include "host/HostServices.h"

namespace zent_test {

// Stands in for the host in unit tests of code that should do its work without one. Every override
// leads to unexpected(), which throws std::logic_error, so a single call ends the calling code at
// that point and gives the test an exception to report. The object holds no state, so calls have
// no order to keep and one instance can serve several tests. A new pure virtual method in
// host::HostServices needs an override here too, or the class turns abstract and can't be created.
class NullHost : public host::HostServices {
    // Being [[noreturn]] lets overrides with a result, such as msgQuestion or view, end without a
    // return statement. Code under test that catches std::exception swallows the throw, and the
    // test then sees only what that handler does.
    [[noreturn]] static void unexpected() { throw std::logic_error("the host was not expected to be reached"); }

public:
    void message(const host::String&) override { unexpected(); }
    void msgInfo(const host::String&, const host::String&) override { unexpected(); }
    void msgStop(const host::String&, const host::String&) override { unexpected(); }
    host::String msgQuestion(const host::String&, const host::String&) override { unexpected(); }
    host::ViewResult view(const host::String&, host::String&) override { unexpected(); }
    host::ViewResult view(const host::String&, host::SmallInt&) override { unexpected(); }
    host::ViewResult view(const host::String&, host::LongInt&) override { unexpected(); }
    void view(const host::String&, const host::Array<host::String>&) override { unexpected(); }
    void view(const host::String&, const std::vector<host::LongInt>&) override { unexpected(); }
    bool fileBrowser(host::FileBrowserInfo&, host::String&) override { unexpected(); }
    host::String getAliasPath(const host::String&) override { unexpected(); }
    bool isFile(const host::String&) override { unexpected(); }
    host::OpenedText openText(const host::String&, host::TextMode) override { unexpected(); }
    bool readPicture(const host::String&, host::Graphic&) override { unexpected(); }
    bool execute(const host::String&) override { unexpected(); }
    void sendKeys(const host::String&) override { unexpected(); }
    void play(const host::String&) override { unexpected(); }
    std::map<host::String, host::LongInt> sysInfo() override { unexpected(); }
    std::vector<host::String> drives() override { unexpected(); }
    bool isFixed(const host::String&) override { unexpected(); }
    bool isRemote(const host::String&) override { unexpected(); }
    bool isRemovable(const host::String&) override { unexpected(); }
    std::int64_t freeDiskSpace(const host::String&) override { unexpected(); }
    host::SmallInt getFreeSystemResources(host::SmallInt) override { unexpected(); }
    host::Array<host::String> breakApart(const host::String&, const host::String&) override { unexpected(); }
    host::String format(const host::String&, host::Number) override { unexpected(); }
    void sleep(host::LongInt) override { unexpected(); }
    void sleep() override { unexpected(); }
    host::FormHandle* ownForm() override { unexpected(); }
    host::FormHandle* attachForm(const host::String&) override { unexpected(); }
    void fault(const host::String&) override { unexpected(); }
};

}  // namespace zent_test
