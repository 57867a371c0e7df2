// SPDX-License-Identifier: MIT
// The window program under any sequence of clicks, resizes and closes at any moment of
// an animation. "-", "+", the link, the trace run, resizes (tiny and empty ones too) and
// closing arrive from timers that fire inside the event processing at the end of a
// frame, at moments drawn from a seeded generator. After every sequence at most one
// glow is alive, the buttons and the panel are as the handlers left them, and the event
// loop still answers.
//
// The seed is printed first; NIVRA_STRESS_SEED=<seed> repeats a run (moments drawn in
// milliseconds depend on the clock as well).
#include "SizeHintNotes.h"
#include "WindowDriver.h"
#include "platform/MessagePump.h"
#include "platform/Random.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#ifdef NIVRA_COUNT_GLOWS
// The linker routes every operator new and delete of nivra's own code (not Qt's)
// through these wrappers, so the test sees each glow made and freed. Nothing else
// nivra allocates has the size of an FLClass.
namespace {

std::array<std::atomic<void*>, 16> GlowBlocks{};
std::atomic<int> GlowsAlive{0};

void Noted(void* p)
{
    ++GlowsAlive;
    for (auto& slot : GlowBlocks) {
        void* empty = nullptr;
        if (slot.compare_exchange_strong(empty, p))
            return;
    }
}

void Dropped(void* p)
{
    for (auto& slot : GlowBlocks) {
        void* held = p;
        if (p && slot.compare_exchange_strong(held, nullptr)) {
            --GlowsAlive;
            return;
        }
    }
}

} // namespace

extern "C" {
void* __real__Znwm(std::size_t size);
void __real__ZdlPv(void* p) noexcept;
void __real__ZdlPvm(void* p, std::size_t size) noexcept;

void* __wrap__Znwm(std::size_t size)
{
    void* p = __real__Znwm(size);
    if (size == sizeof(FLClass))
        Noted(p);
    return p;
}

void __wrap__ZdlPv(void* p) noexcept
{
    Dropped(p);
    __real__ZdlPv(p);
}

void __wrap__ZdlPvm(void* p, std::size_t size) noexcept
{
    if (size == sizeof(FLClass))
        Dropped(p);
    __real__ZdlPvm(p, size);
}
}

namespace {

int LiveGlows()
{
    return GlowsAlive.load();
}

} // namespace
#else
namespace {

// Without the linker's help only the owner can be asked.
int LiveGlows()
{
    return Glow ? 1 : 0;
}

} // namespace
#endif

using namespace window;

namespace {

// Turns a hang into a failure: when nothing has moved on for this long, says where it
// was and aborts. Only a loop that never lets events in keeps one step that long.
constexpr std::chrono::seconds StuckAfter{30};

class Watchdog {
public:
    Watchdog() : Thread([this] { Watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(Mutex);
            Done = true;
        }
        Wake.notify_one();
        Thread.join();
    }

    // Marks progress; `where` is printed if the next mark does not come in time.
    void Pet(std::string where)
    {
        std::lock_guard lock(Mutex);
        Where = std::move(where);
        ++Pets;
    }

private:
    void Watch()
    {
        std::unique_lock lock(Mutex);
        for (;;) {
            const std::uint64_t pets = Pets;
            if (Wake.wait_for(lock, StuckAfter, [&] { return Done || Pets != pets; })) {
                if (Done)
                    return;
                continue;
            }
            std::fprintf(stderr, "StressTest: no progress for %lld s at %s\n",
                         static_cast<long long>(StuckAfter.count()), Where.c_str());
            std::fflush(stderr);
            std::abort();
        }
    }

