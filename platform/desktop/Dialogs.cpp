// SPDX-License-Identifier: MIT
#include "platform/desktop/Dialogs.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <iostream>
#include <limits>

#include "platform/desktop/WindowFocus.h"

namespace desktop {

namespace {

constexpr const char* browserTitle = "Select a picture";

// What a dialog that nobody will see said, in one line.
void tellUnseen(const QString& title, const QString& text = {})
{
    QString line = "zenthost: closed unanswered: " + title;
    if (!text.isEmpty())
        line += ": " + QString(text).replace('\n', ' ');
    std::cerr << line.toStdString() << std::endl;
}

// A dialog with one line to edit, as the host's value dialog.
class ValueDialog : public QDialog {
public:
    ValueDialog(QWidget* parent, const QString& title, const QString& value) : QDialog(parent)
    {
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        // Answers of any length come back whole: the line's own limit would cut them
        // (and a longer preset) at 32,767 characters without a word.
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->setText(value);
        // Typing replaces the preset, as in Qt's own input dialog.
        edit->selectAll();
        edit->setObjectName(valueEditName);
        // The title asks for the value: a screen reader says it with the field.
        edit->setAccessibleName(title);
        edit->setMinimumWidth(320);
        error = new QLabel(this);
        error->setStyleSheet("color: #b00000");
        error->hide();
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(edit);
        layout->addWidget(error);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &ValueDialog::tryAccept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    std::function<QString(const QString&)> check;  // a message when the text won't do
    QLineEdit* edit;
    QLabel* error;

private:
    void tryAccept()
    {
        QString why = check ? check(edit->text()) : QString();
        if (why.isEmpty()) {
            accept();
            return;
        }
        error->setText(why);
        error->show();
    }
};

}  // namespace

// A dialog takes the focus while it is up and gives it back to the window the user was
// in, which the bar's windows never are after a click.
int Dialogs::run(QDialog& dialog, DialogKind kind)
{
    FocusReturn back;
    back.remember();
    if (hook_)
        QTimer::singleShot(0, &dialog, [this, &dialog, kind] {
            // A copy: the hook may replace itself while it runs.
            DialogHook h = hook_;
            if (h)
                h(dialog, kind);
        });
    const int result = dialog.exec();
    back.giveBack();
    return result;
}

void Dialogs::dismiss()
{
    dismissed_ = true;
    // Each returns from its own exec() once the handler that showed it gets the loop back.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (!d || !d->isVisible())
            continue;
        auto* box = qobject_cast<QMessageBox*>(d);
        tellUnseen(d->windowTitle(), box ? box->text() : QString());
        d->reject();
    }
}

void Dialogs::showBox(QWidget* parent, DialogKind kind, const QString& title, const QString& text)
{
    if (dismissed_)
        return tellUnseen(title, text);
    QMessageBox box(kind == DialogKind::Stop ? QMessageBox::Critical : QMessageBox::Information, title, text,
                    QMessageBox::Ok, parent);
    run(box, kind);
}

bool Dialogs::askQuestion(QWidget* parent, const QString& title, const QString& text)
{
    if (dismissed_) {
        tellUnseen(title, text);
        return false;
    }
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    run(box, DialogKind::Question);
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

Edit Dialogs::editText(QWidget* parent, const QString& title, QString& value)
{
    if (dismissed_) {
        tellUnseen(title);
        return {};
    }
    ValueDialog d(parent, title, value);
    Edit e;
    e.accepted = run(d, DialogKind::Text) == QDialog::Accepted;
    if (e.accepted)
        value = d.edit->text();
    return e;
}

Edit Dialogs::editNumber(QWidget* parent, const QString& title, qint64& value, qint64 min, qint64 max)
{
    if (dismissed_) {
        tellUnseen(title);
        return {};
    }
    ValueDialog d(parent, title, QString::number(value));
    d.edit->setValidator(new QRegularExpressionValidator(QRegularExpression("\\s*-?\\d*\\s*"), d.edit));
    d.check = [min, max](const QString& text) {
        QString t = text.trimmed();
        if (t.isEmpty())
            return QString();
        bool ok = false;
        qint64 n = t.toLongLong(&ok);
        if (!ok || n < min || n > max)
            return QString("Please enter a whole number from %1 to %2.").arg(min).arg(max);
        return QString();
    };
    Edit e;
    e.accepted = run(d, DialogKind::Number) == QDialog::Accepted;
    if (e.accepted) {
        QString t = d.edit->text().trimmed();
        e.blank = t.isEmpty();
        if (!e.blank)
            value = t.toLongLong();
    }
    return e;
}

namespace {

class ListModel : public QAbstractListModel {
public:
    ListModel(std::size_t count, const std::function<QString(std::size_t)>& item, QObject* parent)
        : QAbstractListModel(parent),
          count_(static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()))),
          item_(item)
    {
    }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count_; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count_)
            return {};
        return item_(static_cast<std::size_t>(index.row()));
    }

private:
    int count_;
    const std::function<QString(std::size_t)>& item_;
};

}  // namespace

void Dialogs::showList(QWidget* parent, const QString& title, std::size_t count,
                       const std::function<QString(std::size_t)>& item)
{
    if (dismissed_)
        return tellUnseen(title);
    QDialog d(parent);
    d.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&d);
    auto* list = new QListView(&d);
    list->setObjectName(listName);
    // Every line is one line of text: the view sizes them all from the first.
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setModel(new ListModel(count, item, list));
    list->setMinimumSize(360, 240);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &d);
    layout->addWidget(list);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    run(d, DialogKind::List);
}

bool Dialogs::browsePicture(QWidget* parent, const QString& folder, QString& chosen)
{
    if (dismissed_) {
        tellUnseen(browserTitle);
        return false;
    }
    QFileDialog d(parent, browserTitle, folder,
                  "Pictures (*.bmp *.BMP *.png *.PNG *.xpm *.XPM *.jpg *.JPG *.jpeg *.gif *.GIF *.ico *.ICO)");
    d.setFileMode(QFileDialog::ExistingFile);
    // The desktop's own browser (its platform theme's or the portal's) for a person; a
    // scenario answers through the widgets, which only Qt's own dialog has.
    if (hook_)
        d.setOption(QFileDialog::DontUseNativeDialog);
    if (run(d, DialogKind::Browser) != QDialog::Accepted || d.selectedFiles().isEmpty())
        return false;
    chosen = d.selectedFiles().first();
    return true;
}

}  // namespace desktop
