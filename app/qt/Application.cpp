// SPDX-License-Identifier: MIT
#include "Application.h"

#include "platform/MessagePump.h"

#include <QApplication>
#include <QIcon>
#include <QWidget>

#include <cstdlib>
#include <cstring>

namespace {

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

QtMessageHandler HandlerBeforeShow = nullptr;

// Passes on all but Qt's two lines on the buffer integration that nivra turned away.
void WithoutBufferIntegrationNotes(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && std::strcmp(context.category, "qt.qpa.wayland") == 0
        && (text.startsWith(QLatin1String("Failed to load client buffer integration"))
            || text.startsWith(QLatin1String("Available client buffer integrations"))))
        return;
    if (HandlerBeforeShow)
        HandlerBeforeShow(type, context, text);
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
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    QApplication::setDesktopFileName(QStringLiteral("example.velmo.nivra"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/nivra.png")));
    platform::SetMessagePump(HandlePendingEvents);
}

void ShowWithoutOpenGL(QWidget& window)
{
    // Mesa would triple the start-up's processor time and resident size (docs/design.md).
    // A name no integration has leaves Qt with shared memory; a name of the user's own is
    // kept. The variable goes once Qt has read it, at the first show, so that what nivra
    // starts (the browser for its link) does not inherit it.
    constexpr char Name[] = "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION";
    const bool ours = !IsSet(Name);
    if (ours)
        qputenv(Name, "none");
    HandlerBeforeShow = qInstallMessageHandler(WithoutBufferIntegrationNotes);
    window.show();
    qInstallMessageHandler(HandlerBeforeShow);
    if (ours)
        qunsetenv(Name);
}

void HandlePendingEvents()
{
    QCoreApplication::processEvents();
}