    std::mutex Mutex;
    std::condition_variable Wake;
    std::string Where = "start";
    std::uint64_t Pets = 0;
    bool Done = false;
    std::thread Thread; // last: starts once the rest is set up
};

// The glow's pump, counted: how many calls so far, and whether one is running now.
int Pumps = 0;
int PumpDepth = 0;

void CountingPump()
{
    ++Pumps;
    ++PumpDepth;
    HandlePendingEvents();
    --PumpDepth;
}

std::uint32_t Fnv(const char* text, std::uint32_t h = 2166136261u)
{
    for (; text && *text; ++text)
        h = (h ^ static_cast<unsigned char>(*text)) * 16777619u;
    return h;
}

// Clicks the link through the window where the user can see it, else calls its handler.
void ClickLink()
{
    const QPoint at = QtForm1()->Label1->mapTo(QtForm1(), QtForm1()->Label1->rect().center());
    if (QtForm1()->isVisible() && QtForm1()->childAt(at) == QtForm1()->Label1)
        QTest::mouseClick(QtForm1()->windowHandle(), Qt::LeftButton, {}, at);
    else
        QtForm1()->Label1Click();
}

// Resizes the window as the window system would, once. The offscreen platform resizes
// at once and also queues the new geometry, which the next event processing hands on;
// with several resizes queued it would replay the older sizes, so it is let through now.
void ResizeTo(const QSize& size)
{
    QtForm1()->setFixedSize(size);
    QCoreApplication::processEvents();
}

// The event loop still runs: an event posted now is handled by the next processing.
bool Answering()
{
    bool answered = false;
    QMetaObject::invokeMethod(
        QtForm1(), [&] { answered = true; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    return answered;
}

// Where the handlers leave the window.
struct State {
    bool glow;  // a glow exists
    bool plus;  // "+" enabled (and "-" disabled)
    bool panel; // the panel shown
};

// After "-"; and after a resize stopped the animation, or "+" found a glow that cannot grow.
constexpr State AfterStop{false, true, true};
constexpr State IdleGlow{true, false, false};

// Empty when the window is in `state` and nothing but Glow holds a glow.
QString Mismatch(const State& state)
{
    QStringList wrong;
    if (LiveGlows() != (Glow ? 1 : 0))
        wrong << QStringLiteral("%1 glows alive, Glow %2").arg(LiveGlows()).arg(QLatin1String(Glow ? "set" : "empty"));
    if (bool(Glow) != state.glow)
        wrong << QStringLiteral("Glow %1").arg(QLatin1String(Glow ? "set" : "empty"));
    if (QtForm1()->Button3->isEnabled() != state.plus)
        wrong << QStringLiteral("\"+\" %1").arg(QLatin1String(state.plus ? "disabled" : "enabled"));
    if (QtForm1()->Button4->isEnabled() == state.plus)
        wrong << QStringLiteral("\"-\" %1").arg(QLatin1String(state.plus ? "enabled" : "disabled"));
    if (QtForm1()->Panel1->isHidden() == state.panel)
        wrong << QStringLiteral("panel %1").arg(QLatin1String(state.panel ? "hidden" : "shown"));
    return wrong.join(QStringLiteral(", "));
}

// The glow side a window of the current size asks for, in device pixels.
int SideForWindow()
{
    const qreal ratio = QtForm1()->devicePixelRatio();
    return std::min(qRound(QtForm1()->Button3->x() * ratio), qRound(QtForm1()->height() * ratio));
}

} // namespace

class StressTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void stopAtAnyMoment_data();
    void stopAtAnyMoment();
    void resizeAtAnyMoment_data();
    void resizeAtAnyMoment();
    void closeAtAnyMoment();
    void traceRightAfterStop_data();
    void traceRightAfterStop();
    void traceThenResizeInsideAnimation();
    void linkDuringAnimation_data();
    void linkDuringAnimation();
    void glowThatCannotGrow_data();
    void glowThatCannotGrow();
    void anySequence_data();
    void anySequence();

private:
    void Animate(const std::function<bool(int)>& during);
    void Fail(const QString& what);
    QString Where() const;
    QSize AnySize(bool tiny);
    void OrdinaryWindow(int largest);
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(Rng); }
    void Reopen();

    std::uint32_t Seed = 1;
    std::mt19937 Rng;
    int Cycle = 0;
    QString Fault; // the first thing that went wrong inside an event processing
    Opener Desktop;
    std::unique_ptr<Watchdog> Dog;
};

// Presses "+" and, at every event processing of the glow's pump inside the animation
// it starts, calls `during` with the number of pump calls since the press, until it
// returns true.
void StressTest::Animate(const std::function<bool(int)>& during)
{
    const int pumps = Pumps;
    const bool stopped = window::Animate([&] {
        if (PumpDepth == 0)
            return false; // handled outside the glow's pump: not animating
        if (LiveGlows() != (Glow ? 1 : 0))
            Fail(QStringLiteral("%1 glows alive during the animation").arg(LiveGlows()));
        return during(Pumps - pumps);
    });
    if (!stopped)
        Fail(QStringLiteral("the animation ran away"));
}

