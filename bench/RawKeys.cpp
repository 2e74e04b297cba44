// SPDX-License-Identifier: MIT
// raw_keys FILE: types the UTF-8 text of FILE through X Test with nothing in between,
// the ceiling of a sender on this X server: the characters the map lacks lent spare key
// codes up front, two to a key code (the second with Shift), then one press and release
// per character and a single XSync. Gives the key codes back a second later.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<char32_t> decode(const std::string& s)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

KeySym keysymOf(char32_t c)
{
    if (c == '\n')
        return XK_Return;
    return c < 0x100 ? c : (c == 0x20AC ? XK_EuroSign : 0x1000000 | c);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: raw_keys FILE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char32_t> text = decode({std::istreambuf_iterator<char>(in), {}});
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::cerr << "raw_keys: no X display\n";
        return 2;
    }
    int lo = 0, hi = 0, per = 0;
    XDisplayKeycodes(dpy, &lo, &hi);
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(lo), hi - lo + 1, &per);
    auto at = [&](int kc, int level) {
        return map[static_cast<std::size_t>(kc - lo) * static_cast<std::size_t>(per) + static_cast<std::size_t>(level)];
    };
    std::vector<int> free;
    for (int kc = lo + 1; kc <= hi; ++kc) {
        bool empty = true;
        for (int level = 0; level < per; ++level)
            empty = empty && at(kc, level) == NoSymbol;
        if (empty)
            free.push_back(kc);
    }
    std::vector<KeySym> syms, lacking;
    for (char32_t c : text) {
        syms.push_back(keysymOf(c));
        if (!XKeysymToKeycode(dpy, syms.back()) &&
            std::find(lacking.begin(), lacking.end(), syms.back()) == lacking.end())
            lacking.push_back(syms.back());
    }
    if ((lacking.size() + 1) / 2 > free.size()) {
        std::cerr << "raw_keys: " << lacking.size() << " symbols do not fit the spare key codes\n";
        return 1;
    }
    for (std::size_t i = 0; i < lacking.size(); i += 2) {
        KeySym pair[2] = {lacking[i], i + 1 < lacking.size() ? lacking[i + 1] : NoSymbol};
        XChangeKeyboardMapping(dpy, free[i / 2], 2, pair, 1);
    }
    XSync(dpy, False);
    XFree(map);
    map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(lo), hi - lo + 1, &per);
    // Where each symbol is: key code and whether Shift is held, looked up once.
    std::vector<std::pair<KeySym, std::pair<int, bool>>> where;
    for (int kc = lo; kc <= hi; ++kc)
        for (int level = 1; level >= 0; --level)
            where.push_back({at(kc, level), {kc, level == 1}});
    std::sort(where.begin(), where.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.second < b.second.second;
    });
    const unsigned shift = XKeysymToKeycode(dpy, XK_Shift_L);
    for (KeySym ks : syms) {
        auto it = std::lower_bound(where.begin(), where.end(), ks, [](const auto& e, KeySym k) { return e.first < k; });
        if (it == where.end() || it->first != ks)
            continue;
        const auto [kc, shifted] = it->second;
        if (shifted)
            XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
        XTestFakeKeyEvent(dpy, static_cast<unsigned>(kc), True, CurrentTime);
        XTestFakeKeyEvent(dpy, static_cast<unsigned>(kc), False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
    }
    XSync(dpy, False);
    XFree(map);
    sleep(1);
    for (std::size_t i = 0; i < lacking.size(); i += 2) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(dpy, free[i / 2], 1, &none, 1);
    }
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
}
