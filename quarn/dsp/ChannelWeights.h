#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace quarn::dsp
{
/** The weight of each channel in a loudness sum, after ITU-R BS.1770-4, by the channel's role:
    front channels (left, right, centre and the other front ones) 1.0, surrounds (those of 5.x, the
    side and back surrounds of 6.1 and 7.x) 1.41, height channels 1.0, LFE 0 (left out).

    A layout is described by the role of each channel, either named (forRoles, forLayout) or taken from
    the channel count alone (1 = mono, 2 = L R, 5 = L R C Ls Rs, 6 = L R C LFE Ls Rs; any other count
    is taken as front channels only, so that no channel is left out or raised).

    Threads: any; the per-channel functions allocate nothing.
*/
class ChannelWeights
{
public:
    /** What a channel is, as far as its loudness weight goes. */
    enum class Role
    {
        front,
        surround,
        height,
        lowFrequencyEffects
    };

    static constexpr double frontWeight = 1.0;
    static constexpr double surroundWeight = 1.41;
    static constexpr double heightWeight = 1.0;
    static constexpr double lowFrequencyEffectsWeight = 0.0;

    /** The weight of a role. */
    static double weightOf (Role role) noexcept;

    /** The role of a channel in the layout its channel count implies (see above). */
    static Role roleForChannelCount (int channel, int numberOfChannels) noexcept;
    /** The weight of a channel in the layout its channel count implies. */
    static double weightForChannelCount (int channel, int numberOfChannels) noexcept;
    /** The weights of every channel of the layout the channel count implies. */
    static std::vector<double> forChannelCount (int numberOfChannels);

    /** The weights of the channels with the given roles, in order. */
    static std::vector<double> forRoles (const std::vector<Role>& roles);

    /** The role of a channel of a host's layout by its type; a type without a place in a speaker
        layout (discrete, ambisonic, unknown) takes the role its channel count implies. */
    static Role roleInLayout (const juce::AudioChannelSet& layout, int channel) noexcept;
    /** The weight of a channel of a host's layout. */
    static double weightInLayout (const juce::AudioChannelSet& layout, int channel) noexcept;
};
} // namespace quarn::dsp
