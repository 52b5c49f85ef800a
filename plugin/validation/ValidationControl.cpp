/*
 * Creates validation players, hands them to the audio thread through a holder and decides for each
 * block whether the input is replaced, cleared or left alone. A run goes from createPlayer to
 * begin, then through replaceInput block by block until end or another begin. The player and
 * isSilenced are what the two threads share.
 */
#include "plugin/validation/ValidationControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane
{

namespace
{
void log (const juce::String& message)
{
    juce::Logger::outputDebugString (message);
}

bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}
} // namespace

void ValidationControl::setLineSink (ValidationPlayer::LineSink sink)
{
    // An empty sink becomes the debug output, so that writeReportLine can call lineSink without
    // checking it.
    lineSink = sink ? std::move (sink) : ValidationPlayer::debugOutputSink();
}

std::unique_ptr<ValidationPlayer> ValidationControl::createPlayer (const juce::File& file, int sampleRate,
                                                                   LevelBallistics& meterState, int crestFactor)
{
    player.setCrestFactor (crestFactor);
    ValidationPlayer::Options options;
    options.waitForThreads = waitsForThreads;
    auto created = std::make_unique<ValidationPlayer> (file, sampleRate, &meterState, crestFactor, lineSink, options);

    if (!created->sampleRatesMatch())
    {
        // The earlier run ends first, then this one, as if this player had replaced it.
        player.replace (nullptr);
        created.reset();

        const juce::String title ("Validation error"), text ("Sample rates of host and validation file do not match.");
        log ("[Orvane] " + title + ": " + text);

        // The box is asynchronous, so this call returns without waiting for the user. The message
        // manager is only looked up, since asking for it with getInstance would create one.
        if (errorBoxAllowed && hasDisplay() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
        return nullptr;
    }

    if (created->hasFinished())
        log ("[Orvane] WARNING: validation file \"" + file.getFullPathName() + "\" cannot be read: " + created->getOpenError());

    return created;
}

void ValidationControl::begin (std::unique_ptr<ValidationPlayer> newPlayer)
{
    player.replace (std::move (newPlayer));
    // Cleared after the hand-over, so that silencing stays on until a player is there to fill the
    // blocks.
    isSilenced = false;
}

void ValidationControl::end()
{
    isSilenced = false;
    player.replace (nullptr);
}

bool ValidationControl::hasRunFinished() const
{
    const auto* current = player.get();
    return current != nullptr && current->hasFinished();
}

bool ValidationControl::writeReportLine (const juce::String& line)
{
    if (player.get() == nullptr)
        return false;
    lineSink (line, false);
    return true;
}

bool ValidationControl::replaceInput (juce::AudioBuffer<float>& buffer, LevelBallistics* levels, int sampleRate) noexcept
{
    const bool filled = player.fillBuffer (buffer, levels, sampleRate);
    // A block the player filled is kept even while silencing is on.
    if (!filled && isSilenced)
        buffer.clear();
    return filled;
}
} // namespace orvane
