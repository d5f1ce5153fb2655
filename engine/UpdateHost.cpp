#include "engine/UpdateHost.h"

#include "engine/Frames.h"
#include "hid/HidCtrl.h"

UpdateHost::UpdateHost (const std::string& location) : m_component (std::make_unique<MainComponent> (location)) {}

UpdateHost::~UpdateHost()
{
    if (m_component->isThreadRunning())
        stop();
}

void UpdateHost::useUpdFile (const juce::File& file)
{
    m_component->m_updFileGiven = file;
}

bool UpdateHost::connected() const
{
    return m_component->m_pHidCtrl->m_connected.load() != 0;
}

int UpdateHost::departures() const
{
    return m_component->m_pHidCtrl->m_departures.load();
}

int UpdateHost::openFailure() const
{
    return m_component->m_pHidCtrl->openFailure();
}

void UpdateHost::pressMainButton()
{
    m_component->MainButtonClicked();
}

// The thread's step 0 asks the questions; it is started as the main button
// starts it, without the file check, which a query does not need.
void UpdateHost::queryDevice()
{
    auto& mc = *m_component;
    if (mc.m_status.load() != UPD_IDLE || mc.isThreadRunning())
        return;
    mc.m_deviceQueryOnly = true;
    mc.StartDeviceChecks();
}

void UpdateHost::stop()
{
    m_component->QuitSequence();
}

int UpdateHost::status() const { return m_component->m_status.load(); }
bool UpdateHost::running() const { return m_component->isThreadRunning(); }
double UpdateHost::progress() const { return m_component->m_progress.load(); }

// The device's fields are written by the update thread before it stores the
// status that the caller waits for (or before it ends).
Firmware UpdateHost::device() const
{
    return { m_component->m_deviceVersion.toStdString(), m_component->m_deviceDate, true };
}

Firmware UpdateHost::file() const
{
    return { m_component->m_fileVersion.toStdString(), m_component->m_fileDate, true };
}

juce::File UpdateHost::updFile() const
{
    return m_component->m_updFileValid == kUpdFileValidated ? m_component->m_updImage[0].m_file : juce::File();
}

updfile::SignatureVerdict UpdateHost::fileSignature() const
{
    return m_component->m_fileSignature;
}

// The update thread moves to the next image before it resets the block
// offset; read the other way round, a pair is either consistent or has an
// offset beyond the image (the previous image's last block), which is left out.
UpdateHost::Position UpdateHost::position() const
{
    const auto& mc = *m_component;
    const int offset = mc.m_run.readOffset.load();
    Position p;
    p.image = std::min (mc.m_curUpdKind.load(), 2);
    const juce::int64 size = mc.m_updImage[p.image].m_size;
    p.blocks = (int) ((size + frames::kBlockSize - 1) / frames::kBlockSize);
    p.block = offset / (int) frames::kBlockSize + 1;
    p.consistent = offset < size;
    return p;
}