void StressTest::Fail(const QString& what)
{
    if (Fault.isEmpty())
        Fault = Where() + what;
}

QString StressTest::Where() const
{
    return QStringLiteral("seed %1, cycle %2: ").arg(Seed).arg(Cycle);
}

// A client size: mostly ordinary ones, now and then tiny or of no height; `tiny`
// gives only those.
QSize StressTest::AnySize(bool tiny)
{
    QSize size;
    do {
        switch (tiny ? Pick(0, 1) : Pick(0, 7)) {
        case 0: size = QSize(Pick(0, 30), Pick(0, 30)); break;
        case 1: size = QSize(Pick(0, 300), 0); break;
        default: size = QSize(Pick(30, 240), Pick(10, 240)); break;
        }
    } while (size == QtForm1()->size());
    return size;
}

// Resizes the idle window to another ordinary size, at most `largest` wide and high,
// which gives it a new glow that can grow. Small windows keep the cycles quick.
void StressTest::OrdinaryWindow(int largest)
{
    QSize size;
    do
        size = QSize(Pick(60, largest), Pick(40, largest));
    while (size == QtForm1()->size());
    ResizeTo(size);
}

// A new run of the program after the window was closed.
void StressTest::Reopen()
{
    Close();
    QVERIFY(Open());
}

void StressTest::initTestCase()
{
    DropSizeHintNotes();
    InitApplication();
    platform::SetMessagePump(CountingPump);
    if (const char* seed = std::getenv("NIVRA_STRESS_SEED"); seed && *seed)
        Seed = static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 0));
    qInfo("seed %u; NIVRA_STRESS_SEED=%u repeats this run", Seed, Seed);
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &Desktop, "open");
    Dog = std::make_unique<Watchdog>();
}

void StressTest::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    Dog.reset();
}

void StressTest::init()
{
    // Each case draws its own moments, so one run on its own draws the same ones.
    const std::uint32_t tag = Fnv(QTest::currentDataTag(), Fnv(QTest::currentTestFunction()));
    std::seed_seq seeds{Seed, tag};
    Rng.seed(seeds);
    Cycle = 0;
    Fault.clear();
    Desktop.Opened.clear();
    Desktop.Pumping = false;
    QVERIFY(Open());
    QVERIFY2(LiveGlows() == 1 && Glow && Glow->ColorBuf.Ready, "the first resize makes one glow");
}

void StressTest::cleanup()
{
    Close();
    QCOMPARE(LiveGlows(), 0);
}

void StressTest::stopAtAnyMoment_data()
{
    QTest::addColumn<bool>("inMilliseconds");
    QTest::addColumn<int>("latest"); // pump calls, or milliseconds
    QTest::addColumn<int>("cycles");

    QTest::newRow("after 1 to 8 pump calls") << false << 8 << 200;
    QTest::newRow("after 0 to 3 ms") << true << 3 << 100;
}

void StressTest::stopAtAnyMoment()
{
    QFETCH(bool, inMilliseconds);
    QFETCH(int, latest);
    QFETCH(int, cycles);

    for (Cycle = 0; Cycle < cycles; ++Cycle) {
        Dog->Pet(qPrintable(Where() + QLatin1String(QTest::currentTestFunction())));
        if (Pick(0, 3) == 0)
            OrdinaryWindow(276);
        // In pump calls, or in nanoseconds.
        const std::int64_t moment = inMilliseconds ? Pick(0, latest * 1000) * std::int64_t{1000} : Pick(1, latest);
        QElapsedTimer clock;
        clock.start();
        int shownAtStop = -1;
        Animate([&](int pumps) {
            if (inMilliseconds ? clock.nsecsElapsed() < moment : pumps < moment)
                return false;
            shownAtStop = QtForm1()->Canvas->Received;
            Press(QtForm1()->Button4);
            return true;
        });

        QVERIFY2(Fault.isEmpty(), qPrintable(Fault));
        QVERIFY2(shownAtStop >= 0, qPrintable(Where() + "\"-\" was never pressed"));
        QVERIFY2(QtForm1()->Canvas->Received == shownAtStop, qPrintable(Where() + "a frame was shown after \"-\""));
        const QString wrong = Mismatch(AfterStop);
        QVERIFY2(wrong.isEmpty(), qPrintable(Where() + wrong));
        QVERIFY2(Answering(), qPrintable(Where() + "the event loop does not answer"));
    }
}

