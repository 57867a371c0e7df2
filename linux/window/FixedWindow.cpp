// SPDX-License-Identifier: MIT
#include "FixedWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

namespace {

bool OnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

FixedWindow::FixedWindow(QWidget* window) : QObject(window), Window(window)
{
    window->installEventFilter(this);
}

bool FixedWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Window)
        return false;
    if (event->type() == QEvent::Show && Window->windowHandle() != Handle) {
        // The decorations ask the platform window itself; the widget would hear of it
        // only once the compositor has answered.
        Handle = Window->windowHandle();
        connect(Handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
            if (state == Qt::WindowMaximized)
                Refuse();
        });
    }
    // What the window system says; setWindowState sends one of these as well.
    if (event->type() == QEvent::WindowStateChange && event->spontaneous()
        && (Window->windowState() & Qt::WindowMaximized))
        Refuse();
    return false;
}

void FixedWindow::Refuse()
{
    if (!OnWayland()) {
        if (Window->windowState() & Qt::WindowMaximized)
            Window->setWindowState(Window->windowState() & ~Qt::WindowMaximized);
        return;
    }
    if (Pending)
        return;
    // No frame until the new toplevel; the remap waits for the decoration's click
    // handler, which runs in the very window that is dropped, to return.
    Pending = true;
    Window->setUpdatesEnabled(false);
    QMetaObject::invokeMethod(this, &FixedWindow::Remap, Qt::QueuedConnection);
}

void FixedWindow::Remap()
{
    Pending = false;
    Window->setWindowState(Window->windowState() & ~Qt::WindowMaximized);
    if (Handle)
        Handle->setWindowStates(Handle->windowStates() & ~Qt::WindowMaximized);
    if (Window->isVisible()) {
        Window->hide();
        Window->show();
        ++Remapped;
    }
    Window->setUpdatesEnabled(true); // repaints the whole window
}
