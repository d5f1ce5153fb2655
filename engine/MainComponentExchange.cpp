// One request/answer exchange with the controller, the two device checks made
// before an update, and the device link's notifications.
#include "ui/MainComponent.h"

#include "engine/Frames.h"
#include "hid/HidCtrl.h"
#include "hid/HidTrace.h"

namespace
{
constexpr int kResponseTimeoutMs = 10000;
constexpr int kOldSystemPauseMs = 6;

// The four version characters of a version answer, blanks replaced; the
// replaced ones go back into the copy of the answer as well.
juce::String takeVersionText (std::array<std::uint8_t, ReportBuffer::kSize> answer, ReportBuffer& received)
{
    frames::replaceBlankVersion (answer.data());
    juce::String version;
    for (size_t i = 7; i <= 10; ++i)
    {
        received.set (i, answer[i]);
        version += juce::String::charToString ((juce::juce_wchar) answer[i]);
    }
    return version;
}
}

bool MainComponent::SendDataAndWaitResponse()
{
    bool answered = true;
    // Only a report that comes after the request can answer it. One that came
    // before (a device talking out of turn, e.g. while the user decided) would
    // be taken for this request's answer, and the real answer for the next
    // one's. The stop checks follow the reset, so that the signal of a stop
    // asked for now is not lost.
    m_responseEvent.reset();
    if (! threadShouldExit() && m_status.load() != ERR_DEVICE_REMOVED)
    {
        // A request that did not go out ends as a time-out.
        m_pHidCtrl->sendData (m_sendBuf, frames::kFrameSize);
        answered = m_responseEvent.wait (kResponseTimeoutMs);
        if (answered)
        {
            m_responseEvent.reset();
            CheckAnswer();
        }
        else
            hidtrace::timeout();
    }
    if (m_exchangePause)
        juce::Thread::sleep (kOldSystemPauseMs);
    return answered;
}

// An answer that does not echo the request's command, or a refusal for
// reason 5, is unexpected: the status records it, the exchange still counts
// as answered.
void MainComponent::CheckAnswer()
{
    const bool wrongEcho = m_recvBuf[0] != m_sendBuf[0];
    const bool reasonFive = m_recvBuf[1] == frames::ANS_REFUSED && m_recvBuf[2] == 5;
    if (wrongEcho || reasonFive)
        storeStatus (m_status, ERR_UNEXPECTED);
}

bool MainComponent::CheckDeviceMode()
{
    frames::deviceRequest (m_sendBuf, frames::SUB_MODE);
    if (! SendDataAndWaitResponse())
        return storeStatus (m_status, ERR_NO_RESPONSE), false;

    switch (m_recvBuf[1])
    {
        case frames::ANS_REFUSED:
            storeStatus (m_status, frames::refusalStatus (frames::Refused::ModeQuery, m_recvBuf[2]));
            return false;
        case frames::ANS_ACCEPTED:
            return m_updFileValid == kUpdFileValidated ? CheckDeviceVersion() : true;
        default:
            storeStatus (m_status, ERR_UNEXPECTED);
            return false;
    }
}

bool MainComponent::CheckDeviceVersion()
{
    frames::deviceRequest (m_sendBuf, frames::SUB_VERSION);
    if (! SendDataAndWaitResponse())
        return storeStatus (m_status, ERR_NO_RESPONSE), false;
    if (m_recvBuf[1] != frames::ANS_VERSION)
        return storeStatus (m_status, ERR_UNEXPECTED), false;

    auto answer = m_recvBuf.snapshot();
    if (! frames::stampInRange (answer.data()))
        return storeStatus (m_status, ERR_DEVICE_VERSION), false;

    m_deviceDate = frames::versionAnswerStamp (answer.data());
    const bool mainUpToDate = m_deviceDate == m_fileDate;
    m_updImage[0].m_state = mainUpToDate ? IMAGE_UP_TO_DATE : IMAGE_WRITE;
    if (mainUpToDate)
        m_updImage[2].m_size = kShortImage2Size;

    m_deviceVersion = takeVersionText (answer, m_recvBuf);
    if (! CheckSysVer (m_deviceVersion))
        return storeStatus (m_status, ERR_DEVICE_VERSION), false;
    m_updImage[1].m_state = IMAGE_WRITE;
    m_updImage[2].m_state = IMAGE_WRITE;
    return true;
}

void MainComponent::inputCallBack (int)
{
    const size_t length = std::min<size_t> (m_pHidCtrl->m_inputLength, frames::kFrameSize);
    if (length == 0)
        return;
    m_recvBuf.write (m_pHidCtrl->m_inputData, length);
    std::fill (std::begin (m_pHidCtrl->m_inputData), std::end (m_pHidCtrl->m_inputData), 0);
    if (isThreadRunning())
        m_responseEvent.signal();
}

void MainComponent::removalCallBack()
{
    if (! markDeviceRemoved (m_status))
        return; // idle, complete or an error already shown: nothing to undo
    wait (100);
    m_responseEvent.signal();
    if (isThreadRunning())
        StopUpdateThread();
    const juce::ScopedLock sl (m_lock);
    triggerAsyncUpdate();
}

void MainComponent::matchingCallBack()
{
    // A controller plugged in later is only recorded (by HidCtrl); the user
    // starts the update.
}
