// SPDX-License-Identifier: MIT
// Keeps a fixed-size window out of the maximized state, whoever asks for it.
//
// On Wayland, Qt's own decorations offer a maximize button on every window, and the
// compositor answers it with a configure of its own size, which Qt acknowledges before
// the window hears of it. From then on every frame the window commits is checked
// against that size and ends the connection, and Weston sends no new configure on a
// request to restore, since the window never showed itself maximized. So from the
// moment the window is asked to maximize it commits no frame, and it is mapped afresh:
// hidden, which drops its toplevel (a commit without a buffer is not checked), and
// shown again as a new toplevel in the normal state. It opens where the compositor
// puts it, as at the start. Elsewhere the window simply asks to be restored.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

class FixedWindow final : public QObject {
    Q_OBJECT

public:
    // Watches `window`, a top-level widget, for as long as it lives.
    explicit FixedWindow(QWidget* window);

    // How many times the window has been mapped afresh.
    int Remapped = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refuse();
    void Remap();

    QWidget* const Window;
    QPointer<QWindow> Handle;
    bool Pending = false; // a remap is queued
};
