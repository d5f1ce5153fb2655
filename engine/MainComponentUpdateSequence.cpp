// The update thread: a loop of cycles driven by m_status. Step 0 checks the
// device, 1 waits for the user, 2 starts the update, 3..6 write one block
// (start, data, checksum, status polls), 7 ends the update.
#include "ui/MainComponent.h"

#include "engine/Frames.h"
#include "hid/HidCtrl.h"
#include "hid/HidTrace.h"

namespace
{
constexpr int kCyclePauseMs = 1;
constexpr int kPollPauseMs = 100;
}

void MainComponent::run()
{
    int pause = kCyclePauseMs;
    for (;;)
    {
        RequestRedraw();
        wait (pause);
        m_curUpdKind = m_run.updKind;
        if (! FinishCycle (RunStep (pause)))
            return;
    }
}

void MainComponent::StopUpdateThread()
{
    // JUCE's stopThread kills a thread that outlives its time-out. Killed in
    // a write, it would take the whole program with it (the cancellation's
    // unwinding is swallowed by the thread's catch-all, and glibc aborts) or,
    // on Windows, leave the write's handles and the sender count behind.
    // Every send ends within kHidLongestSendMs, so waiting on is bounded.
    signalThreadShouldExit();
    notify();
    if (waitForThreadToExit (kThreadStopMs))
        return;
    hidtrace::note ("the update thread outlived its stop time; waiting for it to end");
    waitForThreadToExit (-1);
}

MainComponent::Exit MainComponent::RunStep (int& pause)
{
    switch (m_status.load())
    {
        case UPD_IDLE:           return StepCheckDevice();
        case UPD_READY:          return Exit::NextCycle; // the user decides
        case UPD_START:          return StepUpdateStart();
        case UPD_BLOCK_BEGIN:    return StepBlockBegin();
        case UPD_BLOCK_DATA:     return StepBlockData();
        case UPD_BLOCK_SUM:      return StepBlockSum (pause);
        case UPD_BLOCK_POLL:     return StepBlockPoll (pause);
        case ERR_DEVICE_REMOVED: return Exit::End;
        default:                 return Set (ERR_UNEXPECTED, Exit::End);
    }
}

// True when the thread goes on with another cycle.
bool MainComponent::FinishCycle (Exit exit)
{
    if (exit == Exit::Settle)
        exit = Settle();
    switch (exit)
    {
        case Exit::NextCycle: return ! threadShouldExit();
        case Exit::Complete:  SendEndOfUpdate(); break;
        case Exit::End:       break;
        case Exit::Settle:    jassertfalse; break;
    }
    RequestRedraw();
    return false;
}

MainComponent::Exit MainComponent::Settle() const
{
    const int s = m_status.load();
    if (s == UPD_COMPLETE)
        return Exit::Complete;
    return isErrorStatus (s) ? Exit::End : Exit::NextCycle;
}

// Stores a status unless the device was removed meanwhile, which ends the run.
MainComponent::Exit MainComponent::Set (int status, Exit then)
{
    return storeStatus (m_status, status) ? then : Exit::End;
}

MainComponent::Exit MainComponent::SetNoAnswer()
{
    return Set (ERR_NO_RESPONSE, Exit::End);
}

// The update thread, whose step 0 asks the controller, with a controller
// adopted; else why there is none to ask. A controller that is there but
// cannot be opened is not "not connected".
void MainComponent::StartDeviceChecks()
{
    if (m_pHidCtrl->m_connected.load() != 0)
    {
        m_responseEvent.reset();
        startThread();
    }
    else
        storeStatus (m_status, m_pHidCtrl->openFailure() != 0 ? ERR_NO_ACCESS : ERR_NOT_CONNECTED);
}

