// SPDX-License-Identifier: MIT
// The window's real animation loop against the core alone: what showing each frame
// and handling the window's events cost. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise (QT_QPA_PLATFORM=xcb under xvfb-run for X11).
// With --ratio=R it measures a screen of device pixel ratio R (QT_SCALE_FACTOR);
// without, it runs itself at ratios 1, 2 and 3 in turn, --rounds=N times over, and
// prints the medians. Any other arguments go to Google Benchmark.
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
#include <vector>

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
        if (type == QLatin1String("aggregate")
            && run[QLatin1String("aggregate_name")].toString() != QLatin1String("median"))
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

// The median of `values`; 0 for none.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "median (lowest–highest)" of `values`, with `decimals` digits after the point.
std::string Spread(const std::vector<double>& values, int decimals, const char* unit = "")
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.*f%s (%.*f-%.*f)", decimals, Median(values), unit, decimals, *low, decimals,
                  *high);
    return text;
}

// The argument --name=N taken out of `arguments`; `otherwise` without one.
int TakeCount(QStringList& arguments, const QString& name, int otherwise)
{
    const QString flag = QStringLiteral("--%1=").arg(name);
    for (qsizetype i = 0; i < arguments.size(); ++i)
        if (arguments[i].startsWith(flag)) {
            const int count = arguments.takeAt(i).mid(flag.size()).toInt();
            return count > 0 ? count : otherwise;
        }
    return otherwise;
}

// Runs this program at ratios 1, 2 and 3 in turn, --rounds=N times over (5 unless told),
// so that a busy machine weighs on every ratio alike; each run takes the median of three
// repetitions of the window and of the core, shuffled. Prints a line for each run, then
// the window's frame rates by ratio: medians over the rounds, with the lowest and the
// highest; against ratio 1 and against the core alone, the medians of each round's and
// each run's own quotient.
int CompareRatios(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const int rounds = TakeCount(arguments, QStringLiteral("rounds"), 5);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    platform = platform && *platform ? platform : "offscreen";
    QTemporaryDir folder;
    constexpr double ratios[] = {1, 2, 3};
    constexpr std::size_t n = std::size(ratios);
    std::vector<Figures> runs[n];
    std::printf("window animation (%s) at device pixel ratios 1, 2 and 3, %d rounds:\n", platform, rounds);
    std::fflush(stdout);
    for (int round = 1; round <= rounds; ++round)
        for (std::size_t i = 0; i < n; ++i) {
            const QString report = folder.filePath(QStringLiteral("run.json"));
            QFile::remove(report);
            QProcess run;
            // The figures come in the report; what the run says goes out only if it fails.
            run.setStandardOutputFile(QProcess::nullDevice());
            run.start(QCoreApplication::applicationFilePath(),
                      QStringList{QStringLiteral("--ratio=%1").arg(ratios[i]),
                                  // the window's and the core's runs shuffled together, the median of each
                                  QStringLiteral("--benchmark_repetitions=3"),
                                  QStringLiteral("--benchmark_enable_random_interleaving=true")}
                          + arguments
                          + QStringList{QStringLiteral("--benchmark_out=") + report,
                                        QStringLiteral("--benchmark_out_format=json")});
            if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
                std::fprintf(stderr, "%s", run.readAllStandardError().constData());
                std::fprintf(stderr, "nivra-window-bench: the run at device pixel ratio %g failed\n", ratios[i]);
                return 1;
            }
            const Figures figures = ReadReport(report);
            if (figures.window <= 0)
                return 0; // the window's benchmark was filtered out
            runs[i].push_back(figures);
            std::printf("  round %d, ratio %g, %s: window %.0f, core alone %.0f frames/s\n", round, ratios[i],
                        qPrintable(figures.glow), figures.window, figures.core);
            std::fflush(stdout);
        }
    std::printf("\nwindow animation (%s), frames per second by device pixel ratio, median (lowest-highest) of %d:\n",
                platform, rounds);
    std::printf("%-5s  %-11s  %-17s  %-17s  %-17s  %s\n", "ratio", "glow", "window", "/ ratio 1", "core alone",
                "window / core");
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<double> window, againstOne, core, againstCore;
        for (int round = 0; round < rounds; ++round) {
            const Figures& f = runs[i][round];
            window.push_back(f.window);
            againstOne.push_back(f.window / runs[0][round].window);
            if (f.core > 0) {
                core.push_back(f.core);
                againstCore.push_back(f.window / f.core);
            }
        }
        std::printf("%-5g  %-11s  %-17s  %-17s", ratios[i], qPrintable(runs[i][0].glow), Spread(window, 0).c_str(),
                    Spread(againstOne, 2, "x").c_str());
        if (!core.empty())
            std::printf("  %-17s  %s", Spread(core, 0).c_str(), Spread(againstCore, 2, "x").c_str());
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
        ->MinTime(0.3);
    benchmark::RegisterBenchmark("Core/same_frames", Core)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (WindowFps > 0 && CoreFps > 0)
        std::printf("\nwindow animation (%s, ratio %g, %s) / core alone: %.2fx the frames per second\n",
                    platform.c_str(), form.devicePixelRatio(), GlowSize.c_str(), WindowFps / CoreFps);
    std::fflush(stdout);
    Form1 = nullptr;
    return 0;
}
