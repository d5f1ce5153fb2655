#pragma once

// Callbacks through which the device link reports the controller's arrival,
// its removal and a ready input report. All of them run on the message thread.
class HidHandler
{
public:
    virtual ~HidHandler() = default;
    virtual void removalCallBack() = 0;
    virtual void matchingCallBack() = 0;
    virtual void inputCallBack (int) = 0;
};
