// SPDX-License-Identifier: MIT
// The window program's user story, driven through the real form: clicks go in through
// the window as the platform delivers them, and "-", closing and resizing arrive from
// timers that fire inside the event processing at the end of a frame.
#include "FixedWindow.h"
#include "SizeHintNotes.h"
#include "WindowDriver.h"
#include "platform/MessagePump.h"
#include "platform/Random.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#ifdef NIVRA_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using namespace window;

namespace {

QRgb Background()
{
    return QtForm1()->palette().color(QPalette::Window).rgb();
}

QRgb PixelOf(const BMFast& picture, int x, int y)
{
    const std::uint8_t* p = picture.Row(y) + x * 4;
    return qRgb(p[2], p[1], p[0]);
}

// Empty when the top-left corner of `shot` shows `picture` pixel for pixel.
QString Difference(const QImage& shot, const BMFast& picture)
{
    const int w = std::min(shot.width(), picture.Width), h = std::min(shot.height(), picture.Height);
    if (w < picture.Width || h < picture.Height)
        return QStringLiteral("shot of %1 x %2 for a picture of %3 x %4")
            .arg(shot.width())
            .arg(shot.height())
            .arg(picture.Width)
            .arg(picture.Height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (QRgb(shot.pixel(x, y) | 0xFF000000u) != PixelOf(picture, x, y))
                return QStringLiteral("first difference at %1, %2").arg(x).arg(y);
    return {};
}

// Empty when every pixel of `shot` outside `shown` (in logical pixels) and the buttons
// has the window's colour; else how many have not and where the first is.
QString Bare(const QImage& shot, const QRegion& shown = {})
{
    const qreal ratio = QtForm1()->devicePixelRatio();
    const QSize size = QtForm1()->size() * ratio;
    if (shot.size() != size)
        return QStringLiteral("shot of %1 x %2 for a window of %3 x %4")
            .arg(shot.width())
            .arg(shot.height())
            .arg(size.width())
            .arg(size.height());
    // In device pixels: every one that a skipped rectangle covers even in part.
    QRegion skipped;
    for (const QRect& r : shown + QtForm1()->Button3->geometry() + QtForm1()->Button4->geometry())
        skipped += QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
    int wrong = 0;
    QPoint first;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (!skipped.contains(QPoint(x, y)) && shot.pixel(x, y) != Background())
                if (wrong++ == 0)
                    first = QPoint(x, y);
    if (wrong == 0)
        return {};
    return QStringLiteral("%1 pixels not the window's colour, the first at %2, %3")
        .arg(wrong)
        .arg(first.x())
        .arg(first.y());
}

// Set while a test runs "+"'s handler. A program that ends then, from inside the
// handler, runs none of the test's checks and would pass with the status it exits with.
bool InsideStartHandler = false;

void EndedInsideStartHandler()
{
    if (!InsideStartHandler)
        return;
    std::fputs("FAIL!  : the program ended inside the start button's handler\n", stderr);
    std::fflush(stderr);
    std::_Exit(3);
}

// Frame `frames` of a fresh glow of w × h grown from `seed`, as the core makes it
// on its own: no pump, nothing stopping it.
std::unique_ptr<FLClass> CoreFrame(int w, int h, std::uint32_t seed, int frames)
{
    const bool stopped = Stopped;
    Stopped = false;
    TraceMode = false;
    platform::SetMessagePump(nullptr);
    auto glow = std::make_unique<FLClass>();
    glow->Init(w, h);
    platform::RandSeed = seed;
    for (int i = 0; i < frames; ++i)
        glow->Grow();
    platform::SetMessagePump(HandlePendingEvents);
    Stopped = stopped;
    return glow;
}

bool AllDark(const FLClass& glow)
{
    const auto* bits = glow.Intensity.Bits;
    return std::all_of(bits, bits + glow.Intensity.Size, [](std::uint8_t v) { return v == 0; });
}

// Empty when what the window shows now is what it shows once every widget of it has
// painted again from scratch; else how many pixels differ and where the first is.
QString DifferenceFromRepaint()
{
    const QImage shot = OnScreen();
    // Every widget due, so that no part of the window is taken as still painted.
    for (QWidget* widget : QtForm1()->findChildren<QWidget*>())
        widget->update();
    QtForm1()->repaint();
    const QImage repainted = OnScreen();
    if (shot.isNull() || shot.size() != repainted.size())
        return QStringLiteral("shots of %1 x %2 and %3 x %4")
            .arg(shot.width())
            .arg(shot.height())
            .arg(repainted.width())
            .arg(repainted.height());
    int wrong = 0;
    QPoint first;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != repainted.pixel(x, y) && wrong++ == 0)
                first = QPoint(x, y);
    if (wrong == 0)
        return {};
    return QStringLiteral("%1 pixels differ from the repaint, the first at %2, %3")
        .arg(wrong)
        .arg(first.x())
        .arg(first.y());
}

} // namespace

class NivraMainTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startState();
    void framesAppearInPaletteColoursAtTopLeft();
    void firstAnimationMatchesTheCore();
    void frameIsOnScreenAtOnce();
    void blockInsideThePictureGoesIntoIt_data();
    void blockInsideThePictureGoesIntoIt();
    void oneChangedPixelARowIsShown();
    void frameShowsWhatARepaintWould_data();
    void frameShowsWhatARepaintWould();
    void ratioChangeDuringAnimation();
    void stopEndsAtTheCurrentFrame();
    void startAgainBeginsANewDarkGlow();
    void resizeSetsTheGlowSize_data();
    void resizeSetsTheGlowSize();
    void resizeDuringAnimationStopsIt_data();
    void resizeDuringAnimationStopsIt();
    void closeDuringAnimationEndsTheProgram();
    void panelClick_data();
    void panelClick();
    void traceRunPaintsTheRingCoverage();
    void framesThatCannotBeCopiedAreSkipped();
    void keyboardOnly();
    void plusAndMinusKeys_data();
    void plusAndMinusKeys();
    void minimisedWindowWaits();
    void burstOfPressesLeavesOneLoop_data();
    void burstOfPressesLeavesOneLoop();
    void screenReaderSeesNamesAndRoles();
    void captionStaysNivra();
    void maximizeButtonLeavesTheWindowAsItIs();
    void noDisplayGivesOneClearLine();

private:
    void Resize(const QSize& size);
    // The glow in device pixels: as tall as the client area and as wide, rounded down
    // to a multiple of 4 as every glow's width is (376 × 378 at a ratio of 1.5).
    QSize GlowSize() const
    {
        const int side = qRound(252 * QtForm1()->devicePixelRatio());
        return {side / 4 * 4, side};
    }
};

// Resizes the client area as the program would, and waits until the form has taken it.
void NivraMainTest::Resize(const QSize& size)
{
    QtForm1()->setFixedSize(size);
    QTRY_COMPARE(QtForm1()->size(), size);
}

void NivraMainTest::initTestCase()
{
    DropSizeHintNotes();
    std::atexit(EndedInsideStartHandler);
    std::at_quick_exit(EndedInsideStartHandler);
    InitApplication();
}

