#pragma once

#include "engine/Firmware.h"
#include "ui/MainComponent.h"

#include <memory>

// Drives the update engine of MainComponent without a window: the component
// is built off-screen and used through the same operations the window's
// buttons use, so a command-line host runs the very update sequence, device
// checks and device link of the window. Everything here runs on the message
// thread, which the host keeps dispatching (device reports and the update
// thread's requests arrive there).
class UpdateHost
{
public:
    // A location ("1-2.3", HidLocation.h) binds the host to the controller
    // plugged in there; none adopts as the window does.
    explicit UpdateHost (const std::string& location = {});
    ~UpdateHost(); // stops the update thread if it still runs

    UpdateHost (const UpdateHost&) = delete;
    UpdateHost& operator= (const UpdateHost&) = delete;

    // Validates this file at the start instead of the one chosen beside the
    // executable.
    void useUpdFile (const juce::File& file);

    bool connected() const;
    // How often the adopted controller has left, including a departure that
    // its return followed before the host looked (a quick restart).
    int departures() const;
    int openFailure() const; // HidResult of a matching controller plugged in that could not be opened; 0 if none

    // The window's main button: file check and device checks at status 0,
    // the confirmation at status 1.
    void pressMainButton();
    // Only the device checks (mode, version, date stamp); the thread ends
    // after them with the status at 0, or at the error they met.
    void queryDevice();
    // The window's quit sequence: a waiting exchange wakes, the thread stops
    // at once and sends nothing more. Without an application nothing quits.
    void stop();

    int status() const;
    bool running() const;
    double progress() const;

    Firmware device() const; // valid once the version query passed
    Firmware file() const;   // valid once the file check passed
    juce::File updFile() const;
    // What the file check found of the file's signature: not required (no
    // keys built in), valid, or why it was refused (0xE06).
    updfile::SignatureVerdict fileSignature() const;

    // Where the transfer stands: image 0..2, block 1.. of `blocks`.
    struct Position
    {
        int image = 0, block = 0, blocks = 0;
        bool consistent = false; // false while the thread moves to the next image
    };
    Position position() const;

private:
    std::unique_ptr<MainComponent> m_component;
};
