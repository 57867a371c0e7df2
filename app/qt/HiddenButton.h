// The trace button: a push button that only the program can press, neither the user
// (nothing shows it) nor assistive technology (it is left out of the window's
// accessible tree and offers no action; see Accessibility.h).
#pragma once

#include <QAccessible>
#include <QPushButton>

class HiddenButton final : public QPushButton {
    Q_OBJECT

public:
    explicit HiddenButton(QWidget* parent) : QPushButton(parent)
    {
        // Running assistive technology may have asked for this button while it was
        // still a plain push button; what it was given then is dropped.
        if (QAccessible::isActive())
            if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(this))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        hide();
    }
};