void NivraMainTest::init()
{
    QVERIFY(Open());
}

void NivraMainTest::cleanup()
{
    Close();
}

void NivraMainTest::startState()
{
    QVERIFY(QtForm1()->Button3->isEnabled());
    QVERIFY(!QtForm1()->Button4->isEnabled());
    QVERIFY(QtForm1()->Button1->isHidden());
    QVERIFY(QtForm1()->Panel1->isHidden());
    QCOMPARE(QtForm1()->size(), QSize(276, 252));
    QCOMPARE(QtForm1()->minimumSize(), QtForm1()->maximumSize());
    QVERIFY(!(QtForm1()->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    // A dark glow as large as the client height, in device pixels.
    QVERIFY(Glow && Glow->ColorBuf.Ready);
    QCOMPARE(QSize(Glow->ColorBuf.Width, Glow->ColorBuf.Height), GlowSize());
    QVERIFY(AllDark(*Glow));

    const QPixmap emblem = QtForm1()->Image1->pixmap();
    QCOMPARE(emblem.size(), QSize(184, 79));
    QCOMPARE(QtForm1()->Label1->text(), QString::fromLatin1(HomePage));
    QVERIFY(!QApplication::windowIcon().isNull());

    // Nothing drawn yet.
    QCOMPARE(QtForm1()->Canvas->Received, 0);
    SKIP_UNLESS_SCREEN_READABLE();
    const QString wrong = Bare(OnScreen());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void NivraMainTest::framesAppearInPaletteColoursAtTopLeft()
{
    FLClass colours;
    colours.BuildPalette();
    QSet<QRgb> palette;
    for (const PaletteEntry& c : colours.Palette)
        palette.insert(qRgb(c.Red, c.Green, c.Blue));

    SKIP_UNLESS_SCREEN_READABLE_AT_ONCE();
    QImage shot;
    QVERIFY(Animate([&] {
        if (QtForm1()->Canvas->Received < 20)
            return false;
        shot = OnScreen();
        Click(QtForm1()->Button4);
        return true;
    }));

    const QSize glow = GlowSize();
    int lit = 0;
    for (int y = 0; y < glow.height(); ++y)
        for (int x = 0; x < glow.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            QVERIFY2(palette.contains(p), qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
            lit += p != qRgb(0, 0, 0);
        }
    QVERIFY(lit > 0);
    QCOMPARE(shot.pixel(glow.width() / 2, glow.height() / 2), qRgb(255, 255, 255)); // the seed disc
    // Right of the glow, below the buttons, the window stays bare.
    QCOMPARE(shot.pixel(shot.width() - 1, shot.height() - 1), Background());
    QCOMPARE(shot.pixel(glow.width(), glow.height() / 2), Background());
}

void NivraMainTest::firstAnimationMatchesTheCore()
{
    SKIP_UNLESS_SCREEN_READABLE_AT_ONCE();
    QImage shot;
    int frames = 0, w = 0, h = 0;
    QVERIFY(Animate([&] {
        if (QtForm1()->Canvas->Received < 30)
            return false;
        shot = OnScreen();
        frames = QtForm1()->Canvas->Received;
        w = Glow->ColorBuf.Width;
        h = Glow->ColorBuf.Height;
        Click(QtForm1()->Button4);
        return true;
    }));

    const auto core = CoreFrame(w, h, 0, frames);
    const QString difference = Difference(shot, core->ColorBuf);
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("frame %1: %2").arg(frames).arg(difference)));
}

void NivraMainTest::frameIsOnScreenAtOnce()
{
    SKIP_UNLESS_SCREEN_READABLE_AT_ONCE();
    // A picture with a different colour in every row and column, copied as a frame
    // is; the screen is read back before any event is handled.
    for (int y = 0; y < Glow->Intensity.Height; ++y)
        for (int x = 0; x < Glow->Intensity.Width; ++x)
            Glow->Intensity.SetPixel8(x, y, (x + 3 * y) % 256);
    Glow->Render();
    Glow->ColorBuf.CopyTo(QtForm1()->Canvas->Handle(), OriginX, OriginY);
    const QImage screen = OnScreen();

    QCOMPARE(QtForm1()->Canvas->Received, 1);
    const QString difference = Difference(screen, Glow->ColorBuf);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void NivraMainTest::blockInsideThePictureGoesIntoIt_data()
{
    QTest::addColumn<QRect>("changed"); // in the picture, in device pixels

    QTest::newRow("in the middle") << QRect(40, 60, 100, 61);
    QTest::newRow("at the bottom-right corner") << QRect(148, 138, 52, 62);
    QTest::newRow("one pixel at the top-left") << QRect(0, 0, 1, 1);
    QTest::newRow("the whole picture") << QRect(0, 0, 200, 200);
}

// A block inside the picture shown goes into it: the screen then shows what one copy of
// the whole changed picture would.
void NivraMainTest::blockInsideThePictureGoesIntoIt()
{
    QFETCH(QRect, changed);
    SKIP_UNLESS_SCREEN_READABLE();
    FLClass glow; // a picture of its own, smaller than the window in any direction
    glow.Init(200, 200);
    const BMFast& picture = glow.ColorBuf;
    const auto block = [&picture](const QRect& r) {
        return platform::PixelBlock{picture.Row(r.y()) + r.x() * 4, picture.Pitch(), r.width(), r.height(), 4};
    };
    const QPoint at(8, 4); // anywhere but the origin
    for (int y = 0; y < glow.Intensity.Height; ++y)
        for (int x = 0; x < glow.Intensity.Width; ++x)
            glow.Intensity.SetPixel8(x, y, (x + 3 * y) % 256);
    glow.Render();
    QtForm1()->Canvas->Receive(at.x(), at.y(), block(QRect(0, 0, picture.Width, picture.Height)));
    for (int y = changed.top(); y <= changed.bottom(); ++y)
        for (int x = changed.left(); x <= changed.right(); ++x)
            glow.Intensity.SetPixel8(x, y, (7 * x + y) % 256);
    glow.Render();
    QtForm1()->Canvas->Receive(at.x() + changed.x(), at.y() + changed.y(), block(changed));

    QCOMPARE(QtForm1()->Canvas->Received, 2);
    const QImage shot = OnScreen();
    const QString difference = Difference(shot.copy(QRect(at, shot.size())), picture);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    const qreal ratio = QtForm1()->devicePixelRatio();
    const QString wrong =
        Bare(shot, QRectF(QPointF(at) / ratio, QSizeF(picture.Width, picture.Height) / ratio).toAlignedRect());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    glow.Done();
}

// A changed block whose rows each differ in one pixel only, at every column in turn
// (the first and the last among them), shows each of those pixels.
void NivraMainTest::oneChangedPixelARowIsShown()
{
    SKIP_UNLESS_SCREEN_READABLE();
    FLClass glow;
    glow.Init(200, 200);
    const BMFast& picture = glow.ColorBuf;
    const platform::PixelBlock whole{picture.Row(0), picture.Pitch(), picture.Width, picture.Height, 4};
    const QPoint at(8, 4);
    glow.Render();
    QtForm1()->Canvas->Receive(at.x(), at.y(), whole);
    for (int y = 0; y < glow.Intensity.Height; ++y)
        glow.Intensity.SetPixel8(y * 37 % glow.Intensity.Width, y, 200);
    glow.Render();
    QtForm1()->Canvas->Receive(at.x(), at.y(), whole);

    QCOMPARE(QtForm1()->Canvas->Received, 2);
    const QImage shot = OnScreen();
    const QString difference = Difference(shot.copy(QRect(at, shot.size())), picture);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    glow.Done();
}

void NivraMainTest::frameShowsWhatARepaintWould_data()
{
    QTest::addColumn<bool>("panelAbove");  // the panel shown over part of the picture,
    QTest::addColumn<bool>("panelHidden"); // then hidden, not yet painted over again

    QTest::newRow("nothing above the picture") << false << false;
    QTest::newRow("the panel over the picture") << true << false;
    QTest::newRow("the panel just hidden") << true << true;
}

// A frame is on screen at once exactly as a repaint of the whole window from scratch then
// shows it: not over what lies above the picture, not beside what Qt has yet to paint,
// and still there when Qt paints again.
void NivraMainTest::frameShowsWhatARepaintWould()
{
    QFETCH(bool, panelAbove);
    QFETCH(bool, panelHidden);
    SKIP_UNLESS_SCREEN_READABLE_AT_ONCE();
    FLClass glow;
    glow.Init(200, 200);
    const BMFast& picture = glow.ColorBuf;
    const auto block = [&picture](const QRect& r) {
        return platform::PixelBlock{picture.Row(r.y()) + r.x() * 4, picture.Pitch(), r.width(), r.height(), 4};
    };
    const auto paint = [&glow](const QRect& r, int factor) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                glow.Intensity.SetPixel8(x, y, (factor * x + 3 * y) % 256);
        glow.Render();
    };
    const QPoint at(8, 4);
    const QRect whole(0, 0, picture.Width, picture.Height), changed(10, 10, 180, 180);
    paint(whole, 1);
    QtForm1()->Canvas->Receive(at.x(), at.y(), block(whole));
    if (panelAbove) {
        QtForm1()->Panel1->show();
        QtForm1()->Panel1->repaint();
    }
    if (panelHidden)
        QtForm1()->Panel1->hide();
    paint(changed, 7);
    QtForm1()->Canvas->Receive(at.x() + changed.x(), at.y() + changed.y(), block(changed));
    const QImage shot = OnScreen();
    const QString wrong = DifferenceFromRepaint();

    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    if (!panelAbove || panelHidden) {
        const QString difference = Difference(shot.copy(QRect(at, shot.size())), picture);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
    glow.Done();
}

// The window taken to a screen of another device pixel ratio in the middle of an
// animation: the frames after it show what a repaint of the whole window does.
void NivraMainTest::ratioChangeDuringAnimation()
{
    SKIP_UNLESS_SCREEN_READABLE_AT_ONCE();
    QScreen* other = nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->devicePixelRatio() != QtForm1()->devicePixelRatio())
            other = screen;
    if (!other)
        QSKIP("needs a second screen of another device pixel ratio");
    const qreal ratio = QtForm1()->devicePixelRatio();
    int movedAt = 0;
    QString wrong;
    QVERIFY(Animate([&] {
        const int shown = QtForm1()->Canvas->Received;
        if (movedAt == 0 && shown >= 10) {
            QtForm1()->windowHandle()->setScreen(other);
            QtForm1()->move(other->geometry().topLeft() + QPoint(40, 40));
            movedAt = shown;
        } else if (movedAt > 0 && shown >= movedAt + 10) {
            wrong = DifferenceFromRepaint();
            QtForm1()->Button4Click();
            return true;
        }
        return false;
    }));
    QVERIFY(QtForm1()->devicePixelRatio() != ratio);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void NivraMainTest::stopEndsAtTheCurrentFrame()
{
    int shownAtStop = 0;
    QVERIFY(Animate([&] {
        if (QtForm1()->Canvas->Received < 5)
            return false;
        Click(QtForm1()->Button3); // disabled while it runs: no second animation inside this one
        shownAtStop = QtForm1()->Canvas->Received;
        Click(QtForm1()->Button4);
        return true;
    }));

    QCOMPARE(QtForm1()->Canvas->Received, shownAtStop); // not even the frame that was ready
    QVERIFY(!Glow);
    QVERIFY(QtForm1()->Canvas->Picture().isNull());
    QVERIFY(QtForm1()->Panel1->isVisible());
    QVERIFY(QtForm1()->Button3->isEnabled());
    QVERIFY(!QtForm1()->Button4->isEnabled());

    // The picture is wiped from the screen at once: around the panel the window is bare,
    // and stays so when the window is hidden and shown again.
    SKIP_UNLESS_SCREEN_READABLE();
    const QRegion panel = QtForm1()->Panel1->geometry();
    QString wrong = Bare(OnScreen(), panel);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QtForm1()->hide();
    QtForm1()->show();
    QVERIFY(QTest::qWaitForWindowExposed(QtForm1()));
    // X11 shows the window's own background until the repaint has reached the server.
    QTRY_VERIFY2((wrong = Bare(OnScreen(), panel)).isEmpty(), qPrintable(wrong));

    Click(QtForm1()->Button4); // disabled now: nothing happens
    QVERIFY(QtForm1()->Panel1->isVisible());
    QVERIFY(QtForm1()->Button3->isEnabled());
}

void NivraMainTest::startAgainBeginsANewDarkGlow()
{
    QVERIFY(Animate([] {
        if (QtForm1()->Canvas->Received < 5)
            return false;
        Click(QtForm1()->Button4);
        return true;
    }));
    QVERIFY(QtForm1()->Panel1->isVisible());

    SKIP_UNLESS_SCREEN_READABLE_AT_ONCE();
    // The second glow takes the random sequence where the first left it.
    const std::uint32_t seed = platform::RandSeed;
    const int before = QtForm1()->Canvas->Received;
    QImage shot;
    int frames = 0;
    bool panelShown = true;
    QVERIFY(Animate([&] {
        frames = QtForm1()->Canvas->Received - before;
        if (frames < 3)
            return false;
        shot = OnScreen();
        panelShown = QtForm1()->Panel1->isVisible();
        Click(QtForm1()->Button4);
        return true;
    }));

    QVERIFY(!panelShown);
    const QSize glow = GlowSize();
    const auto core = CoreFrame(glow.width(), glow.height(), seed, frames);
    const QString difference = Difference(shot, core->ColorBuf);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void NivraMainTest::resizeSetsTheGlowSize_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<int>("buttonLeft");
    QTest::addColumn<QSize>("glow");

    QTest::newRow("as designed") << QSize(276, 252) << 257 << QSize(252, 252);
    QTest::newRow("lower") << QSize(276, 200) << 257 << QSize(200, 200);
    QTest::newRow("width not a multiple of 4") << QSize(276, 250) << 257 << QSize(248, 250);
    QTest::newRow("wider, buttons follow") << QSize(320, 252) << 301 << QSize(252, 252);
    QTest::newRow("narrower than high") << QSize(226, 252) << 207 << QSize(204, 207);
}

void NivraMainTest::resizeSetsTheGlowSize()
{
    if (QtForm1()->devicePixelRatio() != 1)
        QSKIP("the sizes are those of a screen of ratio 1");
    QFETCH(QSize, client);
    QFETCH(int, buttonLeft);
    QFETCH(QSize, glow);

    // Show something, so the resize has something to wipe.
    Glow->ColorBuf.CopyTo(QtForm1()->Canvas->Handle(), OriginX, OriginY);
    Resize(QSize(client.width() + 4, client.height() + 4));
    Resize(client);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(QtForm1()->Button3->x(), buttonLeft);
    QCOMPARE(QtForm1()->Button4->x(), buttonLeft);
    QCOMPARE(QtForm1()->Button1->x(), buttonLeft);
    QVERIFY(Glow && Glow->ColorBuf.Ready);
    QCOMPARE(QSize(Glow->ColorBuf.Width, Glow->ColorBuf.Height), glow);
    QCOMPARE(QSize(Glow->Intensity.Width, Glow->Intensity.Height), glow);
    QVERIFY(AllDark(*Glow));
    QVERIFY(QtForm1()->Canvas->Picture().isNull());
    // The picture shown before is wiped from the screen.
    SKIP_UNLESS_SCREEN_READABLE();
    const QString wrong = Bare(OnScreen());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void NivraMainTest::resizeDuringAnimationStopsIt_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<int>("side"); // of the new glow, in logical pixels

    QTest::newRow("lower") << QSize(276, 200) << 200;
    QTest::newRow("higher") << QSize(276, 300) << 257;
    QTest::newRow("wider") << QSize(330, 252) << 252;
    QTest::newRow("narrower") << QSize(200, 252) << 181;
}

void NivraMainTest::resizeDuringAnimationStopsIt()
{
    QFETCH(QSize, client);
    QFETCH(int, side);

    int shownAtResize = 0;
    QVERIFY(Animate([&] {
        if (QtForm1()->Canvas->Received < 5)
            return false;
        shownAtResize = QtForm1()->Canvas->Received;
        QtForm1()->setFixedSize(client);
        return true;
    }));

    QCOMPARE(QtForm1()->size(), client);
    QVERIFY(!QtForm1()->Button3->isEnabled());
    QVERIFY(QtForm1()->Button4->isEnabled());
    QVERIFY(QtForm1()->Panel1->isHidden());
    // A new idle glow of the new size, whose dark picture was shown once.
    const qreal ratio = QtForm1()->devicePixelRatio();
    const int width = qRound(side * ratio) / 4 * 4, height = qRound(side * ratio);
    QVERIFY(Glow && Glow->ColorBuf.Ready);
    QCOMPARE(QSize(Glow->ColorBuf.Width, Glow->ColorBuf.Height), QSize(width, height));
    QVERIFY(AllDark(*Glow));
    QCOMPARE(QtForm1()->Canvas->Received, shownAtResize + 1);

    // On screen (where it can be read): the dark glow at the top-left, the last frame
    // wiped around it.
    if (ScreenReadable()) {
        const QImage shot = OnScreen();
        const QRectF dark(0, 0, width / ratio, height / ratio);
        const QString wrong = Bare(shot, dark.toAlignedRect());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                QCOMPARE(shot.pixel(x, y), qRgb(0, 0, 0));
    }

    // "-" still stops it.
    Click(QtForm1()->Button4);
    QVERIFY(QtForm1()->Button3->isEnabled());
    QVERIFY(!Glow);
}

void NivraMainTest::closeDuringAnimationEndsTheProgram()
{
    // The program's own loop runs, "+" is pressed in it, and the window is closed
    // from inside the animation.
    bool handlerReturned = false, endedInside = false, animated = false;
    bool glowLeftAtClose = true;
    QTimer::singleShot(0, QtForm1(), [&] {
        InsideStartHandler = true;
        animated = Animate([&] {
            if (QtForm1()->Canvas->Received < 5)
                return false;
            QtForm1()->windowHandle()->close();
            glowLeftAtClose = Glow != nullptr;
            return true;
        });
        InsideStartHandler = false;
        handlerReturned = true;
    });
    QTimer hang;
    hang.setSingleShot(true);
    connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    hang.start(60'000); // a loop that does not end fails the test rather than hang it
    // An event loop that ends inside the handler (a nested exec) ends the program there;
    // so does a handler that exits, which EndedInsideStartHandler catches.
    connect(qApp, &QCoreApplication::aboutToQuit, QtForm1(), [&] { endedInside = InsideStartHandler; });

    const int code = QApplication::exec();

    QCOMPARE(code, 0);
    QVERIFY(animated);
    QVERIFY(!glowLeftAtClose);
    QVERIFY(handlerReturned);
    QVERIFY(!endedInside);
    QVERIFY(!Glow);
    QVERIFY(!QtForm1()->isVisible());
}

void NivraMainTest::panelClick_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QList<QUrl>>("opened");

    QTest::newRow("link") << QStringLiteral("Label1") << QPoint(5, 6)
                          << QList<QUrl>{QUrl(QString::fromLatin1(HomePage))};
    QTest::newRow("emblem") << QStringLiteral("Image1") << QPoint(90, 40) << QList<QUrl>{};
    QTest::newRow("panel") << QStringLiteral("Panel1") << QPoint(4, 4) << QList<QUrl>{};
}

void NivraMainTest::panelClick()
{
    QFETCH(QString, target);
    QFETCH(QPoint, at);
    QFETCH(QList<QUrl>, opened);

    QVERIFY(Animate([] {
        Click(QtForm1()->Button4);
        return true;
    }));
    QVERIFY(QtForm1()->Panel1->isVisible());

    Opener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opener, "open");
    const QWidget* widget = QtForm1()->findChild<QWidget*>(target);
    QVERIFY(widget);
    QTest::mouseClick(QtForm1()->windowHandle(), Qt::LeftButton, {}, widget->mapTo(QtForm1(), at));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    QCOMPARE(opener.Opened, opened);
}

void NivraMainTest::traceRunPaintsTheRingCoverage()
{
    QtForm1()->Button1->click(); // hidden, so only its handler can be reached

    QVERIFY(!Glow);
    QVERIFY(TraceMode);
    QVERIFY(QtForm1()->Panel1->isHidden());
    QVERIFY(QtForm1()->Button3->isEnabled());
    QVERIFY(!QtForm1()->Button4->isEnabled());
    QVERIFY(QtForm1()->Canvas->Received > 0);

    // Every pixel white but the central block that no ring reaches.
    SKIP_UNLESS_SCREEN_READABLE();
    const QImage shot = OnScreen();
    const QSize glow = GlowSize();
    // The glow's centre: half its width, and half its height rounded to even.
    const QPoint centre(glow.width() / 2, int(std::nearbyint(glow.height() * 0.5)));
    int dark = 0;
    for (int y = 0; y < glow.height(); ++y)
        for (int x = 0; x < glow.width(); ++x) {
            if (shot.pixel(x, y) == qRgb(255, 255, 255))
                continue;
            ++dark;
            QCOMPARE(shot.pixel(x, y), qRgb(0, 0, 0));
            QVERIFY(x - centre.x() >= -5 && x - centre.x() <= 4 && y - centre.y() >= -5 && y - centre.y() <= 4);
        }
    QCOMPARE(dark, 76);
}

// Copies of frames that cannot be allocated, as under a memory limit: frames go on being
// computed, none is shown and the window stays bare until memory is back; a resize
// then wipes the picture shown, even though its new dark one cannot be copied.
void NivraMainTest::framesThatCannotBeCopiedAreSkipped()
{
    static bool failing;
    failing = true;
    const auto allocate = ClientSurface::NewPicture;
    ClientSurface::NewPicture = [](int w, int h) { return failing ? QImage() : QImage(w, h, QImage::Format_RGB32); };
    const auto restore = qScopeGuard([allocate] { ClientSurface::NewPicture = allocate; });

    int pumps = 0, shownWhileFailing = -1, shownAtResize = -1;
    QString screenWhileFailing;
    QSize heldAfterwards;
    int bareInTheGlow = -1;
    QVERIFY(Animate([&] {
        if (++pumps < 5)
            return false;
        if (shownWhileFailing < 0) {
            shownWhileFailing = QtForm1()->Canvas->Received;
            if (ScreenReadableAtOnce())
                screenWhileFailing = Bare(OnScreen());
            failing = false;
            return false;
        }
        if (QtForm1()->Canvas->Received == 0)
            return false;
        // The first frame after the failures is the whole picture, not what changed.
        heldAfterwards = QtForm1()->Canvas->Picture().size();
        if (ScreenReadableAtOnce()) {
            const QImage shot = OnScreen();
            const QSize glow = GlowSize();
            bareInTheGlow = 0;
            for (int y = 0; y < glow.height(); ++y)
                for (int x = 0; x < glow.width(); ++x)
                    bareInTheGlow += shot.pixel(x, y) == Background();
        }
        failing = true;
        shownAtResize = QtForm1()->Canvas->Received;
        QtForm1()->setFixedSize(276, 200);
        return true;
    }));

    QCOMPARE(shownWhileFailing, 0);
    QVERIFY2(screenWhileFailing.isEmpty(), qPrintable(screenWhileFailing));
    QVERIFY(shownAtResize > 0);
    QCOMPARE(heldAfterwards, GlowSize());
    if (ScreenReadableAtOnce())
        QCOMPARE(bareInTheGlow, 0);
    QCOMPARE(QtForm1()->Canvas->Received, shownAtResize); // the dark picture was skipped
    QVERIFY(QtForm1()->Canvas->Picture().isNull());
    QVERIFY(Glow && AllDark(*Glow));
    if (ScreenReadable()) {
        const QString wrong = Bare(OnScreen());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
    Click(QtForm1()->Button4);
    QVERIFY(!Glow);
    QVERIFY(QtForm1()->Button3->isEnabled());

    // A block larger than the picture held, whose copy fails, wipes that one.
    std::vector<std::uint8_t> grey(96 * 96 * 4, 0x80);
    platform::PixelBlock block{grey.data(), 96 * 4, 64, 64, 4};
    failing = false;
    QtForm1()->Canvas->Receive(0, 0, block);
    block.Width = block.Height = 96;
    failing = true;
    QtForm1()->Canvas->Receive(0, 0, block);
    QVERIFY(QtForm1()->Canvas->Picture().isNull());
    SKIP_UNLESS_SCREEN_READABLE();
    const QString wrong = Bare(OnScreen(), QtForm1()->Panel1->geometry());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// A user without a mouse: the focus starts on "+", Space or Enter presses the focused
// button, the focus passes from "+" to "-" and back, and Tab reaches the link.
void NivraMainTest::keyboardOnly()
{
    QVERIFY(Activate());
    QCOMPARE(QtForm1()->focusWidget(), QtForm1()->Button3);

    // The tab order, hidden and disabled controls included: "+", "-", "@", the link.
    QWidgetList order;
    for (QWidget* w = QtForm1()->Button3; order.size() < 4; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            order.append(w);
    QCOMPARE(order, (QWidgetList{QtForm1()->Button3, QtForm1()->Button4, QtForm1()->Button1, QtForm1()->Label1}));

    const struct {
        Qt::Key start, stop;
    } rounds[] = {{Qt::Key_Space, Qt::Key_Space}, {Qt::Key_Return, Qt::Key_Return}, {Qt::Key_Enter, Qt::Key_Space}};
    for (const auto& round : rounds) {
        const int before = QtForm1()->Canvas->Received;
        QWidget* focusWhileRunning = nullptr;
        QVERIFY(Animate(
            [&] {
                if (QtForm1()->Canvas->Received - before < 3)
                    return false;
                focusWhileRunning = QtForm1()->focusWidget();
                Type(round.stop);
                return true;
            },
            [&] { Type(round.start); }));
        QCOMPARE(focusWhileRunning, QtForm1()->Button4);
        QVERIFY(QtForm1()->Canvas->Received - before >= 3);
        QVERIFY(!Glow);
        QVERIFY(QtForm1()->Panel1->isVisible());
        QCOMPARE(QtForm1()->focusWidget(), QtForm1()->Button3);
    }

    // Tab passes the disabled "-" and the hidden "@"; Enter and Space follow the link.
    Opener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opener, "open");
    Type(Qt::Key_Tab);
    QCOMPARE(QtForm1()->focusWidget(), QtForm1()->Label1);
    Type(Qt::Key_Return);
    Type(Qt::Key_Space);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    const QUrl home(QString::fromLatin1(HomePage));
    QCOMPARE(opener.Opened, (QList<QUrl>{home, home}));
    Type(Qt::Key_Tab);
    QCOMPARE(QtForm1()->focusWidget(), QtForm1()->Button3);
}

// Keys as a keyboard gives them, by their X names. On X11 they go in through the X
// server (xdotool), whose keymap adds the Shift of "plus" as a real keyboard's does;
// elsewhere Qt's key events are made here, with the key and modifiers X would give.
void TypeKeys(const QStringList& keysyms)
{
    static const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !xdotool.isEmpty()) {
        QCOMPARE(QProcess::execute(xdotool, QStringList{QStringLiteral("key")} + keysyms), 0);
        return;
    }
    const struct {
        const char* keysym;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"plus", Qt::Key_Plus, Qt::ShiftModifier},
        {"KP_Add", Qt::Key_Plus, Qt::KeypadModifier},
        {"minus", Qt::Key_Minus, Qt::NoModifier},
        {"KP_Subtract", Qt::Key_Minus, Qt::KeypadModifier},
    };
    for (const QString& keysym : keysyms)
        for (const auto& k : keys)
            if (keysym == QLatin1String(k.keysym))
                QTest::keyClick(QtForm1()->windowHandle(), k.key, k.modifiers);
}

// "+" and "-" on the keyboard press the buttons of those captions wherever the focus
// is, in the main row and on the keypad, and do nothing while their button is disabled.
void NivraMainTest::plusAndMinusKeys_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<bool>("fromLink"); // typed with the focus on the link, after a first "-"

    QTest::newRow("main row") << QStringLiteral("plus") << QStringLiteral("minus") << false;
    QTest::newRow("keypad") << QStringLiteral("KP_Add") << QStringLiteral("KP_Subtract") << false;
    QTest::newRow("from the link") << QStringLiteral("plus") << QStringLiteral("KP_Subtract") << true;
}

void NivraMainTest::plusAndMinusKeys()
{
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(bool, fromLink);
    QVERIFY(Activate());
    if (fromLink) {
        QVERIFY(Animate([] {
            Click(QtForm1()->Button4);
            return true;
        }));
        Type(Qt::Key_Tab);
        QCOMPARE(QtForm1()->focusWidget(), QtForm1()->Label1);
    }

    // The stop key first, while "-" is disabled, then the start key; inside the
    // animation the start key again, while "+" is disabled, then the stop key.
    const int before = QtForm1()->Canvas->Received;
    bool stopped = false, startDisabled = false;
    QVERIFY(Animate(
        [&] {
            if (QtForm1()->Canvas->Received - before < 3)
                return false;
            startDisabled = !QtForm1()->Button3->isEnabled();
            TypeKeys({start, stop});
            stopped = true;
            return true;
        },
        [&] {
            TypeKeys({stop, start});
            QVERIFY(QTest::qWaitFor([&] { return stopped && !Glow; }, 10000));
        }));
    QVERIFY(startDisabled);
    QVERIFY(QtForm1()->Canvas->Received - before >= 3);
    QVERIFY(!Glow);
    QVERIFY(QtForm1()->Panel1->isVisible());
    QVERIFY(QtForm1()->Button3->isEnabled());
    QVERIFY(!QtForm1()->Button4->isEnabled());
}

// The processor time this process has taken, all its threads, in seconds.
double ProcessorTime()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Minimised with the glow running, the window computes nothing; shown again, the same
// glow goes on frame after frame and the buttons still say it runs.
void NivraMainTest::minimisedWindowWaits()
{
    if (OnWayland())
        QSKIP("a Wayland client is not told that it is minimised");
    enum { Running, Minimising, Minimised, Restoring, Done } step = Running;
    const FLClass* glow = nullptr;
    int atMinimise = 0, duringMinimise = -1, atRestore = 0, frames = 0, w = 0, h = 0;
    double processor = 0;
    bool buttonsKept = false;
    QImage shot;
    std::chrono::steady_clock::time_point since;
    double processorSince = 0;
    // Every 20 ms, inside the animation's event processing or its wait; no busier, so
    // that the test's own timer costs the process next to nothing.
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        switch (step) {
        case Running:
            if (QtForm1()->Canvas->Received < 5)
                return;
            glow = Glow.get();
            QtForm1()->showMinimized(); // WM_CHANGE_STATE on X11, as a taskbar asks
            step = Minimising;
            return;
        case Minimising:
            if (!QtForm1()->isMinimized())
                return;
            atMinimise = QtForm1()->Canvas->Received;
            since = std::chrono::steady_clock::now();
            processorSince = ProcessorTime();
            step = Minimised;
            return;
        case Minimised: {
            const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - since;
            if (wall.count() < 2)
                return;
            processor = (ProcessorTime() - processorSince) / wall.count();
            duringMinimise = QtForm1()->Canvas->Received - atMinimise;
            QtForm1()->showNormal();
            step = Restoring;
            return;
        }
        case Restoring:
            // Shown again when the window system has exposed it, not when Qt has asked.
            if (QtForm1()->isMinimized() || !QtForm1()->windowHandle()->isExposed())
                return;
            if (!atRestore)
                atRestore = std::max(QtForm1()->Canvas->Received, 1);
            if (QtForm1()->Canvas->Received - atRestore < 5)
                return;
            if (ScreenReadableAtOnce()) {
                // Once the window shows again as painted: a window manager may still be
                // drawing its way back, around the glow as well.
                shot = OnScreen();
                if (!Bare(shot, QRect(QPoint(), GlowSize() / QtForm1()->devicePixelRatio())).isEmpty())
                    return;
            }
            buttonsKept = Glow.get() == glow && !QtForm1()->Button3->isEnabled() && QtForm1()->Button4->isEnabled()
                          && QtForm1()->Panel1->isHidden();
            frames = QtForm1()->Canvas->Received;
            w = Glow->ColorBuf.Width;
            h = Glow->ColorBuf.Height;
            QtForm1()->Button4Click();
            step = Done;
            return;
        case Done: return;
        }
    });
    timer.start();
    QTimer runaway;
    runaway.setSingleShot(true);
    QObject::connect(&runaway, &QTimer::timeout, [] { FreeGlow(); });
    runaway.start(20'000);
    Press(QtForm1()->Button3);

    QCOMPARE(step, Done);
    QCOMPARE(duringMinimise, 0);
    QVERIFY2(processor < 0.05, qPrintable(QStringLiteral("%1 of a core while minimised").arg(processor)));
    QVERIFY(buttonsKept);
    // One glow from the first seed, its frames all shown in turn: none lost to the wait.
    if (!shot.isNull()) {
        const auto core = CoreFrame(w, h, 0, frames);
        const QString difference = Difference(shot, core->ColorBuf);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("frame %1: %2").arg(frames).arg(difference)));
    }
}

