// SPDX-License-Identifier: MIT
// The window's real animation loop against the core alone: what showing each frame
// and handling the window's events cost. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise (QT_QPA_PLATFORM=xcb under xvfb-run for X11).
#include "Application.h"
#include "Form.h"

#include "glow/flex.h"
#include "platform/MessagePump.h"
#include "platform/Random.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int Frames = 600; // from a dark glow to a full one, as "+" shows it

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double WindowFps = 0, CoreFps = 0;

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

} // namespace

int main(int argc, char* argv[])
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
        std::printf("\nwindow animation (%s, %d x %d) / core alone: %.2fx the frames per second\n",
                    platform.c_str(), GlowWidth, GlowHeight, WindowFps / CoreFps);
    Form1 = nullptr;
    return 0;
}
