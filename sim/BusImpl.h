#pragma once

#include "sim/HidrawIoctls.h"
#include "sim/SysfsChain.h"
#include "sim/VirtualBus.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace sim
{
// One device of the bus, across its pluggings.
struct BusSlot
{
    int id = 0;
    UsbPlace place;
    Simulator* sim = nullptr; // null for a foreign device
    SysfsChain chain;
    std::shared_ptr<HidrawNode> answers; // the node's ioctls, while plugged
    int masterFd = -1;        // device end of the node's pseudo-terminal (owned by umockdev)
    int peerFd = -1;          // our own open of the node's end, so the device end never hangs up
    bool plugged = false;
    int plugCount = 0;
    std::thread service;
    int wake[2] = { -1, -1 }; // written to stop the service thread
    int kick[2] = { -1, -1 }; // written when reports that answer nothing are queued
    std::vector<std::uint8_t> unsolicited; // the report to repeat
    long unsolicitedLeft = 0;              // copies still to send; -1 until stopped
    bool unsolicitedWriting = false;       // one is on its way into the node
    long unsolicitedSent = 0;
    long lastAnswerFrame = -1; // the frame of the latest answer (frame pacing); service thread only
};

struct VirtualBus::Impl
{
    UMockdevTestbed* testbed = nullptr;
    std::string root;
    mutable std::mutex mutex; // testbed calls, slot state and every simulator
    mutable std::condition_variable changed;
    std::map<int, std::unique_ptr<BusSlot>> slots;
    int nextId = 1;
    int nextMinor = 0;
    int nextHidSequence = 1;
    int nextDevnum = 2;
    int restartDelayMs = 0;
    int removalLagMs = 0;
    bool returnUnheard = false; // a restarting controller's "add" reaches nobody listening then
    bool nodesOpen = false; // every user may open the nodes (openToEveryone)
    bool treeOpen = false;  // every user may reach the testbed's files and sockets (openToEveryone)
    bool answerIoctls = false; // nodes made from now on answer the hidraw ioctls
    std::function<void()> leaving, back; // restart hooks, on the service thread
    std::atomic<int> frameUs { 0 };      // frame pacing (setFramePacing); 0: answers go at once
    const std::chrono::steady_clock::time_point frameEpoch = std::chrono::steady_clock::now(); // frame 0 begins

    BusSlot& slot (int id) const;
    void attach (BusSlot& s);  // mutex held: builds sysfs and the node, "add" uevents
    void detach (BusSlot& s);  // mutex held: "remove" uevents, sysfs and node gone, node hung up
    void deafenListeners();    // mutex held: uevents from now on miss every listener there is now
    void startService (BusSlot& s);
    void stopService (BusSlot& s); // mutex NOT held: wakes and joins the service thread
    void serve (BusSlot& s);       // body of the service thread
};

// Writes all of data to a non-blocking descriptor; false when woken to stop.
bool writeAll (int fd, const std::uint8_t* data, std::size_t len, int wakeFd);
// Waits ms milliseconds; false when woken to stop.
bool pause (int ms, int wakeFd);
// With frame pacing, waits for the frame this controller's next answer may
// go out in; false when woken to stop.
bool awaitAnswerFrame (VirtualBus::Impl& bus, BusSlot& s);
// On the service thread: a burst of queued reports that answer nothing, each
// whole. False when woken to stop.
bool writeUnsolicited (VirtualBus::Impl& bus, BusSlot& s);
// True when the host has read every byte the device end has written.
bool nodeDrained (const BusSlot& s);
void drainPipe (int fd);
} // namespace sim