// How deep the event processing inside animations is nested now, and at most.
int PumpDepth = 0, DeepestPump = 0;

void CountingPump()
{
    DeepestPump = std::max(DeepestPump, ++PumpDepth);
    HandlePendingEvents();
    --PumpDepth;
}

// A press of "+" or "-" posted to the window as the window system or a screen reader
// posts it: a key event to the window, or the button's press action, as AT-SPI's
// DoAction calls it.
enum class Path { Key, ScreenReader };

void PostPress(bool plus, Path path)
{
    if (path == Path::Key) {
        const Qt::Key key = plus ? Qt::Key_Plus : Qt::Key_Minus;
        const QString text = QString(QLatin1Char(plus ? '+' : '-'));
        QCoreApplication::postEvent(QtForm1()->windowHandle(),
                                    new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(QtForm1()->windowHandle(),
                                    new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
        return;
    }
    QPushButton* button = plus ? QtForm1()->Button3 : QtForm1()->Button4;
    QMetaObject::invokeMethod(
        button,
        [button] {
            if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button))
                if (QAccessibleActionInterface* action = node->actionInterface())
                    action->doAction(QAccessibleActionInterface::pressAction());
        },
        Qt::QueuedConnection);
}

// 1,000 presses of "-" and "+" in turn, posted in one burst inside a running
// animation: handled one after the other, they leave one animation loop at most on
// the stack, and the window as the last one asks. A screen reader's press is Qt's
// animated click, which lands a moment later and takes the presses of that moment as one.
void NivraMainTest::burstOfPressesLeavesOneLoop_data()
{
    QTest::addColumn<bool>("firstPlus");     // the burst starts with "+", so ends with "-"
    QTest::addColumn<int>("screenReader");   // which presses a screen reader posts: 0 none, 1 "-", 2 all
    QTest::addColumn<bool>("endsAnimating"); // what the window does once they have landed

    QTest::newRow("keys, last -") << true << 0 << false;
    QTest::newRow("keys, last +") << false << 0 << true;
    QTest::newRow("screen reader") << true << 2 << false;
    QTest::newRow("keys + and screen reader -") << true << 1 << false;
}

