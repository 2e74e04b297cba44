#include "platform/desktop/ObjectWidget.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/common/Gestures.h"
#include "platform/desktop/FormView.h"

namespace desktop {

using host::ObjectClass;

namespace {

QColor qcolor(const host::Color& c) { return c.transparent ? QColor(Qt::transparent) : QColor(c.r, c.g, c.b); }

platform::Modifiers modifiers(Qt::KeyboardModifiers m)
{
    return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier)};
}

void raisedEdge(QPainter& p, const QRect& r, bool sunken)
{
    p.setPen(sunken ? QColor(128, 128, 128) : Qt::white);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(sunken ? Qt::white : QColor(128, 128, 128));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// Stand-ins for laid-out pictures whose files are not drawn yet: a raised square with
// a short sign, so that every object can be told apart.
struct Placeholder {
    const char* file;
    const char* sign;
    QColor ground, ink;
};

const Placeholder placeholders[] = {
    {"palette.bmp", "Pal", QColor(192, 192, 192), QColor(200, 160, 0)},
    {"computer.bmp", "PC", QColor(0, 255, 0), Qt::black},
    {"shoeprints.bmp", "Go", QColor(0, 128, 0), QColor(192, 192, 192)},
    {"lightning.bmp", "S", QColor(0, 0, 255), QColor(255, 255, 0)},
    {"blank.bmp", "", QColor(192, 192, 192), Qt::black},
    {"minimize.bmp", "\u25BC", QColor(192, 192, 192), Qt::black},
    {"info.bmp", "i", QColor(192, 192, 192), QColor(0, 0, 255)},
    {"tools.bmp", "T", QColor(0, 255, 255), Qt::black},
    {"recorder.bmp", "R", QColor(192, 192, 192), QColor(128, 0, 0)},
    {"frog.bmp", "M", QColor(192, 192, 192), QColor(0, 128, 0)},
    {"close.bmp", "\u2014", QColor(192, 192, 192), Qt::black},
    {"redx.bmp", "X", Qt::transparent, QColor(255, 0, 0)},
    {"tick.bmp", "\u2713", Qt::transparent, QColor(0, 160, 0)},
};

QImage drawPlaceholder(const host::PictureSpec& spec)
{
    QImage img(spec.width, spec.height, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QString sign;
    QColor ground(192, 192, 192), ink(Qt::black);
    QString file = QString::fromStdString(spec.file);
    if (file.startsWith("number"))
        sign = file.mid(6).section('.', 0, 0);
    for (const Placeholder& ph : placeholders)
        if (file == ph.file) {
            sign = QString::fromUtf8(ph.sign);
            ground = ph.ground;
            ink = ph.ink;
        }
    QPainter p(&img);
    QRect r(0, 0, spec.width, spec.height);
    if (ground.alpha()) {
        p.fillRect(r, ground);
        raisedEdge(p, r.adjusted(0, 0, -1, -1), false);
    }
    QFont f("Liberation Sans");
    f.setPixelSize(spec.height * 11 / 24);
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(r, Qt::AlignCenter, sign);
    return img;
}

}  // namespace

ObjectWidget::ObjectWidget(FormView& view, int index, QWidget* parent, const QString& pictureDir)
    : QWidget(parent), view_(view), index_(index), pictureDir_(pictureDir)
{
    const auto& obj = form().object(index);
    const auto& spec = obj.spec();
    setObjectName(QString::fromStdString(obj.fullName()));
    if (spec.cls == ObjectClass::Line) {
        int thick = std::max(1, px(spec.lineThickness));
        setGeometry(px(spec.pos.x), px(spec.pos.y) - (thick > 1 ? thick / 2 : 0), px(spec.pos.w), thick);
    } else {
        setGeometry(px(spec.pos.x), px(spec.pos.y), px(spec.pos.w), px(spec.pos.h));
    }
    if (spec.picture) {
        laidOut_.load(pictureDir_ + "/" + QString::fromStdString(spec.picture->file));
        if (laidOut_.isNull())
            laidOut_ = drawPlaceholder(*spec.picture);
    }
    // What lies on a button or an option is part of it for the mouse.
    int parentIndex = obj.parent();
    bool onControl = parentIndex > 0 && (form().object(parentIndex).cls() == ObjectClass::Button ||
                                         form().object(parentIndex).cls() == ObjectClass::RadioOption);
    if (onControl || spec.cls == ObjectClass::Line)
        setAttribute(Qt::WA_TransparentForMouseEvents);
    setVisible(obj.visible);
}

platform::FormRuntime& ObjectWidget::form() const { return view_.runtime(); }

void ObjectWidget::refresh()
{
    setVisible(form().object(index_).visible);
    update();
}

QImage ObjectWidget::picture() const
{
    const auto& obj = form().object(index_);
    const host::Graphic& g = obj.picture;
    if (g.source == "layout" || g.isEmpty())
        return laidOut_;
    if (!g.pixels)
        return {};
    QImage img(reinterpret_cast<const uchar*>(g.pixels->argb.data()), g.pixels->width, g.pixels->height,
               g.pixels->width * 4, QImage::Format_ARGB32);
    return img.copy();
}

void ObjectWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const auto& obj = form().object(index_);
    const auto& spec = obj.spec();
    switch (spec.cls) {
    case ObjectClass::Page:
    case ObjectClass::Field:
    case ObjectClass::Box:
        if (!obj.color.transparent)
            p.fillRect(rect(), qcolor(obj.color));
        if (spec.frameThickness > 0) {
            int t = std::max(1, px(spec.frameThickness));
            p.setPen(QPen(qcolor(obj.frameColor), t));
            p.setBrush(Qt::NoBrush);
            p.drawRect(rect().adjusted(t / 2, t / 2, -(t + 1) / 2, -(t + 1) / 2));
        }
        break;
    case ObjectClass::Line: p.fillRect(rect(), qcolor(spec.lineColor)); break;
    case ObjectClass::Button: paintButton(p); break;
    case ObjectClass::Bitmap: paintBitmap(p); break;
    case ObjectClass::Text: paintText(p); break;
    case ObjectClass::RadioOption: paintOption(p); break;
    case ObjectClass::Form: break;
    }
}

