// SPDX-License-Identifier: MIT
#include "platform/desktop/FileIcon.h"

#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <iterator>

namespace desktop {

namespace {

// The program's icon from its files, one for each size, read when a size is asked for and
// not kept: the server holds the window's icon, and a kept copy of every size (450 KiB,
// most of it the 256 x 256 one) would stay resident for nothing.
class FileIcon : public QIconEngine {
public:
    explicit FileIcon(std::map<int, QString> files) : files_(std::move(files))
    {
        std::erase_if(files_, [](const auto& f) { return !QFileInfo::exists(f.second); });
    }
    QIconEngine* clone() const override { return new FileIcon(*this); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const auto& f : files_)
            sizes.append(QSize(f.first, f.first));
        return sizes;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const auto f = fileFor(size);
        return f == files_.end() ? QSize() : QSize(f->first, f->first).boundedTo(size);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const auto f = fileFor(size);
        if (f == files_.end())
            return {};
        // By name: a reader left to guess asks every image plug-in Qt has.
        QImageReader reader(f->second, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull() || image.size() == size || f->first <= std::min(size.width(), size.height()))
            return QPixmap::fromImage(image);
        return QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    bool isNull() override { return files_.empty(); }

private:
    // The smallest file as big as the size asked for, else the biggest.
    std::map<int, QString>::const_iterator fileFor(const QSize& size) const
    {
        if (files_.empty())
            return files_.end();
        const auto f = files_.lower_bound(std::max(size.width(), size.height()));
        return f == files_.end() ? std::prev(files_.end()) : f;
    }
    std::map<int, QString> files_;
};

}  // namespace

QIcon iconFromFiles(std::map<int, QString> files) { return QIcon(new FileIcon(std::move(files))); }

}  // namespace desktop
