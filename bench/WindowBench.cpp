// SPDX-License-Identifier: MIT
// The window's real animation loop against the core alone: what showing each frame
// and handling the window's events cost. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise (QT_QPA_PLATFORM=xcb under xvfb-run for X11).
// With --ratio=R it measures a screen of device pixel ratio R (QT_SCALE_FACTOR);
// without, it runs itself at ratios 1, 2 and 3 and sets their figures side by side.
// Any other arguments go to Google Benchmark.
#include "Application.h"
#include "Form.h"

#include "glow/flex.h"
#include "platform/MessagePump.h"
#include "platform/Random.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

namespace {

constexpr int Frames = 600; // from a dark glow to a full one, as "+" shows it

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double WindowFps = 0, CoreFps = 0;
std::string GlowSize; // "w x h" in device pixels

// "+" and, once Frames frames have been shown, "-" from inside the animation.
void Window(benchmark::State& state)
{
    std::int64_t frames = 0;
    double total = 0;
    for (auto _ : state) {
        platform::RandSeed = 0;
        const int start = QtForm1()->Canvas->Received;
        QTimer stop;
        stop.setInterval(0);
        QObject::connect(&stop, &QTimer::timeout, [&] {
            if (QtForm1()->Canvas->Received - start >= Frames) {
                stop.stop();
                QtForm1()->Button4->click();
            }
        });
        stop.start();
        const auto begin = Clock::now();
        QtForm1()->Button3->click(); // returns once "-" has stopped the animation
        const double seconds = Seconds(Clock::now() - begin);
        state.SetIterationTime(seconds);
        frames += QtForm1()->Canvas->Received - start;
        total += seconds;
    }
    WindowFps = double(frames) / total;
    state.SetLabel(GlowSize);
    state.counters["fps"] = WindowFps;
    state.counters["frames"] = double(frames) / double(state.iterations());
}

// The same frames of a glow of the same size, with nothing shown and no events.
void Core(benchmark::State& state)
{
    platform::SetMessagePump(nullptr);
    Stopped = false; // as the animation leaves them
    TraceMode = false;
    double total = 0;
    for (auto _ : state) {
        platform::RandSeed = 0;
        FLClass glow;
        glow.Init(GlowWidth, GlowHeight);
        const auto begin = Clock::now();
        for (int i = 0; i < Frames; ++i)
            glow.Grow();
        const double seconds = Seconds(Clock::now() - begin);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    platform::SetMessagePump(HandlePendingEvents);
    CoreFps = Frames * double(state.iterations()) / total;
    state.counters["fps"] = CoreFps;
}

// What one run at one ratio measured, from Google Benchmark's JSON report.
struct Figures {
    QString glow;      // the glow's size in device pixels
    double window = 0; // frames per second of the animation in the window
    double core = 0;   // of the same frames, the core alone
};

// The medians where there are repetitions, else the one run of each.
Figures ReadReport(const QString& path)
{
    QFile file(path);
    Figures figures;
    if (!file.open(QIODevice::ReadOnly))
        return figures;
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll())[QLatin1String("benchmarks")].toArray()) {
        const QJsonObject run = value.toObject();
        const QString type = run[QLatin1String("run_type")].toString();
        if (type == QLatin1String("aggregate") && run[QLatin1String("aggregate_name")].toString() != QLatin1String("median"))
            continue;
        const double fps = run[QLatin1String("fps")].toDouble();
        if (run[QLatin1String("name")].toString().startsWith(QLatin1String("Window/"))) {
            figures.window = fps;
            figures.glow = run[QLatin1String("label")].toString();
        } else {
            figures.core = fps;
        }
    }
    return figures;
}

// Runs this program once at each ratio with the same arguments, then prints the
// window's frame rates against the one at ratio 1 and against the core alone.
int CompareRatios(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    QTemporaryDir folder;
    const double ratios[] = {1, 2, 3};
    Figures figures[std::size(ratios)];
    for (std::size_t i = 0; i < std::size(ratios); ++i) {
        const QString report = folder.filePath(QStringLiteral("ratio%1.json").arg(ratios[i]));
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  QStringList{QStringLiteral("--ratio=%1").arg(ratios[i])} + arguments
                      + QStringList{QStringLiteral("--benchmark_out=") + report,
                                    QStringLiteral("--benchmark_out_format=json")});
        if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
            std::fprintf(stderr, "nivra-window-bench: the run at device pixel ratio %g failed\n", ratios[i]);
            return 1;
        }
        figures[i] = ReadReport(report);
    }
    if (figures[0].window <= 0)
        return 0; // the window's benchmark was filtered out
    std::printf("\nwindow animation (%s), frames per second by device pixel ratio:\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen"))));
    std::printf("ratio  glow         window  / ratio 1  core alone  window / core\n");
    for (std::size_t i = 0; i < std::size(ratios); ++i) {
        const Figures& f = figures[i];
        std::printf("%-5g  %-11s  %6.0f  %8.2fx", ratios[i], qPrintable(f.glow), f.window, f.window / figures[0].window);
        if (f.core > 0)
            std::printf("  %10.0f  %12.2fx", f.core, f.window / f.core);
        std::printf("\n");
    }
    return 0;
}

// The ratio asked for with --ratio=R, taken out of the arguments.
std::optional<double> TakeRatio(int& argc, char* argv[])
{
    constexpr char flag[] = "--ratio=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            const double ratio = std::atof(argv[i] + std::strlen(flag));
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            return ratio;
        }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::optional<double> ratio = TakeRatio(argc, argv);
    if (!ratio)
        return CompareRatios(argc, argv);
    if (*ratio <= 0) {
        std::fputs("nivra-window-bench: --ratio wants a device pixel ratio above 0\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", QByteArray::number(*ratio));
    QApplication application(argc, argv);
    InitApplication();
    TForm1 form;
    Form1 = &form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fputs("nivra-window-bench: the window was never shown\n", stderr);
        return 1;
    }

    const std::string platform = QApplication::platformName().toStdString();
    GlowSize = std::to_string(GlowWidth) + " x " + std::to_string(GlowHeight);
    benchmark::RegisterBenchmark(("Window/" + platform).c_str(), Window)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
    benchmark::RegisterBenchmark("Core/same_frames", Core)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (WindowFps > 0 && CoreFps > 0)
        std::printf("\nwindow animation (%s, ratio %g, %s) / core alone: %.2fx the frames per second\n",
                    platform.c_str(), form.devicePixelRatio(), GlowSize.c_str(), WindowFps / CoreFps);
    std::fflush(stdout);
    Form1 = nullptr;
    return 0;
}
