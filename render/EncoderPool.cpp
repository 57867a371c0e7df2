// SPDX-License-Identifier: MIT
#include "EncoderPool.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

int UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

std::thread QuietThread(std::function<void()> work)
{
    sigset_t quiet, old;
    sigemptyset(&quiet);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&quiet, signal);
    pthread_sigmask(SIG_BLOCK, &quiet, &old); // the new thread starts with this mask
    std::thread thread(std::move(work));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return thread;
}

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

// `bytes` of zeroed memory, rounded up to whole huge pages into `mapped`; if `now`, on
// huge pages where the kernel has them and mapped in at once where it can. Null when
// there is not that much memory to be had.
void* MapZeroed(std::size_t bytes, bool now, std::size_t& mapped)
{
    mapped = (bytes + HugePage - 1) / HugePage * HugePage;
    void* start = ::mmap(nullptr, mapped + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return nullptr;
    // Trimmed to begin on a huge page.
    auto* const raw = static_cast<std::uint8_t*>(start);
    const std::size_t head = (HugePage - reinterpret_cast<std::uintptr_t>(raw) % HugePage) % HugePage;
    if (head)
        ::munmap(raw, head);
    ::munmap(raw + head + mapped, HugePage - head);
    std::uint8_t* const block = raw + head;
    // Both are requests: without them the pages come at the first touch, as ever.
    if (now) {
        ::madvise(block, mapped, MADV_HUGEPAGE);
        ::madvise(block, mapped, MADV_POPULATE_WRITE);
    }
    return block;
}

} // namespace

EncoderPool::EncoderPool(int jobs, int slots, std::size_t inputBytes, bool filledWhole, Work work)
    : Job(std::move(work)),
      Slots(std::size_t(slots)),
      States(std::size_t(slots), State::Free)
{
    Memory = MapZeroed(std::max<std::size_t>(1, inputBytes * Slots.size()), filledWhole, MemoryBytes);
    if (!Memory)
        return;
    for (std::size_t n = 0; n < Slots.size(); ++n)
        Slots[n].Input = {static_cast<std::uint8_t*>(Memory) + n * inputBytes, inputBytes};
    for (int worker = 0; worker < jobs; ++worker)
        Threads.push_back(QuietThread([this, worker] { Encode(worker); }));
}

EncoderPool::~EncoderPool()
{
    Stop();
    for (std::thread& thread : Threads)
        thread.join();
    if (Memory)
        ::munmap(Memory, MemoryBytes);
}

void EncoderPool::Stop()
{
    {
        const std::lock_guard<std::mutex> hold(Lock);
        Stopping = true;
    }
    SlotFree.notify_all();
    WorkReady.notify_all();
    FrameDone.notify_all();
}

EncoderPool::Slot* EncoderPool::Fill()
{
    std::unique_lock<std::mutex> hold(Lock);
    const std::size_t at = std::size_t(FillAt % std::int64_t(Slots.size()));
    SlotFree.wait(hold, [&] { return Stopping || States[at] == State::Free; });
    return Stopping ? nullptr : &Slots[at];
}

void EncoderPool::Filled()
{
    {
        const std::lock_guard<std::mutex> hold(Lock);
        States[std::size_t(FillAt++ % std::int64_t(Slots.size()))] = State::Filled;
    }
    WorkReady.notify_one();
}

void EncoderPool::Encode(int worker)
{
    std::unique_lock<std::mutex> hold(Lock);
    for (;;) {
        // Frames are filled in order, so the oldest filled one is the next to encode.
        WorkReady.wait(hold, [&] {
            return Stopping || States[std::size_t(EncodeAt % std::int64_t(Slots.size()))] == State::Filled;
        });
        if (Stopping)
            return;
        const std::size_t at = std::size_t(EncodeAt++ % std::int64_t(Slots.size()));
        States[at] = State::Encoding;
        hold.unlock();
        Slot& slot = Slots[at];
        slot.Error.clear();
        if (!Job(worker, slot) && slot.Error.empty())
            slot.Error = "cannot encode a frame";
        hold.lock();
        States[at] = State::Done;
        FrameDone.notify_all();
    }
}

EncoderPool::Slot* EncoderPool::Next()
{
    std::unique_lock<std::mutex> hold(Lock);
    const std::size_t at = std::size_t(WriteAt % std::int64_t(Slots.size()));
    // A short wait, so that the writer sees an interrupt soon.
    FrameDone.wait_for(hold, std::chrono::milliseconds(20), [&] { return Stopping || States[at] == State::Done; });
    return !Stopping && States[at] == State::Done ? &Slots[at] : nullptr;
}

void EncoderPool::Written()
{
    {
        const std::lock_guard<std::mutex> hold(Lock);
        States[std::size_t(WriteAt++ % std::int64_t(Slots.size()))] = State::Free;
    }
    SlotFree.notify_one();
}
