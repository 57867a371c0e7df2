// SPDX-License-Identifier: MIT
#include "StartUp.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {

// Qt's own window system plugins and the Debian package each comes in.
struct KnownPlatform {
    const char* Name;
    const char* Package;
};
// A plugin Qt could not find counts as missing when its name is listed here, with Package as the
// thing to install, and as unknown otherwise.
constexpr KnownPlatform KnownPlatforms[] = {
    {"xcb", "qt6-qpa-plugins"},
    {"wayland", "qt6-wayland"},
    {"wayland-egl", "qt6-wayland"},
    {"wayland-xcomposite-egl", "qt6-wayland"},
    {"wayland-xcomposite-glx", "qt6-wayland"},
    {"eglfs", "qt6-qpa-plugins"},
    {"linuxfb", "qt6-qpa-plugins"},
    {"minimal", "qt6-qpa-plugins"},
    {"minimalegl", "qt6-qpa-plugins"},
    {"offscreen", "qt6-qpa-plugins"},
    {"vnc", "qt6-qpa-plugins"},
    {"vkkhrdisplay", "qt6-qpa-plugins"},
};

// Gives a pointer into the static table, which stays valid, or null for a name that is not listed.
// The comparison is exact, case included.
const KnownPlatform* Known(const QString& name)
{
    for (const KnownPlatform& platform : KnownPlatforms)
        if (name == QLatin1String(platform.Name))
            return &platform;
    return nullptr;
}

struct HeldMessage {
    QtMsgType Type;
    // A copy, because the context that carries the category is only good during the call to the
    // handler.
    std::string Category;
    QString Text;
};

// What the start-up knows of the command line and what Qt said while opening.
struct Watch {
    QStringList Asked;  // the platform names given to -platform
    QByteArray Display; // the value of -display, if any
    std::vector<HeldMessage> Held;
    QtMessageHandler Previous = nullptr;
    // At -1 nothing is diverted, which makes a second RestoreStandardError() harmless.
    int SavedError = -1; // standard error, while it goes to Captured
    std::FILE* Captured = nullptr;
};
// Qt's message handler is a plain function with no argument for state of its own, so the state is
// reached through this pointer. It is set only from the start of OpenApplication until Release.
Watch* Watching = nullptr;

QByteArray Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? QByteArray(value) : QByteArray();
}

