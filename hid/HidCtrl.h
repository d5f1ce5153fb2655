#pragma once

#include "hid/HidHandler.h"
#include "hid/MakerIds.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

class HidUtil;

// The device link as the rest of the program sees it: owns the HidUtil that
// talks to the controller, keeps the connection state, the controller's
// version and a copy of the last accepted input report, and passes every
// event on to its own handler.
//
// initialize, finalize and the three callbacks run on the message thread;
// sendData runs on the update thread.
//
// The road of one input report, all of it on the message thread but the end:
// 1. The event loop finds the node readable; HidNode reads 64 bytes into the
//    buffer HidUtil registered, and HidUtil's report callback (reached through
//    HidUtil::m_pinstance) drops reports whose first byte is below 0xF0.
// 2. HidCtrl::inputCallBack copies the report out of that buffer
//    (HidUtil::deviceInput) into m_inputData and m_inputLength.
// 3. MainComponent::inputCallBack copies m_inputData into m_recvBuf, clears
//    m_inputData and signals m_responseEvent.
// 4. The update thread, waiting in SendDataAndWaitResponse, wakes and reads
//    m_recvBuf; it resets the event just before its next request.
// The two copies, the clearing of m_inputData and the callback's use of
// m_pinstance are the link's documented contract: keep them.
class HidCtrl : public HidHandler
{
public:
    HidCtrl();
    ~HidCtrl() override;

    HidCtrl (const HidCtrl&) = delete;
    HidCtrl& operator= (const HidCtrl&) = delete;

    // True when a controller is adopted now. False with no controller
    // attached still leaves the arrival notification armed. A location
    // ("1-2.3", HidLocation.h) adopts only the controller plugged in there.
    bool initialize (HidHandler* handler, int type, const std::string& location = {});

    // Why a matching controller that is plugged in could not be opened (a
    // HidResult: no access, or held by another program); 0 when none is, or
    // there is no link. Message thread.
    int openFailure() const;

    // Sends one output report (report ID 0 and the bytes). False when not
    // connected, after finalize, or when the whole report could not be sent.
    bool sendData (unsigned char* data, unsigned long length);

    // Safe to run more than once; afterwards no event reaches the handler.
    void finalize();

    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack (int) override;

private:
    HidHandler* m_pHandler = nullptr;
    // Read by sendData on the update thread while finalize may retract it.
    std::atomic<HidUtil*> m_pHidUtil { nullptr };
    // A finalised HidUtil is kept until the destructor: a send that read the
    // pointer just before finalize still calls into a live object, where
    // HidUtil's own sender guard finds the device gone.
    std::unique_ptr<HidUtil> m_pRetired;

public:
    // 1 while a controller is adopted; read by the update thread.
    std::atomic<int> m_connected { 0 };
    // How often an adopted controller has left. A controller that restarts
    // can leave and come back within one batch of udev events, so one who
    // polls m_connected may never see it at 0; this count still moves.
    std::atomic<int> m_departures { 0 };
    int m_version = 0;
    unsigned char m_inputData[kHidReportSize] = {};
    size_t m_inputLength = 0;
};
