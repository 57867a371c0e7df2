// SPDX-License-Identifier: MIT
// The trace button: a push button that only the program can press, neither the user
// (nothing shows it) nor assistive technology (it is left out of the window's
// accessible tree and offers no action; see Accessibility.h). It is hidden and gets its
// text only once it is whole, so assistive technology never meets a plain push button.
#pragma once

#include <QPushButton>

class HiddenButton final : public QPushButton {
    Q_OBJECT

public:
    explicit HiddenButton(QWidget* parent) : QPushButton(parent) { hide(); }
};