void NivraMainTest::burstOfPressesLeavesOneLoop()
{
    QFETCH(bool, firstPlus);
    QFETCH(int, screenReader);
    QFETCH(bool, endsAnimating);
    constexpr int Presses = 1000;
    QVERIFY(Activate());
    PumpDepth = DeepestPump = 0;
    platform::SetMessagePump(CountingPump);
    const auto pump = qScopeGuard([] { platform::SetMessagePump(HandlePendingEvents); });

    enum { Running, Posted, Landed, Done } step = Running;
    bool sentinel = false;
    std::uint32_t seed = 0;
    int atLanding = 0, frames = 0, width = 0, height = 0;
    bool animating = false;
    QImage shot;
    const auto landed = [&] { return sentinel && !QtForm1()->Button3->isDown() && !QtForm1()->Button4->isDown(); };
    QVERIFY(Animate(
        [&] {
            switch (step) {
            case Running:
                if (QtForm1()->Canvas->Received < 3)
                    return false;
                for (int i = 0; i < Presses; ++i) {
                    const bool plus = (i % 2 == 0) == firstPlus;
                    const bool byReader = screenReader == 2 || (screenReader == 1 && !plus);
                    PostPress(plus, byReader ? Path::ScreenReader : Path::Key);
                }
                QMetaObject::invokeMethod(
                    QtForm1(),
                    [&] {
                        sentinel = true;
                        seed = platform::RandSeed; // the last glow takes the sequence up here
                    },
                    Qt::QueuedConnection);
                step = Posted;
                return false;
            case Posted:
                if (!landed())
                    return false;
                atLanding = QtForm1()->Canvas->Received;
                step = Landed;
                return false;
            case Landed:
                if (Glow && QtForm1()->Canvas->Received - atLanding < 5)
                    return false;
                frames = QtForm1()->Canvas->Received - atLanding;
                animating = Glow && !QtForm1()->Button3->isEnabled() && QtForm1()->Button4->isEnabled()
                            && QtForm1()->Panel1->isHidden();
                if (Glow && ScreenReadableAtOnce()) {
                    shot = OnScreen();
                    width = Glow->ColorBuf.Width;
                    height = Glow->ColorBuf.Height;
                }
                if (Glow)
                    Click(QtForm1()->Button4);
                step = Done;
                return true;
            case Done: break;
            }
            return true;
        },
        [&] {
            Press(QtForm1()->Button3);
            // A screen reader's last press lands after the animation it stopped.
            QVERIFY(QTest::qWaitFor([&] { return step == Done; }, 20000));
        }));

    QCOMPARE(DeepestPump, 1); // no animation loop inside another
    QCOMPARE(step, Done);
    QCOMPARE(animating, endsAnimating);
    if (endsAnimating && !shot.isNull()) {
        // The glow that the last "+" began, frame for frame from where the sequence stood.
        const auto core = CoreFrame(width, height, seed, frames);
        const QString difference = Difference(shot, core->ColorBuf);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("frame %1: %2").arg(frames).arg(difference)));
    }
    QVERIFY(!Glow);
    QVERIFY(QtForm1()->Panel1->isVisible());
    QVERIFY(QtForm1()->Button3->isEnabled());
    QVERIFY(!QtForm1()->Button4->isEnabled());
    if (ScreenReadable()) {
        // The panel drawn, the bare window around it.
        QString wrong;
        QTRY_VERIFY2((wrong = Bare(OnScreen(), QtForm1()->Panel1->geometry())).isEmpty(), qPrintable(wrong));
        QTRY_VERIFY2((wrong = DifferenceFromRepaint()).isEmpty(), qPrintable(wrong));
    }

    // The keys still work.
    const int before = QtForm1()->Canvas->Received;
    QVERIFY(Animate(
        [&] {
            if (QtForm1()->Canvas->Received - before < 3)
                return false;
            Type(Qt::Key_Minus);
            return true;
        },
        [] { Type(Qt::Key_Plus); }));
    QVERIFY(QtForm1()->Canvas->Received - before >= 3);
    QVERIFY(!Glow);
    QVERIFY(QtForm1()->Panel1->isVisible());
    QCOMPARE(DeepestPump, 1);
}

