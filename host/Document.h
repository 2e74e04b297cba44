// SPDX-License-Identifier: MIT
// What a form or script plug-in hands its host.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "host/Events.h"
#include "host/HostServices.h"
#include "host/Layout.h"

namespace host {

// A callable that handles an event, other than a handler itself (whose copy is the
// copy constructor's).
template <class F, class Self>
concept OtherCallable = !std::is_same_v<std::remove_cvref_t<F>, Self> && std::is_invocable_v<F&, Event&>;

// What runs for one event of one object: a member function of an object, kept in
// place, so that binding the bar's many handlers allocates nothing, or any callable.
class Handler {
public:
    Handler() = default;
    Handler(std::nullptr_t) {}
    // OtherCallable keeps Handler itself out, so the copy and move constructors are not
    // hidden; clang-tidy 14 does not read a concept's constraint.
    template <OtherCallable<Handler> F>
    Handler(F&& callable)  // NOLINT(bugprone-forwarding-reference-overload)
        : callable_(std::forward<F>(callable))
    {
    }
    template <class T>
    Handler(T& object, void (T::*member)(Event&)) : object_(&object), call_(&callMember<T>)
    {
        static_assert(sizeof member <= sizeof member_ && alignof(decltype(member)) <= alignof(Member));
        std::memcpy(member_, &member, sizeof member);
    }

    void operator()(Event& e) const
    {
        if (call_)
            call_(object_, member_, e);
        else
            callable_(e);
    }
    explicit operator bool() const { return call_ || callable_; }

private:
    // A member function pointer of a class of no particular kind, for the room one takes.
    struct Any;
    using Member = void (Any::*)(Event&);

    template <class T>
    static void callMember(void* object, const unsigned char* bytes, Event& e)
    {
        void (T::*member)(Event&);
        std::memcpy(&member, bytes, sizeof member);
        (static_cast<T*>(object)->*member)(e);
    }

    void* object_ = nullptr;
    alignas(Member) unsigned char member_[sizeof(Member)] = {};
    void (*call_)(void*, const unsigned char*, Event&) = nullptr;
    std::function<void(Event&)> callable_;
};

// Where a form's objects attach their handlers, by object path and event.
class HandlerTable {
public:
    virtual ~HandlerTable() = default;
    virtual void on(const String& path, EventKind kind, Handler handler) = 0;
};

// One event of an object and the member function of its class that handles it.
template <class T>
struct Binding {
    EventKind kind;
    void (T::*handler)(Event&);
};

// Binds each event of the object at `path` to its handler on `object`, as one list kept
// beside the class.
template <class T>
void bind(HandlerTable& handlers, const String& path, T& object, std::initializer_list<Binding<T>> bindings)
{
    for (const Binding<T>& b : bindings)
        handlers.on(path, b.kind, Handler(object, b.handler));
}

// What a screen reader says of an object a person can press: its name, and its state
// beyond what the host sees itself (such as unsaved changes); `help` is what the mouse is
// shown when it rests on the object. A page named here is a group, never pressed.
struct AccessibleText {
    String name, description, help;
};

class FormDocument {
public:
    virtual ~FormDocument() = default;
    virtual const Layout& layout() const = 0;
    // Creates the form's behaviour for one opening of the form.
    virtual void bind(HostServices& host, HandlerTable& handlers) = 0;
    // Every object path the form's code reaches beyond its handlers; the host refuses to
    // bind a form whose layout lacks one.
    virtual std::vector<String> objectPaths() const { return {}; }
    // A variable of an object, by name, for inspection (tests and diagnostics).
    virtual std::optional<PropValue> variable(const String& path, const String& name) const = 0;
    // Names the objects a person can press that carry no label of their own (full dotted
    // path); nothing for any other object.
    virtual std::optional<AccessibleText> accessible(const String&) const { return std::nullopt; }
};

class ScriptDocument {
public:
    virtual ~ScriptDocument() = default;
    virtual void run(HostServices& host, Event& event) = 0;
};

}  // namespace host

namespace host {

// The version of the interface between a host and its plug-ins: the classes above and
// the entries below. Raise it with every change that a plug-in built before would
// misread; a host refuses a plug-in that was built against another version.
inline constexpr int pluginInterfaceVersion = 3;

}  // namespace host

// What each plug-in exports, declared here so that a plug-in's definitions must match:
// one entry, and the interface version it was built against, which the host reads
// before it calls the entry. A plug-in defines the version as
//     const int zentInterfaceVersion = host::pluginInterfaceVersion;
extern "C" {
using ZentFormEntry = host::FormDocument* (*)();
using ZentScriptEntry = host::ScriptDocument* (*)();
__attribute__((visibility("default"))) host::FormDocument* zentCreateForm();
__attribute__((visibility("default"))) host::ScriptDocument* zentCreateScript();
__attribute__((visibility("default"))) extern const int zentInterfaceVersion;
}
#define ZENT_FORM_ENTRY "zentCreateForm"
#define ZENT_SCRIPT_ENTRY "zentCreateScript"
#define ZENT_INTERFACE_VERSION "zentInterfaceVersion"
