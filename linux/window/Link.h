// SPDX-License-Identifier: MIT
// The link to the maker's web page: underlined text that follows the link on a click,
// or on Enter or Space when it has the keyboard focus, which it shows with the style's
// focus frame.
#pragma once

#include <QLabel>

class Link final : public QLabel {
    Q_OBJECT

public:
    Link(const QString& text, QWidget* parent);

signals:
    void activated();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
