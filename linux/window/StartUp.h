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
#include <string>

// The application on an open window system; null, after the line on standard error,
// when the display is one nivra cannot paint on. Call it where the QApplication would
// be made, with the same arguments, which must outlive it.
std::unique_ptr<QApplication> OpenApplication(int& argc, char* argv[]);

// True, with the line to print, when QT_SCALE_FACTOR is set to something that is no
// positive number: Qt would map no window at 0 and one of 65376 pixels square at -1.
// Status 2, as for a bad argument. Call it before OpenApplication.
bool ScaleFactorRefused(std::string& line);
