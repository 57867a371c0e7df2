// SPDX-License-Identifier: MIT
#include "MessagePump.h"

namespace platform {

namespace {
// Runs one optional callback kept in a global; null makes ProcessMessages do nothing.
MessageHook Hook = nullptr;
}

void SetMessagePump(MessageHook hook)
{
    Hook = hook;
}

void ProcessMessages()
{
    if (Hook)
        Hook();
}

} // namespace platform