void StressTest::resizeAtAnyMoment_data()
{
    QTest::addColumn<bool>("tiny");
    QTest::addColumn<int>("cycles");

    QTest::newRow("to any size") << false << 100;
    QTest::newRow("to tiny and empty sizes") << true << 60;
}

void StressTest::resizeAtAnyMoment()
{
    QFETCH(bool, tiny);
    QFETCH(int, cycles);

    for (Cycle = 0; Cycle < cycles; ++Cycle) {
        Dog->Pet(qPrintable(Where() + QLatin1String(QTest::currentTestFunction())));
        // From an ordinary window, resized while idle.
        OrdinaryWindow(240);
        QVERIFY2(Glow && Glow->ColorBuf.Ready, qPrintable(Where() + "no glow after an idle resize"));

        const int moment = Pick(1, 12);
        const QSize size = AnySize(tiny);
        int shownAtResize = -1;
        Animate([&](int pumps) {
            if (pumps < moment)
                return false;
            shownAtResize = QtForm1()->Canvas->Received;
            ResizeTo(size);
            return true;
        });

        QVERIFY2(Fault.isEmpty(), qPrintable(Fault));
        QVERIFY2(shownAtResize >= 0, qPrintable(Where() + "the resize never came"));
        QCOMPARE(QtForm1()->size(), size);
        QString wrong = Mismatch(IdleGlow);
        QVERIFY2(wrong.isEmpty(), qPrintable(Where() + wrong));
        // A new glow for the new size; only a ready one shows its dark picture, once.
        const int side = SideForWindow();
        const bool ready = side / 4 > 0;
        QCOMPARE(GlowWidth, side);
        QCOMPARE(GlowHeight, side);
        QCOMPARE(Glow->ColorBuf.Ready, ready);
        if (ready)
            QCOMPARE(QSize(Glow->ColorBuf.Width, Glow->ColorBuf.Height), QSize(side / 4 * 4, side));
        QCOMPARE(QtForm1()->Canvas->Received, shownAtResize + (ready ? 1 : 0));

        Press(QtForm1()->Button4);
        wrong = Mismatch(AfterStop);
        QVERIFY2(wrong.isEmpty(), qPrintable(Where() + wrong));

        // "+" at the new size: a glow that cannot grow returns at once with nothing shown;
        // any other grows, and by the second pump call has shown a frame.
        const int before = QtForm1()->Canvas->Received;
        int ticks = 0;
        Animate([&](int pumps) {
            ++ticks;
            if (pumps < std::max(moment, 2))
                return false;
            Press(QtForm1()->Button4);
            return true;
        });
        QVERIFY2(Fault.isEmpty(), qPrintable(Fault));
        if (!ready) {
            QCOMPARE(ticks, 0);
            QCOMPARE(QtForm1()->Canvas->Received, before);
            wrong = Mismatch(IdleGlow);
            QVERIFY2(wrong.isEmpty(), qPrintable(Where() + wrong));
            QVERIFY(!Glow->ColorBuf.Ready);
            Press(QtForm1()->Button4);
        } else {
            QVERIFY(QtForm1()->Canvas->Received > before);
        }
        wrong = Mismatch(AfterStop);
        QVERIFY2(wrong.isEmpty(), qPrintable(Where() + wrong));
        QVERIFY2(Answering(), qPrintable(Where() + "the event loop does not answer"));
    }
}