// What assistive technology finds through Qt's accessibility interfaces.
void NivraMainTest::screenReaderSeesNamesAndRoles()
{
    QVERIFY(Animate([] {
        Click(QtForm1()->Button4);
        return true;
    }));
    QAccessibleInterface* form = QAccessible::queryAccessibleInterface(QtForm1());
    QVERIFY(form);

    // Everything reachable from the window, and by what it is reached.
    QHash<QObject*, QAccessibleInterface*> tree;
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        tree.insert(node->object(), node);
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            QVERIFY(child);
            QCOMPARE(child->parent(), node);
            QCOMPARE(node->indexOfChild(child), i);
            walk(child);
        }
    };
    walk(form);

    const struct {
        QWidget* widget;
        QAccessible::Role role;
        QString name;
    } expected[] = {
        {QtForm1()->Button3, QAccessible::Button, QStringLiteral("Start the glow")},
        {QtForm1()->Button4, QAccessible::Button, QStringLiteral("Stop the glow")},
        {QtForm1()->Image1, QAccessible::Graphic, QStringLiteral("Velmo")},
        {QtForm1()->Label1, QAccessible::Link, QString::fromLatin1(HomePage)},
        {QtForm1()->Canvas, QAccessible::Animation, QStringLiteral("Glow")},
        {QtForm1()->Panel1, QAccessible::Grouping, QStringLiteral("About nivra")},
    };
    for (const auto& e : expected) {
        QAccessibleInterface* node = tree.value(e.widget);
        QVERIFY2(node, qPrintable(e.widget->objectName()));
        QCOMPARE(node->role(), e.role);
        QCOMPARE(node->text(QAccessible::Name), e.name);
    }
    QCOMPARE(QtForm1()->Button3->toolTip(), QStringLiteral("Start the glow"));
    QCOMPARE(QtForm1()->Button4->toolTip(), QStringLiteral("Stop the glow"));
    QVERIFY(!tree.value(QtForm1()->Image1)->text(QAccessible::Description).isEmpty());
    // The buttons' descriptions name the keys that press them.
    QVERIFY(tree.value(QtForm1()->Button3)->text(QAccessible::Description).contains(QLatin1String("The + key")));
    QVERIFY(tree.value(QtForm1()->Button4)->text(QAccessible::Description).contains(QLatin1String("The - key")));
    QVERIFY(!tree.value(QtForm1()->Canvas)->text(QAccessible::Description).isEmpty());
    // And their press actions name those keys.
    for (const auto& [button, key] : {std::pair{QtForm1()->Button3, "+"}, std::pair{QtForm1()->Button4, "-"}}) {
        QAccessibleActionInterface* press = tree.value(button)->actionInterface();
        QVERIFY(press);
        QCOMPARE(press->actionNames().value(0), QAccessibleActionInterface::pressAction());
        QCOMPARE(press->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
                 QStringList{QString::fromLatin1(key)});
    }
    // Pressed, "+" starts the glow as a click does; disabled, "-" ignores it.
    QAccessibleActionInterface* stop = tree.value(QtForm1()->Button4)->actionInterface();
    stop->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!QtForm1()->Button4->isDown());
    QVERIFY(tree.value(QtForm1()->Button4)->state().disabled);
    QVERIFY(Animate(
        [] {
            Click(QtForm1()->Button4);
            return true;
        },
        [&] {
            tree.value(QtForm1()->Button3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QVERIFY(QTest::qWaitFor([] { return QtForm1()->Panel1->isVisible() && !Glow; }, 5000));
        }));

    // The link is followed through its press action.
    QAccessibleActionInterface* link = tree.value(QtForm1()->Label1)->actionInterface();
    QVERIFY(link);
    QVERIFY(link->actionNames().contains(QAccessibleActionInterface::pressAction()));
    Opener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opener, "open");
    link->doAction(QAccessibleActionInterface::pressAction());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(opener.Opened, QList<QUrl>{QUrl(QString::fromLatin1(HomePage))});

    // The hidden trace button is not in the tree, and has nothing to press if reached.
    QVERIFY(!tree.contains(QtForm1()->Button1));
    QAccessibleInterface* hidden = QAccessible::queryAccessibleInterface(QtForm1()->Button1);
    QVERIFY(hidden);
    QVERIFY(!hidden->actionInterface());
    QVERIFY(hidden->text(QAccessible::Name).isEmpty());
    QVERIFY(hidden->state().invisible);
}

