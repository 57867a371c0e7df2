// SPDX-License-Identifier: MIT
// Drives the real window as a user and the window system would, for the window's test
// suites: opens and closes it as a run of the program does, presses its controls
// through the window, runs an animation with a callback at every event processing
// inside it, and reads back what the window system shows.
#pragma once

#include "Application.h"
#include "Form.h"

#include "platform/Random.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cstring>
#include <functional>

namespace window {

// An animation that nothing stops within this many frames has gone wrong.
inline constexpr int RunawayFrames = 3000;

// Opens the window as a new run of the program does. False when it never showed.
[[nodiscard]] inline bool Open()
{
    platform::RandSeed = 0;
    Stopped = false;
    TraceMode = false;
    Form1 = new TForm1;
    QtForm1()->show();
    return QTest::qWaitForWindowExposed(QtForm1());
}

// Closes the window and forgets what the run left behind.
inline void Close()
{
    delete QtForm1();
    FreeGlow();
    Stopped = false;
    TraceMode = false;
}

// Makes the window the active one, the one the keyboard types into. A Wayland client
// cannot ask for that, and a headless Weston has no keyboard to give it: there Qt is
// told directly, as it would be when the compositor gives the window the keyboard.
[[nodiscard]] inline bool Activate()
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        QApplication::setActiveWindow(QtForm1());
        return QApplication::activeWindow() == QtForm1();
    }
    QtForm1()->activateWindow();
    return QTest::qWaitForWindowActive(QtForm1());
}

// Types `key` into the window, as the keyboard does: to the widget that has the focus.
inline void Type(Qt::Key key)
{
    QTest::keyClick(QtForm1()->windowHandle(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
}

// Clicks `widget` where the user would: through the window, at the widget's centre.
inline void Click(QWidget* widget)
{
    QTest::mouseClick(QtForm1()->windowHandle(), Qt::LeftButton, {}, widget->mapTo(QtForm1(), widget->rect().center()));
}

// Presses `button` through the window; when the window has become too small to show
// it, or something covers it, through the button itself, which still ignores the
// press while disabled.
inline void Press(QAbstractButton* button)
{
    const QPoint at = button->mapTo(QtForm1(), button->rect().center());
    if (QtForm1()->isVisible() && QtForm1()->childAt(at) == button)
        QTest::mouseClick(QtForm1()->windowHandle(), Qt::LeftButton, {}, at);
    else
        button->click();
}

// Presses "+" (or calls `begin`, which starts the animation some other way) and calls
// `during` at every event processing inside the animation it starts, until it returns
// true. False when the animation ran away and had to be stopped. Each press has its own
// timer: Qt does not re-enter the slot of a timer that is still running, and a "+"
// pressed from inside `during` starts a new glow in the animation running there.
inline bool Animate(const std::function<bool()>& during, const std::function<void()>& begin = {})
{
    bool done = false, runaway = false;
    const int start = QtForm1()->Canvas->Received;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (Glow && QtForm1()->Canvas->Received - start > RunawayFrames) {
            runaway = true;
            QtForm1()->Button4Click();
        } else if (!done) {
            done = during();
        }
    });
    timer.start();
    if (begin)
        begin();
    else
        Press(QtForm1()->Button3);
    return !runaway;
}

inline bool OnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// A Wayland client cannot read back what the compositor shows, but the test's own
// Weston lets weston-screenshooter take the whole output (NIVRA_SCREENSHOOTER names it).
inline bool ScreenReadable()
{
    return !OnWayland() || !qEnvironmentVariableIsEmpty("NIVRA_SCREENSHOOTER");
}

// Whether the screen can be read at any moment, inside an animation too. A Wayland
// client's picture reaches the compositor only when its requests are sent, in event
// processing, which would let the animation run on.
inline bool ScreenReadableAtOnce()
{
    return !OnWayland();
}

