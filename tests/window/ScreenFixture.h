#pragma once

#include "support/MainComponentProbe.h"
#include "support/ShownWindow.h"
#include "support/StandaloneApp.h"
#include "lang/TxtLoader.h"

#include <gtest/gtest.h>
#include <memory>

// The main component in a real window on the (virtual) display, English, at
// the size the application gives it.
class ScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv ("LANGUAGE", "en", 1);
        window = showInWindow ("QDX-Vemo4 update program", mc);
        probe = std::make_unique<MainComponentProbe> (*mc);
    }

    void TearDown() override
    {
        probe.reset();
        window.reset();
    }

    void show (int status)
    {
        probe->status() = status;
        probe->updateDrawing();
        paintNow();
    }

    // Paints the component as the screen would, which also places the focus.
    juce::Image paintNow() { return mc->createComponentSnapshot (mc->getLocalBounds()); }

    std::unique_ptr<juce::DocumentWindow> window;
    MainComponent* mc = nullptr;
    std::unique_ptr<MainComponentProbe> probe;
};