void NivraMainTest::captionStaysNivra()
{
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Velmo nivra"));
    QCOMPARE(QtForm1()->windowTitle(), QStringLiteral("nivra"));
#ifdef NIVRA_HAVE_XCB
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !connection)
        QSKIP("the caption the window manager sees is read on X11 only");
    const auto atom = [connection](const char* name) {
        const auto cookie = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    };
    const auto caption = [connection](xcb_atom_t property, xcb_atom_t type) {
        const auto cookie = xcb_get_property(connection, 0, xcb_window_t(QtForm1()->winId()), property, type, 0, 1024);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
        QByteArray text;
        if (reply)
            text = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                              xcb_get_property_value_length(reply));
        std::free(reply);
        return text;
    };
    QCOMPARE(caption(atom("_NET_WM_NAME"), atom("UTF8_STRING")), QByteArray("nivra"));
    QCOMPARE(caption(XCB_ATOM_WM_NAME, XCB_ATOM_ANY), QByteArray("nivra"));
#else
    QSKIP("built without xcb: the caption the window manager sees is not read");
#endif
}

// Qt's decorations on Wayland draw a maximize button on the fixed window too. Clicked,
// idle or in the middle of an animation, it leaves the window as it was: alive, of its
// own size and still animating. A frame committed at another size than the compositor
// configured would end the connection, and with it this test.
void NivraMainTest::maximizeButtonLeavesTheWindowAsItIs()
{
    const QString x11 = qEnvironmentVariable("NIVRA_WESTON_X_DISPLAY");
    if (!OnWayland() || x11.isEmpty() || !ScreenReadable())
        QSKIP("clicks the decorations of a Weston whose X11 output xdotool can reach");
    const QSize size = QtForm1()->size();
    const FixedWindow* fixed = QtForm1()->findChild<FixedWindow*>();
    QVERIFY(fixed);
    // The decorations' title bar is 30 pixels high and their border 3 wide; the button
    // is 18 square, its centre 37 left of the client area's right edge and 15 above it.
    QPoint at;
    const auto clickMaximize = [&] {
        QProcess xdotool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), x11);
        xdotool.setProcessEnvironment(environment);
        const QPoint button = at + QPoint(size.width() - 37, -15);
        // In from outside the output, so that Weston sees the pointer enter.
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("1010"), QStringLiteral("760"),
                       QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mousemove"),
                       QString::number(button.x()), QString::number(button.y()), QStringLiteral("sleep"),
                       QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("1")});
        return xdotool.waitForFinished(10'000) && xdotool.exitCode() == 0;
    };
    const auto shownAsBefore = [&] {
        return QtForm1()->isVisible() && QtForm1()->windowHandle()->isExposed() && QtForm1()->size() == size
               && !(QtForm1()->windowHandle()->windowStates() & Qt::WindowMaximized) && !FromCompositor(&at).isNull();
    };

    QTRY_VERIFY(shownAsBefore());
    QVERIFY(clickMaximize());
    QTest::qWait(500); // the compositor's answer, or more, has come by now
    QTRY_VERIFY(shownAsBefore());

    // In the middle of an animation; the window shows its frames again afterwards.
    bool clicked = false;
    int shownAfter = 0;
    QVERIFY(Animate([&] {
        if (QtForm1()->Canvas->Received < 10)
            return false;
        if (!clicked)
            return !(clicked = clickMaximize());
        if (fixed->Remapped < 2) // mapped afresh after each click
            return false;
        if (shownAfter == 0)
            shownAfter = QtForm1()->Canvas->Received;
        if (QtForm1()->Canvas->Received < shownAfter + 20)
            return false;
        Click(QtForm1()->Button4);
        return true;
    }));
    QVERIFY(clicked);
    QCOMPARE(fixed->Remapped, 2);
    QVERIFY(!Glow);
    QTRY_VERIFY(shownAsBefore());
    QCOMPARE(QtForm1()->size(), size);
}

void NivraMainTest::noDisplayGivesOneClearLine()
{
    QProcess nivra;
    nivra.setProcessEnvironment(QProcessEnvironment()); // no DISPLAY, no platform asked for
    nivra.start(QStringLiteral(NIVRA_BINARY), {});
    QVERIFY(nivra.waitForFinished());

    QCOMPARE(nivra.exitStatus(), QProcess::NormalExit);
    QCOMPARE(nivra.exitCode(), 1);
    QCOMPARE(nivra.readAllStandardOutput(), QByteArray());
    const QByteArray error = nivra.readAllStandardError();
    QCOMPARE(error.count('\n'), 1);
    QVERIFY(error.endsWith('\n'));
    QVERIFY2(error.contains("no display") && error.contains("xvfb-run"), error.constData());
}

QTEST_MAIN(NivraMainTest)
#include "nivramainTest.moc"
