// SPDX-License-Identifier: MIT
// The bar form: its own handle, its size and the three bar positions, shared by
// both pages.
#pragma once

#include <optional>

#include "host/Document.h"
#include "host/Objects.h"

namespace bar {

class BarForm {
public:
    explicit BarForm(host::HostServices& host) : host_(host) {}
    void bind(host::HandlerTable& handlers);

    // Handlers: the guards and the object list.
    void menuAction(host::Event& event);
    void keyPhysical(host::Event& event);
    void mouseRightDouble(host::Event& event);

    // Start-up placement, once the form has opened: below the SpeedBar, bar page in front.
    void placeBar();

    std::optional<host::PropValue> variable(const host::String& name) const;

    // Constants, in twips.
    static constexpr host::LongInt bx = 0;
    static constexpr host::LongInt bw = 15360;
    static constexpr host::LongInt bh = 450;
    static constexpr host::LongInt npos = 990;
    static constexpr host::LongInt cpos = 550;
    static constexpr host::LongInt spos = 6424;

    host::Form f;
    // Whole twips as the formula gives them on any screen: a 16-bit top would stop at
    // 32767, which a screen over 2448 pixels high passes.
    host::LongInt ny = 0, cy = 0, sy = 0;
    host::LongInt by = 0;

private:
    host::HostServices& host_;
};

}  // namespace bar
