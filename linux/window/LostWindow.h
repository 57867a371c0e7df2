// SPDX-License-Identifier: MIT
// Ends the program when another X client destroys the main window under it (xdotool
// windowclose, XDestroyWindow): the window closes as if the user had closed it, which
// stops the animation, and the program ends with status 0. The X server's errors for
// the window that is no more (Qt still unmaps and destroys it) are not reported.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QWidget>

class LostWindow final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Watches `window`, a top-level widget, for as long as it lives.
    explicit LostWindow(QWidget* window);
    ~LostWindow() override;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    QWidget* const Window;
    quintptr Gone = 0; // the X window destroyed under us
};
