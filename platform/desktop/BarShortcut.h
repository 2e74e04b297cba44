// SPDX-License-Identifier: MIT
// The keyboard's way to the bar: a key grabbed on the X root window (Super+Z, or the one
// ZENTHOST_SHORTCUT names, such as "Ctrl+Alt+B"; "none" for no key), so that it reaches
// the host from whichever program has the focus. Wayland has no such grab: there the
// user binds `zenthost --focus-bar` to a key in the compositor.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QString>
#include <functional>

namespace desktop {

class BarShortcut : public QAbstractNativeEventFilter {
public:
    explicit BarShortcut(std::function<void()> pressed);
    ~BarShortcut() override;
    BarShortcut(const BarShortcut&) = delete;
    BarShortcut& operator=(const BarShortcut&) = delete;

    bool active() const { return keycode_ != 0; }
    // The key as the user gave it, and why it is not grabbed when it is not.
    const QString& keys() const { return keys_; }
    const QString& whyNot() const { return why_; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    std::function<void()> pressed_;
    QString keys_, why_;
    unsigned keycode_ = 0;
    unsigned modifiers_ = 0;
};

}  // namespace desktop
