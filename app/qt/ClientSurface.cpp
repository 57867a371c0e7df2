// SPDX-License-Identifier: MIT
#include "ClientSurface.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <cstring>

QImage (*ClientSurface::NewPicture)(int w, int h) = [](int w, int h) {
    return QImage(w, h, QImage::Format_RGB32);
};

namespace {

// Formats in which a picture's bytes (blue, green, red, 255) are the very pixels.
bool Opaque4Bytes(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

} // namespace

ClientSurface::ClientSurface(QWidget* parent)
    : QWidget(parent),
      KeepsWindowImage(QGuiApplication::platformName() == QLatin1String("offscreen")
                       || QGuiApplication::platformName() == QLatin1String("xcb"))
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
    // The stored bytes are already in RGB32 order: one copy a row, no conversion.
    QImage* shown = whole ? nullptr : BeginShowing(into.translated(Position));
    const std::size_t bytes = std::size_t(block.Width) * 4;
    std::uint8_t* to = Image.bits() + into.y() * Image.bytesPerLine() + std::size_t(into.x()) * 4;
    std::uint8_t* screen = shown ? shown->bits() + ShownAt.y() * shown->bytesPerLine() + std::size_t(ShownAt.x()) * 4
                                 : nullptr;
    for (std::int32_t row = 0; row < block.Height; ++row, to += Image.bytesPerLine()) {
        const std::uint8_t* from = block.Row(row);
        std::memcpy(to, from, bytes);
        if (screen) { // the row again while it is at hand, into what the window system shows
            std::memcpy(screen, from, bytes);
            screen += shown->bytesPerLine();
        }
    }
    ++Received;
    // Synchronous: the frame is on screen before the glow computes the next one.
    if (shown)
        EndShowing();
    else
        repaint(whole ? Area().united(before) : Logical(into.translated(Position)));
}

QImage* ClientSurface::BeginShowing(const QRect& device)
{
    // Only where a paint of this rectangle would be a plain copy of the picture: the
    // window shown, nothing of it above the rectangle, a window image in device pixels
    // of 4-byte pixels, kept from paint to paint as the offscreen and X11 platforms
    // keep an opaque window's (a Wayland client's goes from buffer to buffer).
    QWidget* top = window();
    QWindow* handle = top->windowHandle();
    QBackingStore* store = backingStore();
    const QRect logical = Logical(device);
    if (!KeepsWindowImage || !isVisible() || !handle || !handle->isExposed() || handle->format().hasAlpha()
        || !store || !updatesEnabled())
        return nullptr;
    // What Qt has yet to paint, painted first, as a repaint would.
    QCoreApplication::sendPostedEvents(top, QEvent::UpdateRequest);
    if (const QWidget* parent = parentWidget())
        for (const QObject* child : parent->children())
            if (child != this && child->isWidgetType()) {
                const auto* sibling = static_cast<const QWidget*>(child);
                if (sibling->isVisible() && sibling->geometry().intersects(logical.translated(pos())))
                    return nullptr;
            }
    const qreal ratio = devicePixelRatio();
    const QPoint offset = mapTo(top, QPoint());
    const QPointF at = QPointF(offset) * ratio;
    auto* image = dynamic_cast<QImage*>(store->paintDevice());
    if (!image || !Opaque4Bytes(*image) || image->devicePixelRatio() != ratio
        || handle->devicePixelRatio() != ratio || at != at.toPoint())
        return nullptr;
    const QRect target = device.translated(at.toPoint());
    if (!image->rect().contains(target))
        return nullptr;
    ShownRegion = QRegion(logical.translated(offset));
    store->beginPaint(ShownRegion);
    // The platform may hand out another image for the paint.
    image = dynamic_cast<QImage*>(store->paintDevice());
    if (!image || !Opaque4Bytes(*image) || !image->rect().contains(target)) {
        store->endPaint();
        return nullptr;
    }
    ShownAt = target.topLeft();
    return image;
}

void ClientSurface::EndShowing()
{
    QBackingStore* store = backingStore();
    store->endPaint();
    store->flush(ShownRegion, window()->windowHandle());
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
    return QRectF(device.x() / ratio, device.y() / ratio, device.width() / ratio,
                  device.height() / ratio)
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
