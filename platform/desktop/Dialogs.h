// SPDX-License-Identifier: MIT
// The host's modal dialogs as real widgets. Every dialog goes through here, so a
// scenario can answer the very widget a person would see.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace desktop {

enum class DialogKind { Info, Stop, Question, Text, Number, List, Browser };

// Called with each dialog just after it is shown; a scenario fills in its answer and
// closes it. Unset, the person answers.
using DialogHook = std::function<void(QDialog& dialog, DialogKind kind)>;

struct Edit {
    bool accepted = false;
    bool blank = false;  // a number left empty
};

// The dialogs of one host window, and who answers them.
class Dialogs {
public:
    // The hook may replace or clear itself while it runs.
    void setHook(DialogHook hook) { hook_ = std::move(hook); }

    // When the host is made to end, nobody is left to answer: the dialogs open now are
    // closed and every later one closes at once, before any widget is made (a question
    // answers "No", a value dialog is cancelled), each told on standard error.
    void dismiss();
    bool dismissed() const { return dismissed_; }

    void showBox(QWidget* parent, DialogKind kind, const QString& title, const QString& text);
    // True for "Yes".
    bool askQuestion(QWidget* parent, const QString& title, const QString& text);
    Edit editText(QWidget* parent, const QString& title, QString& value);
    // A whole number in [min, max]; anything else is refused in the dialog itself.
    Edit editNumber(QWidget* parent, const QString& title, qint64& value, qint64 min, qint64 max);
    // Shows `count` lines, asking `item` for line k (from 0) only while it is in view, so
    // that a long list costs its visible lines rather than a widget item a line.
    void showList(QWidget* parent, const QString& title, std::size_t count,
                  const std::function<QString(std::size_t)>& item);
    // A picture file, starting in `folder`; false when cancelled.
    bool browsePicture(QWidget* parent, const QString& folder, QString& chosen);

private:
    int run(QDialog& dialog, DialogKind kind);

    DialogHook hook_;
    bool dismissed_ = false;
};

// The object names the dialogs carry, for whoever answers them.
inline constexpr const char* valueEditName = "zentValue";
inline constexpr const char* listName = "zentList";

}  // namespace desktop