// The window's client area as the compositor shows it, in the output that Weston's
// screenshooter takes once the compositor has all the window sent: found there by its
// "+" button as the window painted it, since where a window opens is the compositor's
// to decide. Null when it is not found; `where`, if given, takes the client area's
// top-left corner in the output.
inline QImage FromCompositor(QPoint* where = nullptr)
{
    QGuiApplication::sync();
    TForm1* form = QtForm1();
    const auto* painted = dynamic_cast<const QImage*>(form->backingStore()->paintDevice());
    QTemporaryDir folder;
    QProcess shooter;
    shooter.setWorkingDirectory(folder.path());
    shooter.start(qEnvironmentVariable("NIVRA_SCREENSHOOTER"), {});
    if (!painted || !shooter.waitForFinished(10'000) || shooter.exitCode() != 0)
        return {};
    const QStringList shots = QDir(folder.path()).entryList({QStringLiteral("*.png")});
    const QImage output = QImage(QDir(folder.path()).filePath(shots.value(0))).convertToFormat(QImage::Format_RGB32);
    // Both in device pixels, as the window painted them and an output of its scale shows them.
    const qreal ratio = form->devicePixelRatio();
    const QRect plus = QRectF(QPointF(form->Button3->pos()) * ratio, QSizeF(form->Button3->size()) * ratio).toRect();
    const QSize size = (QSizeF(form->size()) * ratio).toSize();
    const QImage button = painted->copy(plus).convertToFormat(QImage::Format_RGB32);
    if (output.isNull() || button.size() != plus.size())
        return {};
    for (int y = plus.y(); y + size.height() - plus.y() <= output.height(); ++y)
        for (int x = plus.x(); x + size.width() - plus.x() <= output.width(); ++x) {
            bool same = true;
            for (int by = 0; by < button.height() && same; ++by)
                same = std::memcmp(output.constScanLine(y + by) + x * 4, button.constScanLine(by),
                                   std::size_t(button.width()) * 4)
                       == 0;
            if (same) {
                if (where)
                    *where = QPoint(x, y) - plus.topLeft();
                return output.copy(QRect(QPoint(x, y) - plus.topLeft(), size));
            }
        }
    return {};
}

// What the window system holds of the window now, in device pixels: on X11 the
// server's copy of the window; offscreen, the platform's window contents, the image
// that QScreen::grabWindow copies from (which copies only the window's size in logical
// pixels of it when the screen is scaled); on Wayland, what the compositor shows.
// Null where the screen cannot be read.
inline QImage OnScreen()
{
    TForm1* form = QtForm1();
    if (OnWayland())
        return FromCompositor();
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        const auto* image = dynamic_cast<const QImage*>(form->backingStore()->paintDevice());
        if (!image)
            return {};
        const QSize size = form->size() * form->devicePixelRatio();
        return image->copy(QRect(QPoint(), size)).convertToFormat(QImage::Format_RGB32);
    }
    return form->screen()->grabWindow(form->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace window

// Stands in for the desktop's opener; may handle events itself, as some do.
class Opener : public QObject {
    Q_OBJECT

public:
    QList<QUrl> Opened;
    bool Pumping = false;

public slots:
    void open(const QUrl& url)
    {
        Opened.append(url);
        if (Pumping)
            QCoreApplication::processEvents();
    }
};

// Skips the rest of a test that looks at the screen where the platform cannot show it.
#define SKIP_UNLESS_SCREEN_READABLE()                                                                                  \
    do {                                                                                                               \
        if (!window::ScreenReadable())                                                                                 \
            QSKIP("a Wayland client cannot read back what the compositor shows");                                      \
    } while (false)

// The same for a test that reads the screen inside an animation.
#define SKIP_UNLESS_SCREEN_READABLE_AT_ONCE()                                                                          \
    do {                                                                                                               \
        if (!window::ScreenReadableAtOnce())                                                                           \
            QSKIP("a Wayland client's frame reaches the compositor only in event processing");                         \
    } while (false)