void ObjectWidget::paintButton(QPainter& p)
{
    p.fillRect(rect(), QColor(192, 192, 192));
    QRect r = rect().adjusted(0, 0, -1, -1);
    raisedEdge(p, r, pressed_);
    if (view_.runtime().focus() == index_) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(r.adjusted(2, 2, -2, -2));
    }
}

void ObjectWidget::paintBitmap(QPainter& p)
{
    const auto& obj = form().object(index_);
    const auto& spec = obj.spec();
    QImage img = picture();
    if (!img.isNull()) {
        QRect target;
        if (obj.picture.source == "layout" && spec.picture && spec.picture->drawnAs)
            target = QRect(0, 0, px(spec.picture->drawnAs->w), px(spec.picture->drawnAs->h));
        else if (obj.picture.source == "layout")
            target = QRect(QPoint(0, 0), img.size());  // one picture pixel to 15 twips
        else {
            // Fitted: shrunk to the bitmap when larger, never enlarged, centred.
            QSize size = img.size();
            if (size.width() > width() || size.height() > height())
                size.scale(this->size(), Qt::KeepAspectRatio);
            target = QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        }
        if (obj.rop == host::RasterOperation::NotSourceCopy) {
            img = img.convertToFormat(QImage::Format_ARGB32);
            img.invertPixels(QImage::InvertRgb);
            p.drawImage(target, img);
        } else if (obj.rop == host::RasterOperation::SourceInvert) {
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.drawImage(target, img);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            p.drawImage(target, img);
        }
    }
    if (spec.frameThickness > 0) {
        int t = std::max(1, px(spec.frameThickness));
        p.setPen(QPen(qcolor(obj.frameColor), t));
        p.drawRect(rect().adjusted(t / 2, t / 2, -(t + 1) / 2, -(t + 1) / 2));
    }
}

void ObjectWidget::paintText(QPainter& p)
{
    const auto& obj = form().object(index_);
    const auto& spec = obj.spec();
    if (!obj.color.transparent)
        p.fillRect(rect(), qcolor(obj.color));
    if (spec.frameThickness > 0) {
        p.setPen(QColor(128, 128, 128));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    QFont f;
    if (spec.font) {
        // Metric-compatible stand-ins for the fonts the bar was drawn with.
        QString face = QString::fromStdString(spec.font->face);
        f.setFamily(face == "Arial" ? "Liberation Sans" : face == "MS Sans Serif" ? "DejaVu Sans" : face);
        f.setPointSize(spec.font->points);
        f.setBold(spec.font->bold);
    }
    p.setFont(f);
    p.setPen(qcolor(obj.textColor));
    int align = Qt::AlignVCenter | (spec.align == host::Align::Center  ? Qt::AlignHCenter
                                    : spec.align == host::Align::Right ? Qt::AlignRight
                                                                       : Qt::AlignLeft);
    p.drawText(rect().adjusted(1, 0, -1, 0), align, QString::fromStdString(obj.text));
}

void ObjectWidget::paintOption(QPainter& p)
{
    const auto& obj = form().object(index_);
    int d = std::min(px(180), height() - 2);
    QRect circle(2, (height() - d) / 2, d, d);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::white);
    p.drawEllipse(circle);
    if (obj.checked) {
        p.setBrush(Qt::black);
        p.drawEllipse(circle.adjusted(d / 3, d / 3, -d / 3, -d / 3));
    }
    if (view_.runtime().focus() == index_) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void ObjectWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        update();
    } else if (e->button() == Qt::RightButton) {
        auto mods = modifiers(e->modifiers());
        view_.gesture([&] { platform::rightPress(form(), index_, mods); });
    }
}

void ObjectWidget::mouseReleaseEvent(QMouseEvent* e)
{
    bool inside = rect().contains(e->position().toPoint());
    auto mods = modifiers(e->modifiers());
    if (afterDouble_) {
        afterDouble_ = false;
        pressed_ = false;
        update();
        return;
    }
    if (e->button() == Qt::LeftButton) {
        pressed_ = false;
        update();
        if (inside)
            view_.gesture([&] { platform::leftClick(form(), index_, mods); });
    } else if (e->button() == Qt::RightButton) {
        view_.gesture([&] { platform::rightRelease(form(), index_, mods, inside); });
    }
}

void ObjectWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    auto mods = modifiers(e->modifiers());
    if (e->button() == Qt::RightButton) {
        afterDouble_ = true;
        view_.gesture([&] { platform::rightDouble(form(), index_, mods); });
    } else {
        mousePressEvent(e);
    }
}

void ObjectWidget::enterEvent(QEnterEvent*)
{
    view_.gesture([&] { platform::mouseEnter(form(), index_); });
}

void ObjectWidget::leaveEvent(QEvent*)
{
    view_.gesture([&] { platform::mouseExit(form(), index_); });
}

}  // namespace desktop
