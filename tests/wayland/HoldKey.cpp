// SPDX-License-Identifier: MIT
// zent_wlhold: a virtual keyboard that presses A and never lets go, printing "holding"
// once the compositor has the press; it lasts until killed or the session ends. It
// leaves what a host killed between a press and its release would: a key held down.
// zent_wlhold --bare: types "a" (press and release) on a keymap of three letters and no
// modifier at all, as small typing tools upload, prints "typed" and ends; the compositor
// then hands that keymap to XWayland.
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

wl_seat* seat = nullptr;
zwp_virtual_keyboard_manager_v1* manager = nullptr;

void global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    if (!seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (!manager && std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener listener{global, globalRemove};

}  // namespace

// A keymap of a, b and c on key codes of their own, and nothing else.
const char* bareKeymap = R"(xkb_keymap {
xkb_keycodes "bare" { minimum = 8; maximum = 11; <K1> = 9; <K2> = 10; <K3> = 11; };
xkb_types "bare" { include "complete" };
xkb_compatibility "bare" { include "complete" };
xkb_symbols "bare" { key <K1> { [ a ] }; key <K2> { [ b ] }; key <K3> { [ c ] }; };
};
)";

int main(int argc, char** argv)
{
    const bool bare = argc > 1 && std::strcmp(argv[1], "--bare") == 0;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "zent_wlhold: no Wayland compositor\n");
        return 2;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &listener, nullptr);
    wl_display_roundtrip(display);
    if (!seat || !manager) {
        std::fprintf(stderr, "zent_wlhold: the compositor offers no virtual keyboard\n");
        return 2;
    }
    auto* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    xkb_context* xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names us{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = bare ? nullptr : xkb_keymap_new_from_names(xkb, &us, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = bare     ? strdup(bareKeymap)
                 : keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1)
                          : nullptr;
    const int fd = memfd_create("zent-hold-keymap", MFD_CLOEXEC);
    if (!text || fd < 0) {
        std::fprintf(stderr, "zent_wlhold: no keymap\n");
        return 2;
    }
    const std::size_t size = std::strlen(text) + 1;
    if (::write(fd, text, size) != static_cast<ssize_t>(size)) {
        std::fprintf(stderr, "zent_wlhold: cannot write the keymap\n");
        return 2;
    }
    zwp_virtual_keyboard_v1_keymap(keyboard, 1, fd, static_cast<std::uint32_t>(size));
    // The kernel's key codes: the keymap's are 8 more.
    constexpr std::uint32_t keyA = 30, bareA = 1, pressed = 1, released = 0;
    zwp_virtual_keyboard_v1_key(keyboard, 1, bare ? bareA : keyA, pressed);
    if (bare)
        zwp_virtual_keyboard_v1_key(keyboard, 2, bareA, released);
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "zent_wlhold: the compositor refused the keys\n");
        return 1;
    }
    if (bare) {
        std::puts("typed");
        return 0;
    }
    std::puts("holding");
    std::fflush(stdout);
    // Until killed, or the session ends.
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}
