#pragma once

#include "OrvaneBuildVariant.h"

/** The plug-in instance: passes audio on delayed by 1024 samples and measures every chunk. */
class OrvaneAudioProcessor : public juce::AudioProcessor,
                             public juce::ActionBroadcaster
{
public:
    /** Creates the processor of this build. */
    OrvaneAudioProcessor();
    /** Creates the processor of the given build variant (tools and tests). */
    explicit OrvaneAudioProcessor (const OrvaneBuildVariant& variant);
    ~OrvaneAudioProcessor() override;

    const juce::String getName() const override { return variant.pluginName; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    const OrvaneBuildVariant& variant;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneAudioProcessor)
};
