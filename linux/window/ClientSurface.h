// SPDX-License-Identifier: MIT
// The window's client area as the glow's destination device: it keeps a copy of the
// picture copied into it (a whole frame, then the rectangles that changed) and shows
// each block at once, before the next frame is computed.
// A block whose copy cannot be allocated is skipped: the surface then shows the bare
// window, and the animation goes on (a later block may fit; "-" stops it as ever).
#pragma once

#include "platform/Gdi.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cstdint>

class ClientSurface final : public QWidget, public platform::DeviceContext {
    Q_OBJECT

public:
    explicit ClientSurface(QWidget* parent);

    // The device context the glow copies its frames into.
    platform::HDC Handle() { return this; }

    // Takes a copy of a block of 4-byte pixels (blue, green, red, 255) at (x, y) in
    // device pixels and repaints its rectangle before returning. A block that lies
    // inside the picture held is copied into it; any other becomes the picture.
    void Receive(std::int32_t x, std::int32_t y, const platform::PixelBlock& block) override;
    // Forgets the picture and marks its rectangle for the next repaint, which shows
    // the bare window there.
    void Clear();

    // The picture held; null when there is none.
    const QImage& Picture() const { return Image; }
    int Received = 0; // how many blocks were taken and shown

    // Allocates the copy of a block of w × h; a null image when memory cannot be had.
    // Tests put in one that fails.
    static QImage (*NewPicture)(int w, int h);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect Area() const;
    QRect Logical(const QRect& device) const;

    QImage Image;
    QPoint Position;
};
