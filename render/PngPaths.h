// SPDX-License-Identifier: MIT
// PNG output: one still of the last frame, or a numbered file for every frame. Each
// slot holds a whole frame's rows, and is brought up to date with only what changed
// since that slot's last frame.
#pragma once

#include "OutputPath.h"
#include "PngWriter.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class PngPath : public OutputPath {
public:
    std::size_t InputBytes(std::int32_t w, std::int32_t h) const override
    {
        return std::size_t(h) * (1 + std::size_t(w));
    }
    bool FilledWhole() const override { return true; }
    int Start(const FLClass& glow, int jobs, int slots, std::string& why) override;
    void Take(FLClass& glow, EncoderPool::Slot& slot) override;
    bool Encode(int worker, EncoderPool::Slot& slot) override;

protected:
    explicit PngPath(bool intensity) : Grey(intensity) {}

private:
    bool Grey;
    std::int32_t Width = 0, Height = 0;
    std::vector<std::unique_ptr<PngWriter>> Writers; // one an encoder
    std::vector<Box> Stale;                          // what each slot lacks
    std::int64_t Fills = 0;                          // the slots filled so far
};

// The last frame, into one file or standard output.
class LonePng : public PngPath {
public:
    explicit LonePng(const RenderOptions& options) : PngPath(options.Intensity), Path(options.Out) {}
    bool EveryFrame() const override { return false; }
    int Open(std::string& why) override { return OpenOutput(Out, Path, why); }
    int Commit(std::int64_t n, EncoderPool::Slot& slot, std::string& why) override;
    int Finish(std::string& why) override;

private:
    std::string Path;
    OutputFile Out;
};

// Every frame under its number, from 1 for the first one written.
class PngSequence : public PngPath {
public:
    explicit PngSequence(const RenderOptions& options) : PngPath(options.Intensity), Pattern(options.Out) {}
    bool EveryFrame() const override { return true; }
    int Open(std::string&) override { return 0; } // each frame opens its own
    int Start(const FLClass& glow, int jobs, int slots, std::string& why) override;
    bool Encode(int worker, EncoderPool::Slot& slot) override;
    int Commit(std::int64_t n, EncoderPool::Slot& slot, std::string& why) override;
    int Finish(std::string& why) override;

private:
    bool Store(EncoderPool::Slot& slot);

    std::string Pattern;
    bool Early = false; // the encoders write the files, all but their names
    std::mutex TurnLock;
    std::condition_variable TurnTaken;
    std::int64_t Turn = 1;             // the frame whose file is written next
    std::unique_ptr<OutputFile> Named; // the last file named, its folder not yet synced
};
