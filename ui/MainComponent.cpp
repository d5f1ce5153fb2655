#include "ui/MainComponent.h"

MainComponent::MainComponent()
    : juce::Thread ("UpdatingThread")
{
}

MainComponent::~MainComponent() = default;

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (234, 234, 234));
}

void MainComponent::resized() {}
void MainComponent::run() {}
void MainComponent::comboBoxChanged (juce::ComboBox*) {}
void MainComponent::buttonClicked (juce::Button*) {}
void MainComponent::handleAsyncUpdate() {}
void MainComponent::removalCallBack() {}
void MainComponent::matchingCallBack() {}
void MainComponent::inputCallBack (int) {}