void StressTest::closeAtAnyMoment()
{
    for (Cycle = 0; Cycle < 40; ++Cycle) {
        Dog->Pet(qPrintable(Where() + QLatin1String(QTest::currentTestFunction())));
        const int moment = Pick(1, 12);
        bool closed = false;
        Animate([&](int pumps) {
            if (pumps < moment)
                return false;
            QtForm1()->windowHandle()->close();
            closed = true;
            return true;
        });

        QVERIFY2(Fault.isEmpty(), qPrintable(Fault));
        QVERIFY2(closed, qPrintable(Where() + "the close request never came"));
        QVERIFY2(!QtForm1()->isVisible(), qPrintable(Where() + "the window stayed open"));
        // Closing frees the glow and leaves the buttons alone.
        const QString wrong = Mismatch({false, false, false});
        QVERIFY2(wrong.isEmpty(), qPrintable(Where() + wrong));
        QVERIFY2(Answering(), qPrintable(Where() + "the event loop does not answer"));
        Reopen();
        if (QTest::currentTestFailed())
            return;
    }
}

// The trace run leaves TraceMode set and Stopped clear; a resize in the same event
// processing gives the animation still on the stack a new glow, which it must not go
// on growing in trace mode (a trace frame lets no event in: the window would freeze).
void StressTest::traceThenResizeInsideAnimation()
{
    for (Cycle = 0; Cycle < 10; ++Cycle) {
        Dog->Pet(qPrintable(Where() + QLatin1String(QTest::currentTestFunction())));
        OrdinaryWindow(160);
        const int moment = Pick(1, 8);
        Animate([&](int pumps) {
            if (pumps < moment)
                return false;
            QtForm1()->Button1->click(); // hidden, so only its handler can be reached
            ResizeTo(AnySize(false));
            return true;
        });
        QVERIFY2(Fault.isEmpty(), qPrintable(Fault));
        const QString wrong = Mismatch(IdleGlow); // the buttons as the animation left them
        QVERIFY2(wrong.isEmpty(), qPrintable(Where() + wrong));
        QVERIFY2(Answering(), qPrintable(Where() + "the event loop does not answer"));
        Press(QtForm1()->Button4);
    }
}

namespace {

// What ends the animation before the trace run.
enum StopBy : int {
    MinusReturned,       // "-", and "+" has returned
    MinusSameProcessing, // "-", the trace run in the same event processing
    TinyResize,          // a resize to a window too small for a glow
};

} // namespace

void StressTest::traceRightAfterStop_data()
{
    QTest::addColumn<int>("stop"); // a StopBy
    QTest::addColumn<int>("cycles");

    QTest::newRow("once \"+\" has returned") << int(MinusReturned) << 30;
    QTest::newRow("in the processing that delivered \"-\"") << int(MinusSameProcessing) << 30;
    QTest::newRow("after a resize to a window too small for a glow") << int(TinyResize) << 20;
}

void StressTest::traceRightAfterStop()
{
    QFETCH(int, stop);
    QFETCH(int, cycles);

    for (Cycle = 0; Cycle < cycles; ++Cycle) {
        Dog->Pet(qPrintable(Where() + QLatin1String(QTest::currentTestFunction())));
        // The trace paints every ring on screen: small windows keep it quick.
        if (stop != TinyResize)
            OrdinaryWindow(160);
        const int moment = Pick(1, 8);
        int beforeTrace = -1;
        bool traced = false;
        Animate([&](int pumps) {
            if (pumps < moment)
                return false;
            if (stop == TinyResize) {
                ResizeTo(QSize(Pick(0, 22), Pick(0, 252)));
                return true;
            }
            Press(QtForm1()->Button4);
            if (stop == MinusSameProcessing) {
                beforeTrace = QtForm1()->Canvas->Received;
                QtForm1()->Button1->click(); // hidden, so only its handler can be reached
                traced = true;
            }
            return true;
        });
        QVERIFY2(Fault.isEmpty(), qPrintable(Fault));
        const bool ready = Glow ? Glow->ColorBuf.Ready : true;
        QCOMPARE(ready, stop != TinyResize);
        if (!traced) {
            beforeTrace = QtForm1()->Canvas->Received;
            QtForm1()->Button1->click();
        }

        // The trace run hides the panel, frees its glow and leaves the buttons alone.
        const QString wrong = Mismatch({false, stop != TinyResize, false});
        QVERIFY2(wrong.isEmpty(), qPrintable(Where() + wrong));
        QVERIFY(TraceMode);
        if (ready)
            QVERIFY2(QtForm1()->Canvas->Received > beforeTrace, qPrintable(Where() + "the trace showed nothing"));
        else
            QVERIFY2(QtForm1()->Canvas->Received == beforeTrace,
                     qPrintable(Where() + "a glow that is not ready was shown"));

        if (stop == TinyResize) {
            Press(QtForm1()->Button4);
            OrdinaryWindow(160);
        }
        // The next animation is an ordinary one again.
        const int before = QtForm1()->Canvas->Received;
        bool tracing = true;
        Animate([&](int pumps) {
            tracing = TraceMode;
            if (pumps < 2)
                return false;
            Press(QtForm1()->Button4);
            return true;
        });
        QVERIFY2(Fault.isEmpty(), qPrintable(Fault));
        QVERIFY(!tracing);
        QVERIFY(QtForm1()->Canvas->Received > before);
        const QString after = Mismatch(AfterStop);
        QVERIFY2(after.isEmpty(), qPrintable(Where() + after));
        QVERIFY2(Answering(), qPrintable(Where() + "the event loop does not answer"));
    }
}

