// SPDX-License-Identifier: MIT
// The main window on Qt Widgets: the controls as designed, and the toolkit's events
// turned into the handlers' calls. What the handlers do is the unit's own
// (control/nivramain.h); this form only carries it out on its widgets.
#pragma once

#include "ClientSurface.h"
#include "Link.h"
#include "nivramain.h"

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

class TForm1 final : public QWidget, public MainForm {
    Q_OBJECT

    // First of all the members, so that the controls get the window's interfaces.
    const bool AccessibilityInstalled;

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The client area, the glow's destination device.
    ClientSurface* const Canvas;
    QPushButton* const Button3; // "+": starts the animation
    QPushButton* const Button4; // "-": stops it
    QPushButton* const Button1; // "@": the trace run; hidden, nothing shows it
    QFrame* const Panel1;       // the emblem and the link, shown after "-"
    QLabel* const Image1;       // the maker's emblem
    Link* const Label1;         // the link to the maker's web page

    platform::HDC CanvasHandle() override { return Canvas->Handle(); }
    bool CanvasHoldsPicture() const override { return !Canvas->Picture().isNull(); }
    void Refresh() override;

protected:
    void SetEnabled(Control control, bool enabled) override;
    void SetVisible(Control control, bool visible) override;
    std::int32_t Button3Left() const override;
    std::int32_t ClientHeight() const override;
    void OpenHomePage() override;

    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* Widget(Control control) const;
};

// The main window as the Qt front end made it.
inline TForm1* QtForm1()
{
    return static_cast<TForm1*>(Form1);
}