// "xcb:opt=1;wayland" gives xcb and wayland.
QStringList PlatformNames(const QString& value)
{
    QStringList names;
    // Empty items, options and case are all dropped: "XCB:a=1;;vnc" gives xcb and vnc.
    for (const QString& item : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        names << item.section(QLatin1Char(':'), 0, 0).toLower();
    return names;
}

QString Quoted(const QByteArray& text)
{
    return QLatin1Char('"') + QString::fromLocal8Bit(text) + QLatin1Char('"');
}

// The one line for a window system Qt could not open, and the status to end with.
std::pair<QString, int> Explain(const QString& fatal)
{
    static const QRegularExpression tried(QStringLiteral(R"re(Qt platform plugin "([^"]*)"(.*))re"));
    static const QRegularExpression available(QStringLiteral(R"re(Available platform plugins are: ([^\n]*)\.)re"));
    QStringList unreachable, missing, unknown, failed;
    // Sorts each plugin named in Qt's messages by what went wrong. Found but not started:
    // "wayland-egl" goes to unreachable, since its display is the likely cause, and "vnc" to
    // failed. Not found: "eglfs" goes to missing, as the table knows it, and a made-up name to
    // unknown.
    for (const HeldMessage& message : Watching->Held) {
        const QRegularExpressionMatch match = tried.match(message.Text);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        if (match.captured(2).contains(QLatin1String("even though it was found")))
            (name == QLatin1String("xcb") || name.startsWith(QLatin1String("wayland")) ? unreachable : failed) << name;
        else
            (Known(name) ? missing : unknown) << name;
    }
    const QRegularExpressionMatch list = available.match(fatal);
    const QString installed = list.hasMatch() ? list.captured(1) : QStringLiteral("none");

    // A wrong name on the command line comes before every other cause, as it alone ends with
    // status 2. An unknown name that -platform did not give is left for later and ends with status
    // 1.
    for (const QString& name : unknown)
        if (Watching->Asked.contains(name))
            return {QStringLiteral("unknown platform '%1' for -platform; the platforms installed are: %2; "
                                   "try 'nivra --help'")
                        .arg(name, installed),
                    2};
    // The list holds only names that Known() found, so looking the first one up again cannot give
    // null.
    if (!missing.isEmpty())
        return {
            QStringLiteral("Qt's %1 platform plugin is not installed; install %2, or choose another with "
                           "-platform (installed: %3)")
                .arg(Quoted(missing.first().toLocal8Bit()), QLatin1String(Known(missing.first())->Package), installed),
            1};
    if (!unreachable.isEmpty()) {
        QStringList displays, checks;
        bool x11 = false;
        for (const QString& name : unreachable) {
            if (name == QLatin1String("xcb")) {
                x11 = true;
                // A display given with -display takes precedence over the environment, so the line
                // names the one that was really tried.
                const QByteArray display = Watching->Display.isEmpty() ? Environment("DISPLAY") : Watching->Display;
                displays << (display.isEmpty() ? QStringLiteral("an X display (DISPLAY is not set)")
                                               : QStringLiteral("the X display ") + Quoted(display));
                checks << QStringLiteral("DISPLAY (or -display) and XAUTHORITY");
            } else {
                // Wayland clients fall back to the socket wayland-0 when the variable is not set,
                // so that is the name to report.
                const QByteArray display = Environment("WAYLAND_DISPLAY");
                displays << QStringLiteral("the Wayland display ")
                                + Quoted(display.isEmpty() ? QByteArray("wayland-0") : display);
                checks << QStringLiteral("that WAYLAND_DISPLAY names a compositor's socket in XDG_RUNTIME_DIR");
            }
        }
        // Several Wayland plugins may have been tried in turn, and each adds the same display and
        // the same check; the line should mention them once.
        displays.removeDuplicates();
        checks.removeDuplicates();
        // A private X server helps where no X display could be had; a compositor that
        // is not there is one to start, or X11 (-platform xcb) is the way around it.
        return {QStringLiteral("cannot open %1; check %2, %3")
                    .arg(displays.join(QLatin1String(" or ")), checks.join(QLatin1String(", ")),
                         x11 ? QStringLiteral("or run it under xvfb-run")
                             : QStringLiteral("or use X11 with -platform xcb")),
                1};
    }
    if (!unknown.isEmpty())
        return {QStringLiteral("no platform plugin %1, as QT_QPA_PLATFORM asks; the platforms installed are: %2")
                    .arg(Quoted(unknown.first().toLocal8Bit()), installed),
                1};
    if (!failed.isEmpty())
        return {QStringLiteral("the %1 platform did not start; choose another with -platform (installed: %2)")
                    .arg(Quoted(failed.first().toLocal8Bit()), installed),
                1};
    // No held message put a plugin in any of the lists, so the first line of Qt's own text has to
    // do.
    return {QStringLiteral("cannot open the window system: ") + fatal.section(QLatin1Char('\n'), 0, 0), 1};
}

void RestoreStandardError()
{
#if defined(Q_OS_UNIX)
    if (Watching->SavedError >= 0) {
        // Flushed while the descriptor still leads to the capture file, so buffered text does not
        // slip out to the real standard error.
        std::fflush(stderr);
        dup2(Watching->SavedError, STDERR_FILENO);
        close(Watching->SavedError);
        Watching->SavedError = -1;
    }
#endif
}

// Stands in for Qt's handler while the application opens. Ordinary messages are stored in order,
// for Explain to read or Release to pass on; a fatal one is turned into a single line and ends the
// process here, so Held never contains one.
void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        Watching->Held.push_back({type, context.category ? context.category : "", text});
        return;
    }
    const auto [line, status] = Explain(text);
    RestoreStandardError(); // what the libraries said is dropped with Qt's messages
    std::fprintf(stderr, "nivra: %s\n", line.toLocal8Bit().constData());
    // _Exit runs no exit handlers and need not flush the streams, so the line is written out
    // first.
    std::fflush(stderr);
    std::_Exit(status); // where Qt would abort; nothing is left to tidy
}

// Passes on what was held back, as it would have come.
void Release()
{
    // The former handler has to be back before the loop below, or qt_message_output would come
    // round to HoldMessage and add to the very list being walked.
    qInstallMessageHandler(Watching->Previous);
    RestoreStandardError();
    // Null when no temporary file could be had or the redirection failed; the libraries then wrote
    // straight to standard error and there is nothing to copy.
    if (Watching->Captured) {
        std::rewind(Watching->Captured);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, Watching->Captured)) > 0;)
            std::fwrite(buffer, 1, n, stderr);
        std::fclose(Watching->Captured);
    }
    for (const HeldMessage& message : Watching->Held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.Category.c_str());
        qt_message_output(message.Type, context, message.Text);
    }
    delete Watching;
    Watching = nullptr;
}

