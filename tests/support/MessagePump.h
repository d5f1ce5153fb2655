#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace juce
{
// JUCE's own dispatcher of the Linux message loop (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Runs the message loop on the calling (message) thread until done() holds or
// the time is up. Device reports and messages are dispatched as they arrive:
// runDispatchLoopUntil would sleep a millisecond whenever its queue is empty,
// which turns every report round trip into a millisecond. A ticker posts an
// empty message now and then so that done() is looked at again even when
// nothing arrives.
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    std::atomic<bool> finished { false };
    std::thread ticker ([&finished] {
        while (! finished.load())
        {
            juce::MessageManager::callAsync ([] {});
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    bool ok = done();
    while (! ok && std::chrono::steady_clock::now() < deadline)
    {
        juce::dispatchNextMessageOnSystemQueue (false);
        ok = done();
    }
    finished = true;
    ticker.join();
    return ok;
}