void StressTest::linkDuringAnimation_data()
{
    QTest::addColumn<bool>("afterStop"); // with "-" in the same processing, the panel shown
    QTest::addColumn<bool>("pumping");   // the opener handles events itself

    QTest::newRow("clicked right after \"-\"") << true << false;
    QTest::newRow("clicked right after \"-\", the opener handling events") << true << true;
    QTest::newRow("its handler, the animation going on") << false << false;
    QTest::newRow("its handler, the animation going on, the opener handling events") << false << true;
}

void StressTest::linkDuringAnimation()
{
    QFETCH(bool, afterStop);
    QFETCH(bool, pumping);
    Desktop.Pumping = pumping;

    constexpr int cycles = 40;
    for (Cycle = 0; Cycle < cycles; ++Cycle) {
        Dog->Pet(qPrintable(Where() + QLatin1String(QTest::currentTestFunction())));
        if (Pick(0, 3) == 0)
            OrdinaryWindow(276);
        const int moment = Pick(1, 8), later = moment + Pick(1, 4);
        int shownAtLink = -1, shownAtStop = -1;
        Animate([&](int pumps) {
            if (pumps < moment || (shownAtLink >= 0 && pumps < later))
                return false;
            if (afterStop) {
                Press(QtForm1()->Button4);
                shownAtLink = QtForm1()->Canvas->Received;
                ClickLink();
                return true;
            }
            if (shownAtLink < 0) {
                shownAtLink = QtForm1()->Canvas->Received;
                ClickLink();
                return false;
            }
            shownAtStop = QtForm1()->Canvas->Received;
            Press(QtForm1()->Button4);
            return true;
        });

        QVERIFY2(Fault.isEmpty(), qPrintable(Fault));
        QVERIFY2(shownAtLink >= 0, qPrintable(Where() + "the link was never clicked"));
        QCOMPARE(int(Desktop.Opened.size()), Cycle + 1);
        QCOMPARE(Desktop.Opened.last(), QUrl(QString::fromLatin1(HomePage)));
        if (!afterStop)
            QVERIFY2(shownAtStop > shownAtLink, qPrintable(Where() + "the animation stopped at the link"));
        const QString wrong = Mismatch(AfterStop);
        QVERIFY2(wrong.isEmpty(), qPrintable(Where() + wrong));
        QVERIFY2(Answering(), qPrintable(Where() + "the event loop does not answer"));
    }
}

void StressTest::glowThatCannotGrow_data()
{
    QTest::addColumn<QSize>("window");   // resized to first, when valid
    QTest::addColumn<int>("side");       // the glow asked for, when not 0
    QTest::addColumn<bool>("fieldLost"); // the intensity field could not be had
    QTest::addColumn<bool>("lasting");   // the next glow cannot grow either
    QTest::addColumn<int>("shown");      // frames "+" shows: the colour picture, if it was had

    QTest::newRow("far beyond memory") << QSize() << 1'000'000 << false << true << 0;
    QTest::newRow("window too narrow: width rounds to 0") << QSize(22, 252) << 0 << false << true << 0;
    QTest::newRow("window narrower than the buttons") << QSize(10, 252) << 0 << false << true << 0;
    QTest::newRow("window of no height") << QSize(276, 0) << 0 << false << true << 0;
    QTest::newRow("window of no size") << QSize(0, 0) << 0 << false << true << 0;
    // The colour picture is there and is shown once, dark; the glow cannot grow.
    QTest::newRow("intensity field lost") << QSize() << 0 << true << false << 1;
}

