// SPDX-License-Identifier: MIT
#include "ClientSurface.h"

#include <QPaintEvent>
#include <QPainter>

#include <cstring>

QImage (*ClientSurface::NewPicture)(int w, int h) = [](int w, int h) { return QImage(w, h, QImage::Format_RGB32); };

ClientSurface::ClientSurface(QWidget* parent) : QWidget(parent)
{
    // paintEvent covers every pixel it is asked for, so nothing is painted beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ClientSurface::Receive(std::int32_t x, std::int32_t y, const platform::PixelBlock& block)
{
    // The glow's pictures are 4 bytes a pixel; nothing else is ever copied here.
    if (block.BytesPerPixel != 4 || block.Width <= 0 || block.Height <= 0)
        return;
    const QRect before = Area();
    QRect into(QPoint(x, y) - Position, QSize(block.Width, block.Height));
    // A block inside the picture held goes into it; any other becomes the picture.
    const bool whole = Image.isNull() || !Image.rect().contains(into);
    if (whole) {
        if (Image.size() != into.size()) {
            Image = NewPicture(block.Width, block.Height);
            if (Image.isNull()) {
                repaint(before); // what was shown is gone as well
                return;
            }
        }
        Position = QPoint(x, y);
        into = Image.rect();
    }
    // The stored bytes are already in RGB32 order: one copy a row, no conversion. The
    // rows are addressed once: scanLine would check the image is unshared on each.
    const qsizetype pitch = Image.bytesPerLine();
    std::uint8_t* to = Image.bits() + into.y() * pitch + qsizetype(into.x()) * 4;
    for (std::int32_t row = 0; row < block.Height; ++row, to += pitch)
        std::memcpy(to, block.Row(row), std::size_t(block.Width) * 4);
    ++Received;
    // Synchronous: the frame is on screen before the glow computes the next one.
    repaint(whole ? Area().united(before) : Logical(into.translated(Position)));
}

void ClientSurface::Clear()
{
    // The surface is opaque, so a repaint of the form skips it unless it is itself due.
    update(Area());
    Image = QImage();
}

QRect ClientSurface::Area() const
{
    return Image.isNull() ? QRect() : Logical(QRect(Position, Image.size()));
}

QRect ClientSurface::Logical(const QRect& device) const
{
    const qreal ratio = devicePixelRatio();
    return QRectF(device.x() / ratio, device.y() / ratio, device.width() / ratio, device.height() / ratio)
        .toAlignedRect();
}

void ClientSurface::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = Area();
    for (const QRect& rect : event->region().subtracted(area))
        painter.fillRect(rect, palette().window());
    if (!Image.isNull() && event->region().intersects(area)) {
        painter.setCompositionMode(QPainter::CompositionMode_Source); // a plain copy
        // Drawn in device pixels: Qt copies an image row by row only where nothing scales it.
        const qreal ratio = devicePixelRatio();
        painter.scale(1 / ratio, 1 / ratio);
        painter.drawImage(Position, Image);
    }
}
