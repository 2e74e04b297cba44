// SPDX-License-Identifier: MIT
// One object of a form as a widget: it draws the object as the runtime holds it and
// turns the mouse into the form's gestures.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "host/Types.h"

namespace platform {
class FormRuntime;
}

namespace desktop {

class FormView;

class ObjectWidget : public QWidget {
public:
    ObjectWidget(FormView& view, int index, QWidget* parent, const QString& pictureDir);

    int index() const { return index_; }
    FormView& view() const { return view_; }
    // Held down by the left mouse button.
    bool pressed() const { return pressed_; }
    // Reads the object's state again (visibility, picture) and repaints.
    void refresh();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    platform::FormRuntime& form() const;
    void paintBitmap(QPainter& p);
    void paintButton(QPainter& p);
    void paintText(QPainter& p);
    void paintOption(QPainter& p);
    QImage picture() const;
    const QImage& prepared(const QPainter& p, const QRect& target, host::RasterOperation rop);

    FormView& view_;
    int index_;
    QString pictureDir_;
    QImage laidOut_;  // the layout's picture file, or the picture that stands for a Wingdings glyph
    struct Shown {
        qint64 key = 0;  // the laid-out picture's, or 0 for the runtime's
        std::shared_ptr<const host::PictureData> pixels;
        QSize device;
        host::RasterOperation rop = host::RasterOperation::SourceCopy;
        QImage image;
    } shown_;  // the picture as it is drawn in its place
    bool pressed_ = false;
    bool afterDouble_ = false;  // the release that ends a double-click is not a click of its own
};

}  // namespace desktop