// Fewer bits a pixel than Qt's X11 painting takes: it paints nothing there.
bool CannotPaint(QString& line)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A depth of 8 is refused, while 15, 16 and 24 pass. With no screen to ask, nothing is
    // refused.
    if (!screen || screen->depth() >= 15)
        return false;
    const QByteArray display = Watching->Display.isEmpty() ? Environment("DISPLAY") : Watching->Display;
    line = QStringLiteral("the X display %1 has %2 bits a pixel, and nivra needs at least 15; run the X server "
                          "at depth 24 (Xvfb -screen 0 800x600x24, vncserver -depth 24)")
               .arg(Quoted(display))
               .arg(screen->depth());
    return true;
}

} // namespace

bool ScaleFactorRefused(std::string& line)
{
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return false;
    const QByteArray value = qgetenv("QT_SCALE_FACTOR");
    if (value.trimmed().isEmpty())
        return false; // empty is unset to Qt
    bool number = false;
    const double factor = value.toDouble(&number); // read as Qt reads it
    // "inf" and "nan" parse as numbers too, hence the test for a finite value. "1.5" passes; "0",
    // "-1", "inf" and "two" are refused.
    if (number && std::isfinite(factor) && factor > 0)
        return false;
    line = "QT_SCALE_FACTOR is '" + value.toStdString() + "'; it must be a positive number, such as 2 or 1.5";
    return true;
}

std::unique_ptr<QApplication> OpenApplication(int& argc, char* argv[])
{
    Watching = new Watch;
    // Read before QApplication is made, since it removes the options it knows from argv. The bound
    // leaves out an option in last place, which has no value to read.
    for (int i = 1; i + 1 < argc; ++i) {
        // Two dashes count as one: "--platform" is compared from its second dash on.
        const char* arg = argv[i][0] == '-' && argv[i][1] == '-' ? argv[i] + 1 : argv[i];
        if (std::strcmp(arg, "-platform") == 0)
            Watching->Asked << PlatformNames(QString::fromLocal8Bit(argv[++i]));
        else if (std::strcmp(arg, "-display") == 0)
            Watching->Display = argv[++i];
    }
    // Installed before the application is constructed, because the plugins are loaded, and
    // complained about, in that constructor.
    Watching->Previous = qInstallMessageHandler(HoldMessage);
#if defined(Q_OS_UNIX)
    // The X and Wayland libraries write to standard error themselves.
    std::fflush(stderr);
    Watching->Captured = std::tmpfile();
    if (Watching->Captured) {
        // Keeps a duplicate of the real standard error, then points the descriptor at the
        // temporary file. If either step fails both are undone, and the start goes on with nothing
        // captured.
        Watching->SavedError = dup(STDERR_FILENO);
        if (Watching->SavedError < 0 || dup2(fileno(Watching->Captured), STDERR_FILENO) < 0) {
            if (Watching->SavedError >= 0)
                close(Watching->SavedError);
            Watching->SavedError = -1;
            std::fclose(Watching->Captured);
            Watching->Captured = nullptr;
        }
    }
#endif
    // Does not return when no platform can be opened: Qt's fatal message reaches HoldMessage,
    // which ends the process.
    auto application = std::make_unique<QApplication>(argc, argv);
    QString line;
    // Has to come before Release, which deletes the Watch whose Display is read here.
    const bool refused = CannotPaint(line);
    Release();
    if (refused) {
        std::fprintf(stderr, "nivra: %s\n", line.toLocal8Bit().constData());
        return nullptr;
    }
    return application;
}
