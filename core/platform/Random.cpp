// SPDX-License-Identifier: MIT
#include "Random.h"

#include <chrono>

namespace platform {

void Randomize()
{
    using namespace std::chrono;
    constexpr auto day = duration_cast<milliseconds>(days(1)).count();
    const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // ((hours × 60 + minutes) × 60 + seconds) × 1000 + milliseconds, all of today.
    RandSeed = static_cast<std::uint32_t>(((now % day) + day) % day);
}

} // namespace platform
