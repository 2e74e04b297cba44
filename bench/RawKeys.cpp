// SPDX-License-Identifier: MIT
// raw_keys FILE: types the UTF-8 text of FILE through X Test with nothing in between,
// the ceiling of a sender on this X server: the characters the map lacks lent spare key
// codes up front, two to a key code (the second with Shift), then one press and release
// per character and a single XSync. A text with more such characters than the key codes
// hold is typed in stretches, the key codes lent anew before each with no wait (a program
// reading late may read a key with the next stretch's symbol). Gives the key codes back
// a second later.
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
    // Where each symbol of the layout is: key code and whether Shift is held, looked up once.
    std::vector<std::pair<KeySym, std::pair<int, bool>>> where;
    for (int kc = lo; kc <= hi; ++kc)
        for (int level = 1; level >= 0; --level)
            if (at(kc, level) != NoSymbol)
                where.push_back({at(kc, level), {kc, level == 1}});
    std::sort(where.begin(), where.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.second < b.second.second;
    });
    XFree(map);
    auto find = [&](KeySym ks) {
        auto it = std::lower_bound(where.begin(), where.end(), ks, [](const auto& e, KeySym k) { return e.first < k; });
        return it != where.end() && it->first == ks ? &it->second : nullptr;
    };
    std::vector<KeySym> syms;
    syms.reserve(text.size());
    for (char32_t c : text)
        syms.push_back(keysymOf(c));
    if (free.empty()) {
        std::cerr << "raw_keys: no spare key code\n";
        return 1;
    }
    const unsigned shift = XKeysymToKeycode(dpy, XK_Shift_L);
    // Stretch by stretch, each as long as its lacking symbols fit the spare key codes, lent
    // at once and with no wait: a text with more takes the key codes again for the next.
    std::vector<KeySym> lent;
    std::size_t codesUsed = 0;  // every key code lent at some time, all given back
    for (std::size_t i = 0; i < syms.size();) {
        std::vector<KeySym> lacking;
        std::size_t end = i;
        for (; end < syms.size(); ++end) {
            const KeySym ks = syms[end];
            if (find(ks) || std::find(lacking.begin(), lacking.end(), ks) != lacking.end())
                continue;
            if (lacking.size() == 2 * free.size())
                break;
            lacking.push_back(ks);
        }
        if (lacking != lent) {
            for (std::size_t k = 0; k < lacking.size(); k += 2) {
                KeySym pair[2] = {lacking[k], k + 1 < lacking.size() ? lacking[k + 1] : NoSymbol};
                XChangeKeyboardMapping(dpy, free[k / 2], 2, pair, 1);
            }
            lent = lacking;
            codesUsed = std::max(codesUsed, (lent.size() + 1) / 2);
            XSync(dpy, False);
        }
        for (; i < end; ++i) {
            int kc = 0;
            bool shifted = false;
            if (const auto* w = find(syms[i])) {
                kc = w->first;
                shifted = w->second;
            } else if (const auto it = std::find(lent.begin(), lent.end(), syms[i]); it != lent.end()) {
                kc = free[static_cast<std::size_t>(it - lent.begin()) / 2];
                shifted = (it - lent.begin()) % 2 == 1;
            } else {
                continue;
            }
            if (shifted)
                XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
            XTestFakeKeyEvent(dpy, static_cast<unsigned>(kc), True, CurrentTime);
            XTestFakeKeyEvent(dpy, static_cast<unsigned>(kc), False, CurrentTime);
            if (shifted)
                XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
        }
    }
    XSync(dpy, False);
    sleep(1);
    for (std::size_t k = 0; k < codesUsed; ++k) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(dpy, free[k], 1, &none, 1);
    }
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
}
