// SPDX-License-Identifier: MIT
#include "Form.h"

#include "Accessibility.h"
#include "FixedWindow.h"
#include "HiddenButton.h"
#include "KeyButton.h"
#include "LostWindow.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {

// The form as designed; the buttons keep their distance from its right edge.
constexpr int DesignWidth = 276;
constexpr int DesignHeight = 252;
// At the design width the 17-pixel buttons end at 257 + 17 = 274, two pixels short of the edge,
// while Button1, 19 wide, ends exactly at 276.
constexpr QPoint Button3Pos{257, 8};
constexpr QPoint Button4Pos{257, 32};
constexpr QPoint Button1Pos{257, 56};

// Hands the same button back so that the constructor can build, name and place a child within its
// initialiser list. The button belongs to the parent it was constructed with.
QPushButton* NewButton(QPushButton* button, const char* name, const char* caption, const QRect& geometry)
{
    button->setText(QString::fromLatin1(caption));
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

} // namespace

// The initialisers run in the order the class declares its members, not the order written here:
// InstallAccessibility() comes before any child exists, and Panel1 before Image1 and Label1, which
// take it as their parent.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      AccessibilityInstalled(InstallAccessibility()),
      Canvas(new ClientSurface(this)),
      Button3(NewButton(new KeyButton(QStringLiteral("+"), this), "Button3", "+", {Button3Pos, QSize(17, 17)})),
      Button4(NewButton(new KeyButton(QStringLiteral("-"), this), "Button4", "-", {Button4Pos, QSize(17, 17)})),
      Button1(NewButton(new HiddenButton(this), "Button1", "@", {Button1Pos, QSize(19, 17)})),
      Panel1(new QFrame(this)),
      Image1(new QLabel(Panel1)),
      Label1(new Link(QString::fromLatin1(HomePage), Panel1))
{
    setObjectName(QStringLiteral("Form1"));
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Image1->setObjectName(QStringLiteral("Image1"));
    Label1->setObjectName(QStringLiteral("Label1"));
    setWindowTitle(QStringLiteral("nivra"));
    move(162, 101);
    setFixedSize(DesignWidth, DesignHeight);
    new FixedWindow(this);
    // The form is its QObject parent and deletes it, which also takes its native event filter out
    // of the application.
    new LostWindow(this);

    // Children without a palette of their own inherit this one, so Panel1 fills itself with the
    // same button colour as the form.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    // Falls back to the platform's sans font where the family is absent.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    // In pixels rather than points, so the text keeps its proportion to a layout that is given in
    // pixels.
    font.setPixelSize(11);
    setFont(font);

    // Qt holds back the resize event of a widget that is not shown yet, so the canvas gets its
    // first size here.
    Canvas->setGeometry(rect());
    Canvas->setAccessibleName(tr("Glow"));
    Canvas->setAccessibleDescription(tr("A burst of light that grows frame by frame while it runs"));
    Button3->setToolTip(tr("Start the glow"));
    Button3->setAccessibleName(tr("Start the glow"));
    Button4->setToolTip(tr("Stop the glow"));
    Button4->setAccessibleName(tr("Stop the glow"));
    // Nothing runs yet, so there is nothing to stop; the "-" key has no effect either, since
    // click() on a disabled button does nothing.
    Button4->setEnabled(false);
    DescribeButtons(Button3, Button4);
    // The filter goes on push buttons alone, which is what lets eventFilter cast the watched
    // object to QPushButton.
    for (QPushButton* button : {Button3, Button4})
        button->installEventFilter(this);

    Panel1->setGeometry(24, 48, 217, 153);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The panel lies over the canvas and a plain child paints no background, so without this the
    // glow would show through.
    Panel1->setAutoFillBackground(true);
    Panel1->setAccessibleName(tr("About nivra"));
    // Showing the form shows every child that was not hidden explicitly.
    Panel1->hide();
    Image1->setPixmap(QPixmap(QStringLiteral(":/emblem.png")));
    Image1->move(17, 32);
    Image1->adjustSize();
    Image1->setAccessibleName(tr("Velmo"));
    Image1->setAccessibleDescription(tr("The maker's emblem: a burst of light beside the name Velmo"));
    // The form already has its own copy of the font, so the underline reaches the link alone.
    font.setUnderline(true);
    Label1->setFont(font);
    Label1->move(40, 128);
    Label1->adjustSize();
    Label1->setAccessibleDescription(tr("Opens the maker's web page"));
    connect(Label1, &Link::activated, this, [this] { Label1Click(); });

    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

TForm1::~TForm1()
{
    // Cleared only when it names this very object, so the end of another form leaves it alone.
    if (Form1 == static_cast<MainForm*>(this))
        Form1 = nullptr;
}

void TForm1::resizeEvent(QResizeEvent*)
{
    Canvas->setGeometry(rect());
    // At a width of 300 the shift is 24 and Button3 moves from 257 to 281. FormResize comes last,
    // so what it reads through Button3Left is the new place.
    const QPoint shift(width() - DesignWidth, 0);
    Button3->move(Button3Pos + shift);
    Button4->move(Button4Pos + shift);
    Button1->move(Button1Pos + shift);
    FormResize();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The handler gets the flag by reference and may clear it; the event is then ignored and the
    // window stays open.
    bool CanClose = true;
    FormCloseQuery(CanClose);
    event->setAccepted(CanClose);
}

// A focused button answers Enter as well as Space, as in any desktop program; Qt's
// buttons do so only in dialogs.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the keypad arrives with KeypadModifier, so that one is allowed; with Ctrl,
        // Shift or Alt the key goes on to the button as usual.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & ~Qt::KeypadModifier)) {
            // Repeats of a held key are consumed without a click, so holding Enter presses the
            // button once.
            if (!key->isAutoRepeat())
                static_cast<QPushButton*>(watched)->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// "+" and "-" on the keyboard, in the main row or on the keypad, press the buttons of
// those captions wherever the focus is; a disabled button ignores them, as a click.
void TForm1::keyPressEvent(QKeyEvent* event)
{
    const bool plus = event->key() == Qt::Key_Plus, minus = event->key() == Qt::Key_Minus;
    // Shift is allowed because many layouts need it to type "+"; with Ctrl or Alt the key is
    // passed on.
    if ((plus || minus) && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        if (!event->isAutoRepeat())
            (plus ? Button3 : Button4)->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::Refresh()
{
    Canvas->Clear();
    repaint();
}

QWidget* TForm1::Widget(Control control) const
{
    switch (control) {
    case Control::Button3: return Button3;
    case Control::Button4: return Button4;
    case Control::Button1: return Button1;
    case Control::Panel1: return Panel1;
    }
    // Reached only by a value outside the four cases. SetEnabled and SetVisible use the result
    // unchecked, so a new Control needs its case above.
    return nullptr;
}

void TForm1::SetEnabled(Control control, bool enabled)
{
    Widget(control)->setEnabled(enabled);
}

void TForm1::SetVisible(Control control, bool visible)
{
    Widget(control)->setVisible(visible);
}

// The glow is computed in device pixels, so it stays crisp on dense screens.
std::int32_t TForm1::Button3Left() const
{
    // At a ratio of 1.5, x = 257 gives 385.5, which rounds to 386.
    return qRound(Button3->x() * devicePixelRatio());
}

std::int32_t TForm1::ClientHeight() const
{
    return qRound(height() * devicePixelRatio());
}

void TForm1::OpenHomePage()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(HomePage)));
}
