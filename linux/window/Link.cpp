// SPDX-License-Identifier: MIT
#include "Link.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

// Makes a label act as a control with a single outcome, the activated signal. The constructor lets
// it take the focus, the key and mouse handlers emit the signal, and painting adds a frame while
// the focus is here. What follows from the signal is up to whoever connects to it.
Link::Link(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void Link::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key activates once; its repeats are still accepted, so they do not travel on to
        // the parent.
        if (!event->isAutoRepeat())
            emit activated();
        event->accept();
        return;
    default: QLabel::keyPressEvent(event);
    }
}

void Link::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that the pointer takes away from the link before the release is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
    QLabel::mouseReleaseEvent(event);
}

void Link::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(backgroundRole());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