void StressTest::glowThatCannotGrow()
{
    QFETCH(QSize, window);
    QFETCH(int, side);
    QFETCH(bool, fieldLost);
    QFETCH(bool, lasting);
    QFETCH(int, shown);

    if (window.isValid())
        ResizeTo(window);
    if (side) {
        FreeGlow();
        GlowWidth = GlowHeight = side;
        CreateGlow();
    }
    if (fieldLost)
        Glow->Intensity.Done();
    QVERIFY(Glow && !(Glow->ColorBuf.Ready && Glow->Intensity.Ready));
    const FLClass* spoilt = Glow.get();
    const int frames = QtForm1()->Canvas->Received;
    QString wrong;

    // "+" returns at once: no frame, no event processing; the handler's buttons.
    int ticks = 0;
    Dog->Pet("\"+\" with a glow that cannot grow");
    Animate([&](int) {
        ++ticks;
        Press(QtForm1()->Button4);
        return true;
    });
    QCOMPARE(ticks, 0);
    QCOMPARE(Glow.get(), spoilt);
    wrong = Mismatch(IdleGlow);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QCOMPARE(QtForm1()->Canvas->Received, frames + shown);
    if (shown) {
        const QImage picture = QtForm1()->Canvas->Picture().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                QCOMPARE(picture.pixel(x, y), qRgb(0, 0, 0));
    }
    QVERIFY(Answering());

    // "-" works as always.
    Press(QtForm1()->Button4);
    wrong = Mismatch(AfterStop);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    if (!lasting) {
        // The next glow is whole and grows as ever.
        Dog->Pet("\"+\" after a glow that could not grow");
        Animate([&](int pumps) {
            if (pumps < 3)
                return false;
            Press(QtForm1()->Button4);
            return true;
        });
        QVERIFY2(Fault.isEmpty(), qPrintable(Fault));
        QVERIFY(QtForm1()->Canvas->Received > frames + shown);
        wrong = Mismatch(AfterStop);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        return;
    }

    // "+" again makes another such glow and returns at once too.
    Dog->Pet("\"+\" again with a glow that cannot grow");
    Animate([&](int) {
        ++ticks;
        Press(QtForm1()->Button4);
        return true;
    });
    QCOMPARE(ticks, 0);
    QVERIFY(Glow && !Glow->ColorBuf.Ready);
    wrong = Mismatch(IdleGlow);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    // The trace run frees it, draws nothing and leaves the buttons alone.
    QtForm1()->Button1->click();
    wrong = Mismatch({false, false, false});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    Press(QtForm1()->Button4);
    wrong = Mismatch(AfterStop);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    ClickLink();
    QCOMPARE(Desktop.Opened, QList<QUrl>{QUrl(QString::fromLatin1(HomePage))});

    // The trace run with no glow at all makes one that cannot grow, and frees it.
    QtForm1()->Button1->click();
    wrong = Mismatch({false, true, false});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    QCOMPARE(QtForm1()->Canvas->Received, frames);
    QVERIFY(Answering());
}

namespace {

// What the user, or the window system, can do.
enum class Act { Stop, Start, Resize, Link, Trace, Close };

struct Step {
    Act act;
    int wait; // pump calls to let pass first, inside an animation
    QSize size;
};

QString Name(const Step& step)
{
    switch (step.act) {
    case Act::Stop: return QStringLiteral("-");
    case Act::Start: return QStringLiteral("+");
    case Act::Resize: return QStringLiteral("resize %1x%2").arg(step.size.width()).arg(step.size.height());
    case Act::Link: return QStringLiteral("link");
    case Act::Trace: return QStringLiteral("@");
    case Act::Close: return QStringLiteral("close");
    }
    return {};
}

} // namespace

void StressTest::anySequence_data()
{
    QTest::addColumn<int>("cycles");
    QTest::addColumn<int>("longest");
    QTest::addColumn<bool>("closing"); // a sequence may end in closing the window

    QTest::newRow("short sequences") << 150 << 4 << false;
    QTest::newRow("long sequences, closing now and then") << 60 << 10 << true;
}

