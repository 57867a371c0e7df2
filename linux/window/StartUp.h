// SPDX-License-Identifier: MIT
// Opens the window system as QApplication does, but where Qt would abort (a display
// that cannot be reached or refuses us, a platform plugin that is missing or unknown)
// the program ends with one line naming the display or plugin and what to do: status
// 1, or 2 for a name given to -platform that is no platform at all. A display nivra
// cannot paint on (an X screen of fewer than 15 bits a pixel) is refused the same way.
// What Qt and the window system's libraries say while opening is held back, and passed
// on as it came once the window system is open.
#pragma once

#include <QApplication>

#include <memory>

// The application on an open window system; null, after the line on standard error,
// when the display is one nivra cannot paint on. Call it where the QApplication would
// be made, with the same arguments, which must outlive it.
std::unique_ptr<QApplication> OpenApplication(int& argc, char* argv[]);
