// SPDX-License-Identifier: MIT
#include "platform/desktop/ObjectWidget.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <map>
#include <set>

#include "platform/common/Gestures.h"
#include "platform/common/PictureReader.h"
#include "platform/desktop/FormView.h"

namespace desktop {

using host::ObjectClass;
using host::RasterOperation;

namespace {

const QColor lightGray(192, 192, 192);
const QColor darkGray(128, 128, 128);

// Wingdings has no free stand-in: the one character the bar sets in it, its floppy disk,
// is drawn from a picture of our own.
const char* const diskGlyph = "<";
const char* const diskPicture = "floppy.bmp";

QColor qcolor(const host::Color& c) { return c.transparent ? QColor(Qt::transparent) : QColor(c.r, c.g, c.b); }

platform::Modifiers modifiers(Qt::KeyboardModifiers m)
{
    return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier)};
}

bool isWingdings(const host::ObjectSpec& spec) { return spec.font && spec.font->face == "Wingdings"; }

// The faces the bar was laid out in, by free ones of the same build; sized in pixels at 96
// to the inch, the layout's own 15 twips a pixel, whatever the screen reports.
QFont barFont(const host::Font& font)
{
    QString face = QString::fromStdString(font.face);
    if (face == "Arial")
        face = "Liberation Sans";  // the same metrics
    else if (face == "MS Sans Serif" || face == "Wingdings")
        face = "DejaVu Sans";
    QFont f(face);
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize((font.points * 96 + 36) / 72);
    f.setBold(font.bold);
    return f;
}

// Filled, not stroked, so that a scaled screen doubles every pixel of it.
void raisedEdge(QPainter& p, const QRect& r, bool sunken)
{
    const QColor light = sunken ? darkGray : QColor(Qt::white);
    const QColor shadow = sunken ? QColor(Qt::white) : darkGray;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), light);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), light);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), shadow);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), shadow);
}

// A solid frame inside r, t pixels thick.
void frame(QPainter& p, const QRect& r, int t, const QColor& c)
{
    p.fillRect(QRect(r.left(), r.top(), r.width(), t), c);
    p.fillRect(QRect(r.left(), r.bottom() - t + 1, r.width(), t), c);
    p.fillRect(QRect(r.left(), r.top(), t, r.height()), c);
    p.fillRect(QRect(r.right() - t + 1, r.top(), t, r.height()), c);
}

// Stands in for a laid-out picture whose file cannot be read: a raised square with the
// button's number or the file's first letter, so that every object can still be told apart.
QImage drawPlaceholder(const host::PictureSpec& spec)
{
    QImage img(spec.width, spec.height, QImage::Format_RGB32);
    QPainter p(&img);
    QRect r(0, 0, spec.width, spec.height);
    p.fillRect(r, lightGray);
    raisedEdge(p, r, false);
    QString file = QString::fromStdString(spec.file);
    QString sign = file.startsWith("number") ? file.mid(6).section('.', 0, 0) : file.left(1).toUpper();
    QFont f("Liberation Sans");
    f.setPixelSize(std::max(8, spec.height * 11 / 24));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::magenta);
    p.drawText(r, Qt::AlignCenter, sign);
    return img;
}

