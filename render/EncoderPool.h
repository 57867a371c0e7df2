// SPDX-License-Identifier: MIT
// Frames encoded on several threads beside the glow and handed back in their order.
// A fixed ring of slots holds the frames in flight: the glow's thread fills the next
// free one, any encoder takes the oldest filled one, and the writer takes them back in
// order and frees them, so memory stays bounded and the bytes never depend on how
// many encoders ran. The slots' inputs are one block of zeroed memory. Where every
// frame fills its slot whole, the block is mapped in on huge pages before the first
// frame: left to the first touch, a ring of full-size frames costs the glow's thread a
// page fault every 4 kB.
#pragma once

#include "OutputFile.h"

#include "glow/flex.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

// The processors this process may run on (its affinity), at least 1.
int UsableProcessors();

// A thread that never takes the interrupt signals: they stay with the thread that
// writes, whose blocked system calls they must break.
std::thread QuietThread(std::function<void()> work);

class EncoderPool {
public:
    struct Slot {
        std::span<std::uint8_t> Input;    // what the glow's thread put in, zero at first
        Box Area;                         // which part of the picture Input holds
        std::vector<std::uint8_t> Output; // the encoded bytes
        std::string Error;                // why it could not be encoded, or empty
        std::int64_t Number = 0;          // a numbered PNG's number
        std::unique_ptr<OutputFile> File; // its file, written and synced, if made here
    };
    // Encodes `slot` on encoder `worker` (0 … jobs − 1); false with slot.Error set.
    using Work = std::function<bool(int worker, Slot& slot)>;

    // `slots` slots of `inputBytes` each, mapped in at once if `filledWhole` (else a
    // page only once written); Ready() tells whether their memory was had.
    EncoderPool(int jobs, int slots, std::size_t inputBytes, bool filledWhole, Work work);
    ~EncoderPool();
    EncoderPool(const EncoderPool&) = delete;
    EncoderPool& operator=(const EncoderPool&) = delete;

    bool Ready() const { return Memory != nullptr; }
    // The glow's side: the slot for the next frame, once one is free; null once stopped.
    Slot* Fill();
    // The slot from Fill, filled: it goes to the encoders.
    void Filled();
    // The writer's side: the oldest frame once it is encoded, or null if it is not
    // yet after a short wait (or the work was stopped).
    Slot* Next();
    // The slot from Next, written: it is free again.
    void Written();
    // Ends the work: waiting calls return, the encoders end after their frame.
    void Stop();

private:
    enum class State : std::uint8_t { Free, Filled, Encoding, Done };
    void Encode(int worker);

    Work Job;
    void* Memory = nullptr; // the slots' inputs, one after another
    std::size_t MemoryBytes = 0;
    std::vector<Slot> Slots;
    std::vector<State> States;
    std::int64_t FillAt = 0, EncodeAt = 0, WriteAt = 0; // frame counts, slot = count % size
    bool Stopping = false;
    std::mutex Lock;
    std::condition_variable SlotFree, WorkReady, FrameDone;
    std::vector<std::thread> Threads;
};
