// SPDX-License-Identifier: MIT
#include "platform/desktop/wayland/WaylandKeys.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QDebug>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/desktop/keys/UserStop.h"

#include "platform/desktop/wayland/VirtualKeymap.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace desktop {

namespace {

constexpr std::uint32_t keymapFormatXkbV1 = 1;  // wl_keyboard's keymap format
constexpr std::uint32_t released = 0, pressed = 1;
// Requests go out in runs this long, each followed by a round trip, so that our buffer
// to the compositor never fills (a full one ends the connection).
constexpr std::size_t strokesPerRoundTrip = 24;
// The focused program reads its keys from the compositor through a socket buffer with
// room for a few thousand strokes; one that falls further behind is cut off by the
// compositor. Nothing tells a sender how far behind it is, so a long text goes no
// faster than programs read: a burst at full speed, then this rate (foot under sway
// is cut off above some 40,000 a second).
constexpr double strokesPerSecond = 20000;
constexpr double burstStrokes = 1000;
// How often a long run without pauses lets the host's event loop turn, so that a
// click or stop() is seen.
constexpr std::size_t strokesPerYield = 240;

}  // namespace

struct WaylandKeys::Impl {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    std::string why;
    std::uint32_t mods = 0;     // modifiers held on the virtual keyboard
    std::uint32_t keyDown = 0;  // a key between its press and release
    bool hasKeymap = false;
    bool stopped = false;
    const char* stoppedBy = "the host";
    // Clicks on X windows, and keys while one has the focus, as XWayland sees them.
    std::unique_ptr<keys::UserStop> userStop;
    const std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
    xkb_context* xkb = xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
    {
        auto* d = static_cast<Impl*>(data);
        if (!d->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
            d->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (!d->manager && std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
            d->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener registryListener{global, globalRemove};

    void connect(const char* name)
    {
        display = wl_display_connect(name);
        if (!display) {
            const char* env = name ? name : std::getenv("WAYLAND_DISPLAY");
            why = env && *env ? "no Wayland compositor answers on \"" + std::string(env) + "\""
                              : "no Wayland session (WAYLAND_DISPLAY is not set)";
            return;
        }
        registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &registryListener, this);
        if (!roundTrip())
            return;
        if (!manager) {
            fail("the Wayland compositor offers no virtual keyboard (zwp_virtual_keyboard_manager_v1)");
            return;
        }
        if (!seat) {
            fail("the Wayland compositor has no seat");
            return;
        }
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
        if (!roundTrip())
            return;
        const char* x = std::getenv("DISPLAY");
        auto xDisplay = std::make_shared<keys::XDisplay>(x ? x : "");
        if (!x || !*x || !xDisplay->connected())
            qWarning().noquote()
                << "a click cannot stop the typing:"
                << (x && *x ? xDisplay->whyNot() : std::string("there is no XWayland (DISPLAY is not set)")).c_str();
        userStop = std::make_unique<keys::UserStop>(std::move(xDisplay));
    }

    // The modifier keys the virtual keyboard holds, which XWayland sees down.
    std::vector<unsigned> heldKeys() const
    {
        std::vector<unsigned> own;
        for (const auto& [bit, keycode] : modKeys)
            if (mods & bit)
                own.push_back(keycode);
        return own;
    }

    ~Impl()
    {
        if (keyboard) {
            releaseAll();
            zwp_virtual_keyboard_v1_destroy(keyboard);
        }
        if (manager)
            zwp_virtual_keyboard_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        if (registry)
            wl_registry_destroy(registry);
        if (display) {
            wl_display_roundtrip(display);
            wl_display_disconnect(display);
        }
        xkb_context_unref(xkb);
    }

    bool usable() const { return display && keyboard && why.empty(); }

    void fail(std::string reason)
    {
        if (why.empty())
            why = std::move(reason);
    }

    // Waits until the compositor has handled every request so far; false, with why,
    // when the connection broke or the compositor refused one.
    bool roundTrip()
    {
        if (wl_display_roundtrip(display) >= 0)
            return true;
        const int error = wl_display_get_error(display);
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = error == EPROTO ? wl_display_get_protocol_error(display, &interface, &id) : 0;
        if (interface == &zwp_virtual_keyboard_manager_v1_interface &&
            code == ZWP_VIRTUAL_KEYBOARD_MANAGER_V1_ERROR_UNAUTHORIZED)
            fail("the Wayland compositor does not let this program make a virtual keyboard");
        else if (interface)
            fail("the Wayland compositor refused a request of " + std::string(interface->name) + " (error " +
                 std::to_string(code) + ")");
        else
            fail("the Wayland connection broke: " + std::string(std::strerror(error)));
        return false;
    }

    std::uint32_t now() const
    {
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch).count());
    }

