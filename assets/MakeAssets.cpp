// SPDX-License-Identifier: MIT
// Draws nivra's emblem and icon from its own glow:
//   emblem.png  184 × 79, 24 bits a pixel: a glow beside the name "Velmo"
//   emblem.bmp  the same, for the Windows resource
//   nivra.png   32 × 32, 16 colours: a glow grown to the edges (window icon)
//   nivra.ico   the same icon, 4 bits a pixel, for the Windows resource
//   icons/nivra-N.png  N × N for N = 16, 24, 48, 64, 128, 256, full colour: the
//                      icon theme's sizes for launchers and software centres
// Usage: nivra-assets <folder>
#include "glow/flex.h"
#include "platform/Random.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// A glow of w × h grown `frames` times from seed 0, as a top-down picture.
QImage GrownGlow(int w, int h, int frames)
{
    platform::RandSeed = 0;
    FLClass glow;
    glow.Init(w, h);
    for (int i = 0; i < frames; ++i)
        glow.Grow();
    QImage image(glow.ColorBuf.Width, glow.ColorBuf.Height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), glow.ColorBuf.Row(y), std::size_t(image.width()) * 4);
    glow.Done();
    return image;
}

QColor PaletteColour(int n)
{
    FLClass glow;
    glow.BuildPalette();
    const PaletteEntry& c = glow.Palette[n];
    return QColor(c.Red, c.Green, c.Blue);
}

QImage Emblem()
{
    QImage emblem(184, 79, QImage::Format_RGB888);
    emblem.fill(Qt::black);
    QPainter painter(&emblem);
    painter.drawImage(0, 0, GrownGlow(80, 79, 12));

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(29);
    QPainterPath name;
    name.addText(0, 0, font, QStringLiteral("Velmo"));
    const QRectF box = name.boundingRect();
    name.translate(132 - box.center().x(), 40 - box.center().y());
    QLinearGradient fire(0, name.boundingRect().top(), 0, name.boundingRect().bottom());
    fire.setColorAt(0, PaletteColour(245));
    fire.setColorAt(1, PaletteColour(96));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(name, fire);
    return emblem;
}

// The icon's 16 colours: palette entries 0, 17, 34 … 255, black to white.
QImage Icon()
{
    // Grown large and scaled down, so the rays show beside the seed disc.
    const QImage glow = GrownGlow(128, 128, 30).scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage icon(32, 32, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int k = 0; k < 16; ++k)
        colours.append(PaletteColour(k * 17).rgb());
    icon.setColorTable(colours);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            int best = 0, distance = INT_MAX;
            const QRgb p = glow.pixel(x, y);
            for (int k = 0; k < 16; ++k) {
                const int dr = qRed(p) - qRed(colours[k]), dg = qGreen(p) - qGreen(colours[k]),
                          db = qBlue(p) - qBlue(colours[k]);
                const int d = dr * dr + dg * dg + db * db;
                if (d < distance) {
                    distance = d;
                    best = k;
                }
            }
            icon.setPixel(x, y, uint(best));
        }
    return icon;
}

// The launcher icons' picture: the middle of a large young glow, where the rays
// reach the edges and are fine enough to scale down smoothly to every size.
QImage LargeIcon()
{
    constexpr int field = 512, middle = 300;
    return GrownGlow(field, field, 60).copy((field - middle) / 2, (field - middle) / 2, middle, middle);
}

QImage ThemeIcon(const QImage& large, int size)
{
    return large.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

void Put16(QByteArray& out, quint16 v)
{
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&v), 2);
}

void Put32(QByteArray& out, quint32 v)
{
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&v), 4);
}

// A one-image icon file of 32 × 32 pixels, 4 bits a pixel, fully opaque.
QByteArray IcoFile(const QImage& icon)
{
    constexpr quint32 xorBytes = 32 * 32 / 2, andBytes = 32 * 4;
    constexpr quint32 imageBytes = 40 + 16 * 4 + xorBytes + andBytes;
    QByteArray out;
    Put16(out, 0); // icon directory
    Put16(out, 1);
    Put16(out, 1);
    out.append(char(32)).append(char(32)).append(char(16)).append(char(0)); // entry
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, imageBytes);
    Put32(out, 22);
    Put32(out, 40); // bitmap header; the height counts the colour and the mask rows
    Put32(out, 32);
    Put32(out, 64);
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0);
    Put32(out, xorBytes + andBytes);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 0);
    for (const QRgb c : icon.colorTable())
        out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append(char(0));
    for (int y = 31; y >= 0; --y) // rows bottom-up, two pixels a byte
        for (int x = 0; x < 32; x += 2)
            out.append(char(icon.pixelIndex(x, y) << 4 | icon.pixelIndex(x + 1, y)));
    out.append(QByteArray(andBytes, '\0'));
    return out;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: nivra-assets <folder>\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QImage icon = Icon();
    QFile ico(folder.filePath(QStringLiteral("nivra.ico")));
    const QImage emblem = Emblem();
    bool ok = emblem.save(folder.filePath(QStringLiteral("emblem.png")))
              && emblem.save(folder.filePath(QStringLiteral("emblem.bmp")))
              && icon.save(folder.filePath(QStringLiteral("nivra.png"))) && ico.open(QIODevice::WriteOnly)
              && ico.write(IcoFile(icon)) > 0 && folder.mkpath(QStringLiteral("icons"));
    const QImage large = LargeIcon();
    for (const int size : {16, 24, 48, 64, 128, 256})
        ok = ok && ThemeIcon(large, size).save(folder.filePath(QStringLiteral("icons/nivra-%1.png").arg(size)));
    if (!ok) {
        std::fprintf(stderr, "nivra-assets: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