// Random sequences of everything at once, each step at a random moment: while an
// animation runs, inside its event processing, several steps in one processing at
// times; otherwise between animations. A "+" inside an animation starts a new glow in
// it, never a second animation inside the first. A model of the handlers says where
// each step must leave the window.
void StressTest::anySequence()
{
    QFETCH(int, cycles);
    QFETCH(int, longest);
    QFETCH(bool, closing);

    for (Cycle = 0; Cycle < cycles; ++Cycle) {
        Dog->Pet(qPrintable(Where() + QLatin1String(QTest::currentTestFunction())));
        std::deque<Step> script{{Act::Start, 0, {}}};
        const int count = Pick(1, longest);
        for (int i = 0; i < count; ++i) {
            constexpr Act acts[] = {Act::Stop,  Act::Stop,   Act::Stop,   Act::Start, Act::Start,
                                    Act::Start, Act::Resize, Act::Resize, Act::Link,  Act::Trace};
            const Act act = acts[Pick(0, int(std::size(acts)) - 1)];
            script.push_back({act, Pick(0, 2) == 0 ? 0 : Pick(1, 4), {}});
        }
        if (closing && Pick(0, 4) == 0)
            script.push_back({Act::Close, Pick(0, 4), {}});

        QStringList done;
        State model{bool(Glow), QtForm1()->Button3->isEnabled(), !QtForm1()->Panel1->isHidden()};
        int opened = 0;
        bool closed = false;

        std::function<bool(int)> tick;
        const auto perform = [&](Step step) {
            if (step.act == Act::Resize)
                step.size = AnySize(false);
            done << Name(step);
            Dog->Pet(qPrintable(Where() + done.join(QStringLiteral(", "))));
            switch (step.act) {
            case Act::Stop:
                if (!model.plus)
                    model = AfterStop;
                Press(QtForm1()->Button4);
                break;
            case Act::Start:
                if (model.plus)
                    model = IdleGlow;
                Animate(tick); // a disabled "+" ignores the press
                break;
            case Act::Resize:
                model.glow = true;
                ResizeTo(step.size);
                if (QtForm1()->size() != step.size)
                    Fail(QStringLiteral("the window did not take %1").arg(Name(step)));
                break;
            case Act::Link:
                ++opened;
                ClickLink();
                break;
            case Act::Trace:
                model.glow = false;
                model.panel = false;
                QtForm1()->Button1->click();
                break;
            case Act::Close:
                model.glow = false;
                closed = true;
                script.clear();
                QtForm1()->windowHandle()->close();
                break;
            }
            const QString wrong = Mismatch(model);
            if (!wrong.isEmpty())
                Fail(QStringLiteral("after %1: %2").arg(done.join(QStringLiteral(", ")), wrong));
            if (PumpDepth > 1)
                Fail(QStringLiteral("after %1: an animation inside another").arg(done.join(QStringLiteral(", "))));
        };
        tick = [&](int) {
            if (script.empty()) {
                perform({Act::Stop, 0, {}}); // nothing left to do: end the animation
                return true;
            }
            if (script.front().wait > 0) {
                --script.front().wait;
                return false;
            }
            do {
                const Step step = script.front();
                script.pop_front();
                perform(step);
            } while (!script.empty() && script.front().wait == 0);
            return false;
        };

        while (!script.empty()) {
            const Step step = script.front();
            script.pop_front();
            perform(step);
        }

        QVERIFY2(Fault.isEmpty(), qPrintable(Fault));
        const QString steps = Where() + done.join(QStringLiteral(", ")) + QStringLiteral(": ");
        QCOMPARE(int(Desktop.Opened.size()), opened);
        Desktop.Opened.clear();
        QVERIFY2(Answering(), qPrintable(steps + "the event loop does not answer"));
        if (closed) {
            QVERIFY2(!QtForm1()->isVisible(), qPrintable(steps + "the window stayed open"));
            QVERIFY2(!Glow && LiveGlows() == 0, qPrintable(steps + "a glow outlived the window"));
            Reopen();
            if (QTest::currentTestFailed())
                return;
        }
    }
}

QTEST_MAIN(StressTest)
#include "StressTest.moc"