MainComponent::Exit MainComponent::StepCheckDevice()
{
    if (! CheckDeviceMode())
        return Exit::Settle;
    if (m_deviceQueryOnly)
    {
        // Without a valid update file the mode check asked no version.
        if (m_updFileValid != kUpdFileValidated)
            CheckDeviceVersion();
        return Exit::End;
    }
    for (const auto& image : m_updImage)
        if (image.m_state == IMAGE_WRITE)
            m_totalSize += image.m_size;
    return m_totalSize > 0 ? Set (UPD_READY, Exit::NextCycle) : Set (ERR_UNEXPECTED, Exit::End);
}

MainComponent::Exit MainComponent::StepUpdateStart()
{
    int first = 0;
    while (first < 3 && m_updImage[first].m_state != IMAGE_WRITE)
        ++first;
    // Images 1 and 2 are always marked together, so the first is 0 or 1.
    if (first > 1)
        return Set (ERR_UNEXPECTED, Exit::End);
    m_run.updKind = first;
    if (first == 0)
        m_mainFwIncluded = true;
    const auto length = first == 0 ? kUpdateRegion.size : kShortImage2Size;
    frames::regionRequest (m_sendBuf, m_updImage[first].m_cmd, frames::SUB_UPDATE_START,
                           (std::uint32_t) kUpdateRegion.address, (std::uint32_t) length);
    if (! SendDataAndWaitResponse())
        return SetNoAnswer();
    return m_recvBuf[1] == frames::ANS_ACCEPTED ? Set (UPD_BLOCK_BEGIN, Exit::NextCycle)
                                                : Set (ERR_UNEXPECTED, Exit::End);
}

MainComponent::Exit MainComponent::StepBlockBegin()
{
    if (m_run.updKind >= 3)
        return Set (UPD_COMPLETE, Exit::Complete);
    const auto& image = m_updImage[m_run.updKind];
    if (image.m_state != IMAGE_WRITE)
    {
        m_curUpdKind = ++m_run.updKind;
        return Exit::Settle;
    }
    frames::regionRequest (m_sendBuf, image.m_cmd, frames::SUB_BLOCK_START,
                           (std::uint32_t) (image.m_address + m_run.alreadySentDataSize),
                           frames::blockLength (image.m_size, m_run.alreadySentDataSize));
    if (! SendDataAndWaitResponse())
        return SetNoAnswer();
    return m_recvBuf[1] == frames::ANS_ACCEPTED ? Set (UPD_BLOCK_DATA, Exit::NextCycle)
                                                : Set (ERR_UNEXPECTED, Exit::End);
}

MainComponent::Exit MainComponent::StepBlockData()
{
    const auto& image = m_updImage[m_run.updKind];
    const auto length = frames::blockLength (image.m_size, m_run.alreadySentDataSize);
    const juce::int64 from = image.m_fileOffset + m_run.readOffset;

    // The block comes from the validated copy of the file. A block that the
    // copy does not hold whole is not sent: bytes that were never validated
    // must not reach the controller.
    if (from < 0 || from + (juce::int64) length > (juce::int64) m_updFileData.getSize())
        return Set (ERR_FILE_OPEN, Exit::End);
    const auto* block = static_cast<const std::uint8_t*> (m_updFileData.getData()) + from;

    SendBlockPieces (block, length, image.m_cmd);
    if (m_status.load() == UPD_BLOCK_DATA)
    {
        m_blockSum = frames::blockSum (block, length);
        return Set (UPD_BLOCK_SUM, Exit::Settle);
    }
    return Exit::Settle;
}

// Sends the block in pieces of 62 bytes; the last piece is announced by its
// length. A refused piece is recorded and the rest of the block still goes
// out. Returns false when the block was cut short (no answer, stop request).
bool MainComponent::SendBlockPieces (const std::uint8_t* bytes, size_t length, std::uint8_t cmd)
{
    const double base = m_progress.load();
    for (size_t i = 0; i < length; i += frames::kPieceSize)
    {
        m_progress = base + (double) i / (double) m_totalSize;
        const size_t n = std::min (frames::kPieceSize, length - i);
        m_run.alreadySentDataSize += (juce::int64) n;
        if (i + frames::kPieceSize >= length)
        {
            frames::lastLengthRequest (m_sendBuf, cmd, (std::uint8_t) n);
            if (! ExchangePiece())
                return false;
        }
        frames::dataRequest (m_sendBuf, cmd, bytes + i, n);
        if (! ExchangePiece())
            return false;
    }
    return true;
}

