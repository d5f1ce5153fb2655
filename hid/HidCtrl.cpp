#include "hid/HidCtrl.h"

#include "hid/HidUtil.h"

#include <cstring>

HidCtrl::HidCtrl() = default;

HidCtrl::~HidCtrl()
{
    finalize();
}

bool HidCtrl::initialize (HidHandler* handler, int type, const std::string& location)
{
    if (m_pHidUtil.load() != nullptr)
        return false; // already initialised: keep the link that works
    m_pHandler = handler;
    auto* util = new HidUtil();
    m_connected = 0;
    std::memset (m_inputData, 0, sizeof (m_inputData));
    if (! util->initialize (this, type))
    {
        // Another HidUtil is registered: this object stays idle and the
        // registered one keeps working.
        m_pHandler = nullptr;
        delete util;
        return false;
    }
    util->adoptOnlyAt (location);
    m_pHidUtil.store (util);
    m_connected = util->deviceMatching() ? 1 : 0;
    if (m_connected == 0)
        return false;
    m_version = util->deviceVersion();
    return true;
}

int HidCtrl::openFailure() const
{
    const HidUtil* util = m_pHidUtil.load();
    return util != nullptr ? static_cast<int> (util->openFailure()) : 0;
}

// A HidUtil is never deleted while its owner lives (see m_pRetired), and
// HidUtil's sender guard keeps the node from being released under a send.
bool HidCtrl::sendData (unsigned char* data, unsigned long length)
{
    HidUtil* util = m_pHidUtil.load();
    return util != nullptr && m_connected.load() != 0 && util->deviceOutput (data, length);
}

void HidCtrl::finalize()
{
    m_pHandler = nullptr;
    HidUtil* util = m_pHidUtil.exchange (nullptr);
    if (util == nullptr)
        return;
    util->finalize(); // waits for a send under way to leave the node
    m_pRetired.reset (util);
}

void HidCtrl::matchingCallBack()
{
    HidUtil* util = m_pHidUtil.load();
    m_connected = 1;
    m_version = util != nullptr ? util->deviceVersion() : 0;
    m_inputLength = util != nullptr ? static_cast<size_t> (util->deviceInput (m_inputData, sizeof (m_inputData), 0)) : 0;
    if (m_pHandler != nullptr)
        m_pHandler->matchingCallBack();
}

void HidCtrl::removalCallBack()
{
    m_connected = 0;
    ++m_departures;
    m_version = 0;
    m_inputLength = 0;
    std::memset (m_inputData, 0, sizeof (m_inputData));
    if (m_pHandler != nullptr)
        m_pHandler->removalCallBack();
}

void HidCtrl::inputCallBack (int)
{
    HidUtil* util = m_pHidUtil.load();
    unsigned char report[kHidReportSize];
    const long count = util != nullptr ? util->deviceInput (report, sizeof (report), 0) : 0;
    if (count <= 0)
        return;
    std::memcpy (m_inputData, report, static_cast<size_t> (count));
    m_inputLength = static_cast<size_t> (count);
    if (m_pHandler != nullptr)
        m_pHandler->inputCallBack (0);
}
