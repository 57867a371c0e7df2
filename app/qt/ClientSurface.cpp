#include "ClientSurface.h"

#include <QPaintEvent>
#include <QPainter>

#include <cstring>

QImage (*ClientSurface::NewPicture)(int w, int h) = [](int w, int h) {
    return QImage(w, h, QImage::Format_RGB32);
};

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
    if (Image.width() != block.Width || Image.height() != block.Height) {
        Image = NewPicture(block.Width, block.Height);
        if (Image.isNull()) {
            repaint(before); // what was shown is gone as well
            return;
        }
    }
    // The stored bytes are already in RGB32 order: one copy a row, no conversion.
    for (std::int32_t row = 0; row < block.Height; ++row)
        std::memcpy(Image.scanLine(row), block.Row(row), std::size_t(block.Width) * 4);
    Image.setDevicePixelRatio(devicePixelRatio());
    Position = QPoint(x, y);
    ++Received;
    // Synchronous: the frame is on screen before the glow computes the next one.
    repaint(Area().united(before));
}

void ClientSurface::Clear()
{
    // The surface is opaque, so a repaint of the form skips it unless it is itself due.
    update(Area());
    Image = QImage();
}

QRect ClientSurface::Area() const
{
    if (Image.isNull())
        return {};
    const qreal ratio = Image.devicePixelRatio();
    return QRectF(Position.x() / ratio, Position.y() / ratio, Image.width() / ratio,
                  Image.height() / ratio)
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
        painter.drawImage(QPointF(Position) / Image.devicePixelRatio(), Image);
    }
}
