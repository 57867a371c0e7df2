// SPDX-License-Identifier: MIT
#include "Accessibility.h"

#include "ClientSurface.h"
#include "Form.h"
#include "HiddenButton.h"
#include "KeyButton.h"
#include "Link.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QPushButton>

#include <utility>

namespace {

// The form, whose children are all its child widgets but the hidden trace button.
class FormAccessible final : public QAccessibleWidget {
public:
    explicit FormAccessible(TForm1* form) : QAccessibleWidget(form, QAccessible::Window), Form(form) {}

    // The count, child and indexOfChild all go through Children(), so their numbering agrees. The
    // list is built anew on each call, so it follows controls that come and go.
    int childCount() const override { return int(Children().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QWidgetList children = Children();
        if (index < 0 || index >= children.size())
            return nullptr;
        // Qt makes the child's interface on first request, through Factory below, then keeps and
        // owns it.
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        // An object that is no widget casts to null, which the list never holds, so it gives -1,
        // as the hidden button does.
        return int(Children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QWidgetList Children() const
    {
        // Direct children only, in the order the form holds them. A child that is a window of its
        // own, such as a dialog, is left out.
        QWidgetList children;
        for (QObject* object : Form->children())
            if (auto* widget = qobject_cast<QWidget*>(object); widget && !widget->isWindow() && widget != Form->Button1)
                children.append(widget);
        return children;
    }

    TForm1* const Form;
};

// The trace button: no name, no state worth telling, and no action.
class HiddenAccessible final : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* button) : QAccessibleWidget(button, QAccessible::NoRole) {}

    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override
    {
        // Starts from a blank state, not the base class's, so nothing such as focusable shows
        // through.
        QAccessible::State state;
        state.invisible = true;
        state.disabled = true;
        return state;
    }
    // The base class would hand out its action interface here; null keeps callers from finding
    // any.
    void* interface_cast(QAccessible::InterfaceType) override { return nullptr; }
    QStringList actionNames() const override { return {}; }
    void doAction(const QString&) override {}
};

// The link: its address as its name, followed by the press action.
class LinkAccessible final : public QAccessibleWidget {
public:
    explicit LinkAccessible(Link* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Value)
            return static_cast<Link*>(widget())->text();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& action) override
    {
        // Emits the link's own signal directly, with no mouse or key event made up. Other actions,
        // such as setting the focus, stay with the base class.
        if (action == pressAction())
            emit static_cast<Link*>(widget())->activated();
        else
            QAccessibleWidget::doAction(action);
    }
};

// "+" and "-": a button whose press action names the key that presses it as well.
// Pressed as Qt presses a button for assistive technology: an animated click, which
// a disabled button ignores.
class ButtonAccessible final : public QAccessibleWidget {
public:
    ButtonAccessible(QPushButton* button, QString key)
        : QAccessibleWidget(button, QAccessible::Button),
          Key(std::move(key))
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // The base class's state does not tell whether a button is held down; this also shows an
        // animated click while it lasts.
        state.pressed = Button()->isDown();
        return state;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // animateClick returns before the click is complete: the release and the clicked signal
        // follow from a timer, so the caller does not wait for what they start.
        if (Button()->isEnabled())
            Button()->animateClick();
    }

    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction())
            return {Key};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    // The cast holds because the constructor accepts nothing but a QPushButton.
    QPushButton* Button() const { return static_cast<QPushButton*>(widget()); }

    const QString Key;
};

// Qt calls this for an object that has no interface yet, and takes ownership of what is returned.
// The class name is ignored, as the casts decide; null leaves the object to Qt's other factories.
QAccessibleInterface* Factory(const QString&, QObject* object)
{
    if (auto* form = qobject_cast<TForm1*>(object))
        return new FormAccessible(form);
    if (auto* surface = qobject_cast<ClientSurface*>(object))
        return new QAccessibleWidget(surface, QAccessible::Animation);
    // QFrame is also the base of other widgets, labels among them, so the object name picks out
    // the panel; other frames fall through to the tests below.
    if (auto* panel = qobject_cast<QFrame*>(object); panel && panel->objectName() == QLatin1String("Panel1"))
        return new QAccessibleWidget(panel, QAccessible::Grouping);
    if (auto* button = qobject_cast<KeyButton*>(object))
        return new ButtonAccessible(button, button->Key);
    if (auto* link = qobject_cast<Link*>(object))
        return new LinkAccessible(link);
    if (auto* button = qobject_cast<HiddenButton*>(object))
        return new HiddenAccessible(button);
    return nullptr;
}

} // namespace

bool InstallAccessibility()
{
    // A function's static is initialised once, so later calls do not install the factory again.
    // The comma supplies the true, since installFactory returns nothing.
    static const bool installed = (QAccessible::installFactory(Factory), true);
    return installed;
}

void DescribeButtons(QPushButton* start, QPushButton* stop)
{
    // Set on the widget itself, where QAccessibleWidget looks for it, so ButtonAccessible needs no
    // text() of its own.
    start->setAccessibleDescription(
        QObject::tr("Starts the glow. The + key presses it too, in the main row or on the keypad"));
    stop->setAccessibleDescription(
        QObject::tr("Stops the glow. The - key presses it too, in the main row or on the keypad"));
}
