// SPDX-License-Identifier: MIT
#include "Accessibility.h"

#include "Form.h"
#include "HiddenButton.h"
#include "Link.h"

#include <QAccessibleWidget>
#include <QPushButton>

namespace {

// The form, whose children are all its child widgets but the hidden trace button.
class FormAccessible final : public QAccessibleWidget {
public:
    explicit FormAccessible(TForm1* form) : QAccessibleWidget(form, QAccessible::Window), Form(form) {}

    int childCount() const override { return int(Children().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QWidgetList children = Children();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        return int(Children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QWidgetList Children() const
    {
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
        QAccessible::State state;
        state.invisible = true;
        state.disabled = true;
        return state;
    }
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
        if (action == pressAction())
            emit static_cast<Link*>(widget())->activated();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* Factory(const QString&, QObject* object)
{
    if (auto* form = qobject_cast<TForm1*>(object))
        return new FormAccessible(form);
    if (auto* link = qobject_cast<Link*>(object))
        return new LinkAccessible(link);
    if (auto* button = qobject_cast<HiddenButton*>(object))
        return new HiddenAccessible(button);
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    static const bool installed = (QAccessible::installFactory(Factory), true);
    (void)installed;
}

void DescribeButtons(QPushButton* start, QPushButton* stop)
{
    start->setAccessibleDescription(
        QObject::tr("Starts the glow. The + key presses it too, in the main row or on the keypad"));
    stop->setAccessibleDescription(
        QObject::tr("Stops the glow. The - key presses it too, in the main row or on the keypad"));
}
