// SPDX-License-Identifier: MIT
// The window's animation left running for minutes, to see whether memory grows with
// time: "+" is pressed in the program's own event loop, and from inside the animation
// the process's resident size (VmRSS, and its peak VmHWM) and the frames shown so far
// are printed now and then; at the end "-" stops it and the program exits. Runs on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise. bench/soak.sh drives it.
//
//   nivra-window-soak [--seconds N] [--every N]
#include "Application.h"
#include "Form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

struct Memory {
    long Rss = -1; // kB
    long Hwm = -1; // kB, the peak so far
};

Memory ReadMemory()
{
    Memory m;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            m.Rss = std::strtol(line.c_str() + 6, nullptr, 10);
        else if (line.rfind("VmHWM:", 0) == 0)
            m.Hwm = std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return m;
}

// One line of the log; bench/soak.sh reads the lines that start with "at".
void Report(double seconds, int frames)
{
    const Memory m = ReadMemory();
    std::printf("at %.1f s: frames %d, VmRSS %ld kB, VmHWM %ld kB\n", seconds, frames, m.Rss, m.Hwm);
    std::fflush(stdout);
}

bool Seconds(const QString& text, int& value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v <= 0)
        return false;
    value = v;
    return true;
}

int Usage(const char* complaint)
{
    std::fprintf(stderr, "nivra-window-soak: %s\nusage: nivra-window-soak [--seconds N] [--every N]\n", complaint);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    // What Qt leaves of the command line once it has taken its own options.
    int total = 180, every = 30;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); i += 2) {
        int* value = args[i] == QLatin1String("--seconds") ? &total
                     : args[i] == QLatin1String("--every") ? &every
                                                           : nullptr;
        if (!value)
            return Usage(qPrintable(QStringLiteral("unknown option %1").arg(args[i])));
        if (i + 1 >= args.size())
            return Usage(qPrintable(QStringLiteral("%1 wants a value").arg(args[i])));
        if (!Seconds(args[i + 1], *value))
            return Usage("a count of seconds must be a whole number above 0");
    }

    InitApplication();
    TForm1 form;
    Form1 = &form;
    form.show();

    int code = 0;
    QTimer::singleShot(0, &form, [&] {
        std::printf("nivra-window-soak: a %d x %d glow on %s for %d s, a line every %d s\n", GlowWidth, GlowHeight,
                    qPrintable(QApplication::platformName()), total, every);
        QElapsedTimer clock;
        clock.start();
        bool early = false, stopped = false;
        int next = every;
        // Fires while the animation runs, at the event processing of the frames.
        QTimer sampler;
        sampler.setInterval(100);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const double seconds = double(clock.elapsed()) / 1000;
            if (stopped)
                return;
            if (!early && seconds >= 1) {
                early = true;
                Report(seconds, form.Canvas->Received);
            }
            if (seconds >= total) {
                Report(seconds, form.Canvas->Received);
                stopped = true;
                form.Button4->click();
            } else if (seconds >= next) {
                Report(seconds, form.Canvas->Received);
                next += every;
            }
        });
        sampler.start();
        form.Button3->click(); // returns once "-" has stopped the animation
        const double seconds = double(clock.elapsed()) / 1000;
        if (!stopped) {
            std::fputs("nivra-window-soak: the animation stopped before its time\n", stderr);
            code = 1;
        }
        std::printf("frames %d in %.1f s (%.0f a second)\n", form.Canvas->Received, seconds,
                    form.Canvas->Received / seconds);
        QCoreApplication::exit(code);
    });
    const int result = QApplication::exec();
    Form1 = nullptr;
    return result != 0 ? result : code;
}