    static constexpr std::pair<std::uint32_t, std::uint32_t> modKeys[] = {
        {modShift, shiftKeycode}, {modControl, controlKeycode}, {modAlt, altKeycode}};

    std::chrono::steady_clock::time_point sendStart;
    // Sleeps while `sent` strokes are ahead of the rate programs can read them at.
    void pace(std::size_t sent)
    {
        using namespace std::chrono;
        const double due = (static_cast<double>(sent) - burstStrokes) / strokesPerSecond;
        const auto at = sendStart + duration_cast<steady_clock::duration>(duration<double>(due));
        if (at > steady_clock::now())
            std::this_thread::sleep_until(at);
    }

    void key(std::uint32_t keycode, std::uint32_t state)
    {
        // The wire carries the kernel's key codes, xkb's less 8.
        zwp_virtual_keyboard_v1_key(keyboard, now(), keycode - 8, state);
        keyDown = state == pressed ? keycode : 0;
    }

    // The modifier keys pressed or released to hold exactly `want`, and the state told.
    void holdMods(std::uint32_t want)
    {
        if (want == mods)
            return;
        for (const auto& [bit, keycode] : modKeys)
            if ((want ^ mods) & bit)
                key(keycode, want & bit ? pressed : released);
        mods = want;
        zwp_virtual_keyboard_v1_modifiers(keyboard, mods, 0, 0, 0);
    }

    void releaseAll()
    {
        if (!hasKeymap || !usable())
            return;
        if (keyDown)
            key(keyDown, released);
        holdMods(0);
        wl_display_flush(display);
    }

    bool uploadKeymap(const std::string& text)
    {
        // Made here and compiled here first: a keymap the compositor could not read
        // would end the connection.
        xkb_keymap* check =
            xkb_keymap_new_from_string(xkb, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!check) {
            fail("the keymap made for the text does not compile");
            return false;
        }
        xkb_keymap_unref(check);
        const int fd = memfd_create("zentrova-keymap", MFD_CLOEXEC);
        if (fd < 0) {
            fail("cannot make the keymap's file: " + std::string(std::strerror(errno)));
            return false;
        }
        const std::size_t size = text.size() + 1;  // the terminating NUL is part of it
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, text.c_str() + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fail("cannot write the keymap's file: " + std::string(std::strerror(errno)));
                ::close(fd);
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        // The request takes a copy of the descriptor.
        zwp_virtual_keyboard_v1_keymap(keyboard, keymapFormatXkbV1, fd, static_cast<std::uint32_t>(size));
        ::close(fd);
        hasKeymap = true;
        mods = 0;
        return true;
    }
};

WaylandKeys::WaylandKeys(const char* display) : d_(std::make_unique<Impl>()) { d_->connect(display); }

WaylandKeys::~WaylandKeys() = default;

bool WaylandKeys::connected() const { return d_->usable(); }

const std::string& WaylandKeys::whyNot() const { return d_->why; }

bool WaylandKeys::send(const std::vector<platform::KeyStroke>& strokes, int pauseMs, const Wait& wait, std::string* why)
{
    Impl& d = *d_;
    auto failed = [&](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!d.usable())
        return failed(d.why.empty() ? "no virtual keyboard" : d.why);
    std::string planWhy;
    const auto batches = planKeymaps(strokes, &planWhy);
    if (!batches)
        return failed(planWhy + "; no key was sent");
    d.stopped = false;
    if (d.userStop)
        d.userStop->start();
    d.sendStart = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    for (const VirtualBatch& batch : *batches) {
        d.releaseAll();
        if (!d.uploadKeymap(batch.keymap))
            return failed(d.why);
        for (const VirtualPress& press : batch.presses) {
            d.holdMods(press.mods);
            d.key(press.keycode, pressed);
            d.key(press.keycode, released);
            ++sent;
            if (pauseMs > 0 || sent % strokesPerRoundTrip == 0) {
                if (!d.roundTrip())
                    return failed(d.why);
                d.pace(sent);
            }
            if (wait && (pauseMs > 0 || sent % strokesPerYield == 0))
                wait(pauseMs);
            const char* user = d.stopped                         ? d.stoppedBy
                               : d.userStop && d.userStop->due() ? d.userStop->check(d.heldKeys())
                                                                 : nullptr;
            if (user) {
                d.stopped = true;
                d.releaseAll();
                d.roundTrip();
                return failed("the typing was stopped by " + std::string(user) + " after " + std::to_string(sent) +
                              " of " + std::to_string(strokes.size()) + " keys");
            }
        }
    }
    d.releaseAll();
    return d.roundTrip() || failed(d.why);
}

void WaylandKeys::stopBy(const char* who)
{
    d_->stopped = true;
    d_->stoppedBy = who;
    d_->releaseAll();
}

}  // namespace desktop
