// SPDX-License-Identifier: MIT
#include "Application.h"

#include "Form.h"
#include "platform/MessagePump.h"

#include <QApplication>
#include <QIcon>

#include <cstdlib>
#include <cstring>

namespace {

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

bool HaveDisplay(int argc, char* argv[])
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    if (IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"))
        return true;
    // Qt's options with one dash or two: a platform, or the X display to use.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i][0] == '-' && argv[i][1] == '-' ? argv[i] + 1 : argv[i];
        if (std::strcmp(arg, "-platform") == 0 || std::strcmp(arg, "-display") == 0)
            return true;
    }
    return false;
#else
    (void)argc;
    (void)argv;
    return true;
#endif
}

void InitApplication()
{
    // The title is the application's name, so that it is the display name Qt reports
    // without being set as one: an explicit display name would be appended to the
    // window's caption, which must stay "nivra".
    QApplication::setApplicationName(QStringLiteral("Velmo nivra"));
    QApplication::setOrganizationName(QStringLiteral("Velmo"));
    QApplication::setApplicationVersion(QStringLiteral(NIVRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("example.velmo.nivra"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/nivra.png")));
    platform::SetMessagePump(HandlePendingEvents);
}

void HandlePendingEvents()
{
    QCoreApplication::processEvents();
    // Nobody sees the frames of a minimised window: the animation waits here, in the
    // events, until the window is shown again or something stops the glow.
    while (Form1 && QtForm1()->isMinimized() && Glow && !Stopped && !TraceMode)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
