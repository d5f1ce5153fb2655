#pragma once

#include <functional>

// Runs the message loop on the calling (message) thread until done() holds or
// the time is up; false on time-out. Device reports and messages are
// dispatched as they arrive: runDispatchLoopUntil would sleep a millisecond
// whenever its queue is empty, which turns every report round trip into a
// millisecond. A ticker posts an empty message now and then so that done()
// (and tick(), when given) is looked at again even when nothing arrives.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs, const std::function<void()>& tick = {});