// One exchange within a block. False when the block stops here: no answer
// (recorded) or a stop request. A refusal only marks the update as failed.
bool MainComponent::ExchangePiece()
{
    if (! SendDataAndWaitResponse())
        return storeStatus (m_status, ERR_NO_RESPONSE), false;
    if (threadShouldExit())
        return false;
    if (m_recvBuf[1] != frames::ANS_ACCEPTED)
        storeStatus (m_status, ERR_UNEXPECTED);
    return true;
}

MainComponent::Exit MainComponent::StepBlockSum (int& pause)
{
    frames::checksumRequest (m_sendBuf, m_updImage[m_run.updKind].m_cmd, m_blockSum);
    if (! SendDataAndWaitResponse())
        return SetNoAnswer();
    if (m_recvBuf[1] == frames::ANS_ACCEPTED)
    {
        pause = kPollPauseMs;
        return Set (UPD_BLOCK_POLL, Exit::NextCycle);
    }
    if (m_recvBuf[1] == frames::ANS_REFUSED)
        return Set (frames::refusalStatus (frames::Refused::Checksum, m_recvBuf[2]), Exit::End);
    return Set (ERR_UNEXPECTED, Exit::End);
}

MainComponent::Exit MainComponent::StepBlockPoll (int& pause)
{
    const auto& image = m_updImage[m_run.updKind];
    frames::blockStatusRequest (m_sendBuf, image.m_cmd);
    if (! SendDataAndWaitResponse())
        return SetNoAnswer();

    const auto answer = m_recvBuf[1];
    if (answer == frames::ANS_BUSY || answer == frames::ANS_BUSY_TOO)
        return Exit::Settle;
    if (answer == frames::ANS_REFUSED)
        return Set (frames::refusalStatus (frames::Refused::BlockStatus, m_recvBuf[2]), Exit::End);
    if (answer != frames::ANS_BLOCK_DONE)
        return Set (ERR_UNEXPECTED, Exit::End);

    MoveToNextBlock();
    pause = kCyclePauseMs;
    return Set (UPD_BLOCK_BEGIN, Exit::NextCycle);
}

// The image's next block, or the first block of the next image.
void MainComponent::MoveToNextBlock()
{
    if (m_run.readOffset + (juce::int64) frames::kBlockSize < m_updImage[m_run.updKind].m_size)
        m_run.readOffset += (int) frames::kBlockSize;
    else
    {
        // The image first, then the offset: UpdateHost reads them in the
        // other order to tell a half-made move.
        m_curUpdKind = ++m_run.updKind;
        m_run.alreadySentDataSize = 0;
        m_run.readOffset = 0;
    }
}

void MainComponent::SendEndOfUpdate()
{
    m_progress = 1.0;
    frames::deviceRequest (m_sendBuf, frames::SUB_END);
    m_pHidCtrl->sendData (m_sendBuf, frames::kFrameSize); // the device restarts; no answer comes
}

// Every cycle asks for a redraw, a thousand a second while the user decides.
// A request for the screen already asked for would change nothing and is not
// posted, so waiting costs the message thread nothing.
void MainComponent::RequestRedraw()
{
    const juce::ScopedLock sl (m_lock);
    const RedrawRequest wanted { m_status.load(), m_curUpdKind.load(), m_mainFwIncluded.load() };
    if (wanted == m_lastRedrawRequest)
        return;
    m_lastRedrawRequest = wanted;
    triggerAsyncUpdate();
}
