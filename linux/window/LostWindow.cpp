// SPDX-License-Identifier: MIT
#include "LostWindow.h"

#include <QCoreApplication>
#include <QMetaObject>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define NIVRA_XCB_EVENTS 1 // the event structures only: nothing of libxcb is called
#endif

// Sees the raw events of the whole application and closes the form once its X window is destroyed.
// Gone keeps that window's id from then on, so no second close is queued and errors naming the
// window are dropped.
LostWindow::LostWindow(QWidget* window) : QObject(window), Window(window)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

LostWindow::~LostWindow()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool LostWindow::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
#ifdef NIVRA_XCB_EVENTS
    // winId() would create a native window where there is none, so the Created test comes first.
    if (type != "xcb_generic_event_t" || !Window->testAttribute(Qt::WA_WState_Created))
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by a client: 0x91 reads as 0x11, a destroy notice.
    const int kind = event->response_type & ~0x80;
    if (kind == 0) // an error: swallowed when it is about the window that is gone
        return Gone != 0 && static_cast<const xcb_generic_error_t*>(message)->resource_id == Gone;
    if (kind == XCB_DESTROY_NOTIFY && Gone == 0) {
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (destroyed->window == Window->winId()) {
            Gone = destroyed->window;
            // Queued, so that the close runs from the event loop and not inside this filter.
            QMetaObject::invokeMethod(Window, &QWidget::close, Qt::QueuedConnection);
        }
    }
#else
    (void)type;
    (void)message;
#endif
    return false;
}
