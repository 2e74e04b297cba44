// SPDX-License-Identifier: MIT
#include "platform/desktop/wayland/Toplevels.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <list>

#include "foreign-toplevel-unstable-v1-client-protocol.h"

namespace desktop {

namespace {

// The version whose events the listener below handles all of.
constexpr std::uint32_t managerVersion = 3;

// The size test comes first because std::equal with one end iterator would read b for as many
// characters as a has. The characters pass as unsigned char, since std::tolower is undefined for
// negative values. "Foot" and "foot" match; "foot" and "footclient" fail on size alone.
bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

// Window state changes only inside the listener callbacks, which run while a round trip or
// readEvents() dispatches. The two public steps therefore make a round trip first and then read
// the list, and no lock is used.
struct Toplevels::Impl {
    // The pending fields collect what the events tell; done() copies them into appId and
    // activated, which are the ones the waiting steps read.
    struct Window {
        Impl* owner = nullptr;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        std::string appId, pendingAppId;
        bool activated = false, pendingActivated = false;
        bool closed = false;
        std::uint64_t serial = 0;  // in the order the compositor told of them
    };

    std::string ownAppId, why, found;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
    std::list<Window> windows;  // stable addresses: each is its handle's listener data
    std::unique_ptr<QSocketNotifier> notifier;
    std::uint64_t nextSerial = 0;
    // Compared by address, so the entry it points to has to stay in the list until
    // programStarting() sets it anew. Null when no foreign window had the focus at the start.
    const Window* userWindow = nullptr;

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version)
    {
        auto* d = static_cast<Impl*>(data);
        if (!d->manager && std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
            // Binding above the announced version is a protocol error, and binding above
            // managerVersion could bring events the listener has no handler for. An announced 1
            // binds 1, an announced 5 binds 3.
            d->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, managerVersion)));
            zwlr_foreign_toplevel_manager_v1_add_listener(d->manager, &managerListener, d);
        }
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener registryListener{global, globalRemove};

    static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle)
    {
        auto* d = static_cast<Impl*>(data);
        Window& w = d->windows.emplace_back();
        w.owner = d;
        w.handle = handle;
        w.serial = d->nextSerial++;
        // Added while the handle's first event is still to be dispatched, so the app_id and state
        // that follow reach this entry.
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, &w);
    }
    static void finished(void* data, zwlr_foreign_toplevel_manager_v1* manager)
    {
        auto* d = static_cast<Impl*>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        // Cleared so that ~Impl does not destroy it again and usable() turns false. The windows
        // known so far keep their handles until they close or ~Impl runs.
        d->manager = nullptr;
        d->fail("the Wayland compositor stopped listing its windows");
    }
    static constexpr zwlr_foreign_toplevel_manager_v1_listener managerListener{toplevel, finished};

    static void title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void appId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* id)
    {
        static_cast<Window*>(data)->pendingAppId = id ? id : "";
    }
    static void outputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void outputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states)
    {
        auto* w = static_cast<Window*>(data);
        // The array holds the full set of states, so a window that lost the focus is told by the
        // entry's absence. The size is in bytes: 8 bytes are two states.
        w->pendingActivated = false;
        const auto* each = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
            if (each[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
                w->pendingActivated = true;
    }
    // Details count once their batch is complete.
    static void done(void* data, zwlr_foreign_toplevel_handle_v1*)
    {
        auto* w = static_cast<Window*>(data);
        // The pending values are kept after the copy, so a batch that brings only a new title
        // leaves both as they were.
        w->appId = w->pendingAppId;
        w->activated = w->pendingActivated;
    }
    static void closed(void* data, zwlr_foreign_toplevel_handle_v1* handle)
    {
        auto* w = static_cast<Window*>(data);
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        // Null marks the handle as destroyed, which ~Impl checks before destroying the rest.
        w->handle = nullptr;
        w->closed = true;
        w->activated = false;
        // Kept while it is the user's window, so that no later window is taken for it.
        Impl* d = w->owner;
        if (d->userWindow != w)
            d->windows.remove_if([w](const Window& each) { return &each == w; });
    }
    static void parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
    static constexpr zwlr_foreign_toplevel_handle_v1_listener handleListener{title, appId, outputEnter, outputLeave,
                                                                             state, done,  closed,      parent};

    // The first reason stays, since later failures tend to follow from it. As usable() needs an
    // empty reason, one failure ends the use of this connection for good; nothing here reconnects.
    void fail(std::string reason)
    {
        if (why.empty())
            why = std::move(reason);
    }

    bool usable() const { return display && manager && why.empty(); }

    void connect(const char* name)
    {
        display = wl_display_connect(name);
        if (!display) {
            why = "no Wayland compositor answers";
            return;
        }
        registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &registryListener, this);
        // The globals, then the windows there, then their details.
        for (int i = 0; i < 3 && roundTrip(); ++i) {
        }
        if (!manager) {
            fail("the Wayland compositor does not list its windows (zwlr_foreign_toplevel_manager_v1)");
            return;
        }
        // Read as they come, so that they never pile up in the compositor's buffer to us.
        notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(display), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    }

    // Blocks until the compositor has answered everything sent so far, running the listeners for
    // the events that come before the answer. On return the window list is thus current.
    bool roundTrip()
    {
        if (wl_display_roundtrip(display) >= 0)
            return true;
        fail("the Wayland connection broke");
        // A broken socket stays readable, so an enabled notifier would fire on every turn of the
        // event loop. During connect() there is no notifier yet.
        if (notifier)
            notifier->setEnabled(false);
        return false;
    }

    void readEvents()
    {
        // Nonzero means events are already queued and must be dispatched before the socket may be
        // read. They are dispatched below, and the notifier fires again for whatever the socket
        // still holds.
        if (wl_display_prepare_read(display) == 0) {
            if (wl_display_read_events(display) < 0) {
                fail("the Wayland connection broke");
                notifier->setEnabled(false);
                return;
            }
        }
        // Reading only queues the events; this call runs the listeners.
        if (wl_display_dispatch_pending(display) < 0) {
            fail("the Wayland connection broke");
            notifier->setEnabled(false);
        }
    }

    ~Impl()
    {
        // The notifier goes before the descriptor it watches is closed, and the proxies go before
        // the display they belong to.
        notifier.reset();
        for (Window& w : windows)
            if (w.handle)
                zwlr_foreign_toplevel_handle_v1_destroy(w.handle);
        if (manager)
            zwlr_foreign_toplevel_manager_v1_destroy(manager);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    void forgetClosed()
    {
        windows.remove_if([this](const Window& w) { return w.closed && &w != userWindow; });
    }
};

Toplevels::Toplevels(std::string ownAppId, const char* display) : d_(std::make_unique<Impl>())
{
    d_->ownAppId = std::move(ownAppId);
    d_->connect(display);
}

Toplevels::~Toplevels() = default;

bool Toplevels::connected() const { return d_->usable(); }

const std::string& Toplevels::whyNot() const { return d_->why; }

void Toplevels::programStarting()
{
    Impl& d = *d_;
    // Cleared before forgetClosed(), so that a closed window kept only for being the user's is
    // dropped now too.
    d.userWindow = nullptr;
    d.found.clear();
    d.forgetClosed();
    if (!d.usable() || !d.roundTrip())
        return;
    // If the host itself has the focus, none is noted, and programFocused() then accepts any
    // focused window that is not the host's.
    for (const auto& w : d.windows)
        if (w.activated && !sameName(w.appId, d.ownAppId))
            d.userWindow = &w;
}

// Does not wait for a focus change itself: it makes one round trip and looks once, so the caller
// repeats it. False also means a failed connection, which connected() tells apart.
bool Toplevels::programFocused()
{
    Impl& d = *d_;
    if (!d.usable() || !d.roundTrip())
        return false;
    for (const auto& w : d.windows)
        if (w.activated && !w.closed && &w != d.userWindow && !sameName(w.appId, d.ownAppId)) {
            // A copy, so focusedAppId() stays valid after the window closes, until the next
            // programStarting() clears it.
            d.found = w.appId;
            return true;
        }
    return false;
}

const std::string& Toplevels::focusedAppId() const { return d_->found; }

}  // namespace desktop
