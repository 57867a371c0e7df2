// SPDX-License-Identifier: MIT
// "+" and "-": push buttons that a key presses as well, wherever the focus is (the
// form turns the key into a click). Assistive technology finds the key as the press
// action's key binding (see Accessibility.h).
#pragma once

#include <QPushButton>
#include <QString>

#include <utility>

class KeyButton final : public QPushButton {
    Q_OBJECT

public:
    KeyButton(QString key, QWidget* parent) : QPushButton(parent), Key(std::move(key)) {}

    const QString Key; // as a key binding reads: "+", "-"
};
