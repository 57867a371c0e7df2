// The main window and the animation control. The unit owns at most one glow: it is
// created at the size the window allows, grows inside the "+" handler until "-", a
// resize or closing stops it, and is then freed. A new glow always starts dark.
#pragma once

#include "ClientSurface.h"
#include "glow/flex.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;

class TForm1 final : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The client area, the glow's destination device (Canvas->Handle()).
    ClientSurface* const Canvas;
    QPushButton* const Button3; // "+": starts the animation
    QPushButton* const Button4; // "-": stops it
    QPushButton* const Button1; // "@": the trace run; hidden, nothing shows it
    QFrame* const Panel1;       // the emblem and the link, shown after "-"
    QLabel* const Image1;
    QLabel* const Label1;

    // Event handlers; while an animation runs they are called nested inside it.
    void FormResize();
    void FormCloseQuery(bool& CanClose);
    void Button3Click();
    void Button4Click();
    void Button1Click();
    void Label1Click();

    // Repaints the whole window, which wipes the picture from the client area.
    void Refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The maker's web page; the domain is reserved for examples.
inline constexpr char HomePage[] = "https://velmo.example/nivra";

extern TForm1* Form1;
extern std::unique_ptr<FLClass> Glow;
extern std::int32_t GlowWidth;  // requested size of the next glow, in device pixels,
extern std::int32_t GlowHeight; // set on every resize of the window

// Creates a dark glow of GlowWidth × GlowHeight unless one exists.
void CreateGlow();
// Stops the animation and frees the glow, if any.
void FreeGlow();
// Grows and shows frame after frame until Stopped is set, the glow is gone, or the
// glow cannot grow (its buffers could not be had).
void RunAnimation();
// Asks the desktop to open the home page; the result is ignored.
void OpenHomePage();