// A picture's pixels seen as an image, not copied; an opaque one as RGB32, which is how
// the raster operations expect a picture without alpha.
QImage imageOf(const host::PictureData& pic)
{
    const bool opaque =
        std::all_of(pic.argb.begin(), pic.argb.end(), [](std::uint32_t px) { return px >> 24 == 0xFF; });
    return QImage(reinterpret_cast<const uchar*>(pic.argb.data()), pic.width, pic.height, qsizetype{pic.width} * 4,
                  opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
}

QImage loadPicture(const QString& path)
{
    host::Graphic g;
    std::string why;
    if (!platform::readPicture(path.toStdString(), g, &why)) {
        static std::set<QString> told;
        if (told.insert(path).second)
            qWarning("zenthost: cannot read the picture %s (%s); a placeholder stands in for it", qPrintable(path),
                     why.c_str());
        return {};
    }
    return imageOf(*g.pixels).copy();
}

// The layout names some files many times (blank.bmp under every number): each file is
// read once, and its objects share the one image.
QImage laidOutPicture(const QString& path)
{
    static std::map<QString, QImage> read;
    auto [it, fresh] = read.try_emplace(path);
    if (fresh)
        it->second = loadPicture(path);
    return it->second;
}

// Draws a picture made ready for target (see ObjectWidget::prepared) with its raster
// operation. On a scaled screen a picture is enlarged by whole pixels, never smoothed.
void drawPicture(QPainter& p, const QRect& target, const QImage& img, RasterOperation rop)
{
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (rop == RasterOperation::SourceInvert) {
        // What lies beneath is already drawn: the parent paints before its children.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.drawImage(target, img);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        p.drawImage(target, img);
    }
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
    if (spec.font)
        setFont(barFont(*spec.font));
    if (spec.picture) {
        laidOut_ = laidOutPicture(pictureDir_ + "/" + QString::fromStdString(spec.picture->file));
        if (laidOut_.isNull())
            laidOut_ = drawPlaceholder(*spec.picture);
    } else if (spec.cls == ObjectClass::Text && isWingdings(spec)) {
        laidOut_ = laidOutPicture(pictureDir_ + "/" + diskPicture);
    }
    if (platform::passesMouseUp(form(), index))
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
    const host::Graphic& g = form().object(index_).picture;
    if (g.source == "layout" || g.isEmpty())
        return laidOut_;
    return g.pixels ? imageOf(*g.pixels) : QImage();
}

// Only a picture drawn smaller than it is gets smoothed, since dropping rows and columns
// would break its lines; done once, and again only when the picture, its place or its
// raster operation changes, not on every repaint.
const QImage& ObjectWidget::prepared(const QPainter& p, const QRect& target, RasterOperation rop)
{
    const host::Graphic& g = form().object(index_).picture;
    const bool laidOut = g.source == "layout" || g.isEmpty();
    const QSize device = (QSizeF(target.size()) * p.device()->devicePixelRatioF()).toSize();
    const qint64 key = laidOut ? laidOut_.cacheKey() : 0;
    if (shown_.image.isNull() || shown_.key != key || shown_.pixels != (laidOut ? nullptr : g.pixels) ||
        shown_.device != device || shown_.rop != rop) {
        QImage img = picture();
        if (img.width() > device.width() || img.height() > device.height())
            img = img.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (rop == RasterOperation::NotSourceCopy) {
            img = img.convertToFormat(QImage::Format_ARGB32);
            img.invertPixels(QImage::InvertRgb);
        }
        // Holding the pixels keeps an image that only points at them valid.
        shown_ = {key, laidOut ? nullptr : g.pixels, device, rop, std::move(img)};
    }
    return shown_.image;
}

// The document's help for the object, asked when the mouse rests, since it may change.
bool ObjectWidget::event(QEvent* e)
{
    if (e->type() != QEvent::ToolTip)
        return QWidget::event(e);
    const auto named = view_.document().accessible(form().object(index_).fullName());
    if (named && !named->help.empty())
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), QString::fromStdString(named->help), this);
    else
        QToolTip::hideText();
    return true;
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
        if (spec.frameThickness > 0)
            frame(p, rect(), std::max(1, px(spec.frameThickness)), qcolor(obj.frameColor));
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
    p.fillRect(rect(), lightGray);
    raisedEdge(p, rect(), pressed_);
    if (view_.runtime().focus() == index_) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(rect().adjusted(2, 2, -3, -3));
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
        drawPicture(p, target, prepared(p, target, obj.rop), obj.rop);
    }
    if (spec.frameThickness > 0)
        frame(p, rect(), std::max(1, px(spec.frameThickness)), qcolor(obj.frameColor));
}

void ObjectWidget::paintText(QPainter& p)
{
    const auto& obj = form().object(index_);
    const auto& spec = obj.spec();
    if (!obj.color.transparent)
        p.fillRect(rect(), qcolor(obj.color));
    int inset = 0;
    if (spec.frameThickness > 0) {
        inset = std::max(1, px(spec.frameThickness));
        frame(p, rect(), inset, qcolor(obj.frameColor));
    }
    if (isWingdings(spec) && obj.text == diskGlyph && !laidOut_.isNull()) {
        QRect target(QPoint(0, 0), laidOut_.size());
        target.moveCenter(rect().center());
        drawPicture(p, target, prepared(p, target, RasterOperation::SourceCopy), RasterOperation::SourceCopy);
        return;
    }
    const QString text = QString::fromStdString(obj.text);
    const QRect room = rect().adjusted(inset + 1, 0, -inset - 1, 0);
    // The labels were sized to Windows' hinted widths, a little narrower than these faces
    // set them: a label that does not fit is narrowed to fit rather than cut.
    QFont f = font();
    const int wide = QFontMetrics(f).horizontalAdvance(text);
    if (wide > room.width())
        f.setStretch(std::max(70, room.width() * 100 / wide));
    p.setFont(f);
    p.setPen(qcolor(obj.textColor));
    int align = Qt::AlignVCenter | (spec.align == host::Align::Center  ? Qt::AlignHCenter
                                    : spec.align == host::Align::Right ? Qt::AlignRight
                                                                       : Qt::AlignLeft);
    p.drawText(room, align, text);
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

void ObjectWidget::enterEvent(QEnterEvent* e)
{
    if (view_.scripted() && e->spontaneous())
        return;
    view_.gesture([&] { platform::mouseEnter(form(), index_); });
}

void ObjectWidget::leaveEvent(QEvent* e)
{
    if (view_.scripted() && e->spontaneous())
        return;
    view_.gesture([&] { platform::mouseExit(form(), index_); });
}

}  // namespace desktop
