#include "engine/MessagePump.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace juce
{
// JUCE's dispatcher of the platform's message loop: one message (or, on
// Linux, descriptor event), waiting for it when none is pending.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs, const std::function<void()>& tick)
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
        if (tick)
            tick();
        ok = done();
    }
    finished = true;
    ticker.join();
    return ok;
}
