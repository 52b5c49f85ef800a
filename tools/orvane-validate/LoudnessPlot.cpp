/*
 * Draws a measured history as a picture: loudness curves, true peaks, grids, limits and labels
 * over one shared level axis. layOut settles the geometry first: fitAxis picks the range, labelsOf
 * and stackLabels fill the margin column, and the plot gets the width that is left. render then
 * paints from that Layout, back to front, and writePng encodes the image and stores it. Sizes come
 * from measured text, so layOut and render must build their Fonts from the same scale, or texts
 * would no longer fit their boxes.
 */
#include "LoudnessPlot.h"

#include "plugin/validationio/PngOutputFile.h"
#include "quarn/dsp/LoudnessRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr auto absoluteGateLufs = (float)quarn::dsp::LoudnessRules::integratedAbsoluteGateLufs;
// Levels in dB that fitAxis works with. The axis does not go below lowestAxisLevel, the quietest
// loudness gets headroomBelowLowest beneath it, and the top is at least lowestTop. Up to a span of
// widestFineSpan the grid has 5 dB steps, beyond it 10 dB.
constexpr float lowestAxisLevel = -70.0f, headroomBelowLowest = 10.0f;
constexpr float fallbackBottom = -60.0f, lowestTop = 5.0f, widestFineSpan = 50.0f;

juce::Font dejaVu (float height, bool bold = false)
{
    return juce::Font ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
}

/** The fonts of a picture at a scale: the base sizes at 1600 × 900, never under a readable size. */
struct Fonts
{
    juce::Font title, figures, axis, label, legend, notice;

    // Under a scale of 0.5 the title stops shrinking: at 0.4 it would be 10.4 high, so 13 is used.
    // Text then takes a larger share of a small picture, which is why layOut measures it instead
    // of scaling fixed box sizes.
    explicit Fonts (float scale) :
        title (dejaVu (juce::jmax (13.0f, 26.0f * scale), true)),
        figures (dejaVu (juce::jmax (10.0f, 18.0f * scale))),
        axis (dejaVu (juce::jmax (9.5f, 15.0f * scale))),
        label (dejaVu (juce::jmax (9.5f, 15.0f * scale), true)),
        legend (dejaVu (juce::jmax (9.5f, 15.0f * scale))),
        notice (dejaVu (juce::jmax (14.0f, 34.0f * scale), true))
    {
    }
};

int textWidth (const juce::Font& font, const juce::String& text)
{
    // Rounded up, so a box made from the result is not narrower than the text by a fraction of a
    // pixel.
    return (int)std::ceil (font.getStringWidthFloat (text));
}

int textHeight (const juce::Font& font)
{
    return (int)std::ceil (font.getHeight());
}

juce::String signedValue (double value, int decimals = 1)
{
    // The sign is chosen after rounding: 0.96 gives "+1.0" and -22.96 gives "-23.0", while -0.04
    // rounds to zero and prints as "0.0" without any sign.
    const double rounded = std::round (value * std::pow (10.0, decimals)) / std::pow (10.0, decimals);
    if (rounded == 0.0)
        return juce::String (0.0, decimals);
    return (rounded > 0.0 ? "+" : "") + juce::String (rounded, decimals);
}

/** A level with its sign, or a range or ratio in LU without one; "-" when it does not exist. */
juce::String formatLevel (const std::optional<double>& value, const char* unit, bool signedLevel = true)
{
    if (!value.has_value() || !std::isfinite (*value))
        return juce::String ("- ") + unit;
    return (signedLevel ? signedValue (*value) : juce::String (*value, 1)) + " " + unit;
}

juce::String formatTime (double seconds, bool withHours)
{
    // Rounding to whole seconds before the split lets the carry work: 59.6 s becomes 60 and prints
    // as "01:00", not "00:60".
    const auto total = (int)std::lround (seconds);
    const auto minutes = (total / 60) % 60, hours = total / 3600, rest = total % 60;
    const auto twoDigits = [] (int v)
    { return juce::String (v).paddedLeft ('0', 2); };
    if (withHours)
        return juce::String (hours) + ":" + twoDigits (minutes) + ":" + twoDigits (rest);
    // These minutes are not reduced by whole hours. 3599.6 s lies just under the callers' limit
    // for showing hours but rounds to 3600, and so prints as "60:00" instead of "00:00".
    return twoDigits (total / 60) + ":" + twoDigits (rest);
}

/** Seconds between time-axis ticks: the smallest of the usual steps that gives at most maxTicks. */
double timeTickStep (double seconds, int maxTicks)
{
    // Sorted upwards, so the first step that fits is the finest. For 600 s and at most 12 ticks,
    // 30 s would need 20, while 60 s needs 10 and is taken.
    static constexpr double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200};
    for (const double step : steps)
        if (seconds / step <= maxTicks)
            return step;
    // Too long even for two-hour steps: the step is rounded up to whole hours. 36000 s with 2
    // ticks gives 5 hours. maxTicks must not be zero; drawTimeGrid passes at least 2.
    return std::ceil (seconds / maxTicks / 3600.0) * 3600.0;
}

/** The step of the largest finite value, or -1 when there is none. */
int stepOfMaximum (const std::vector<float>& values)
{
    // The first finite value is taken whatever it is; after that the strict comparison keeps the
    // earliest of equal maxima. Infinities and NaN are passed over, so a vector of nothing but
    // minus infinity gives -1.
    int best = -1;
    for (size_t i = 0; i < values.size(); ++i)
        if (std::isfinite (values[i]) && (best < 0 || values[i] > values[(size_t)best]))
            best = (int)i;
    return best;
}

double timeOfStep (const LoudnessPlot::History& history, int step)
{
    // The centre of the step, as in curveOf, so that a marker sits on its curve's point: step 10
    // of 0.1 s lies at 1.05 s.
    return ((double)step + 0.5) * history.stepSeconds;
}

/** The plot's geometry: where a level and a time fall. */
struct Frame
{
    // Only a reference is held, so the Layout must outlive the Frame. In render both are locals
    // and the Layout is declared first.
    const LoudnessPlot::Layout& layout;
    double seconds;

    float yFor (float level) const { return layout.yFor (level); }
    // Lines, ticks and their texts all take this rounded row, so they stay aligned with each other
    // and one-pixel lines fall on whole pixels.
    int rowFor (float level) const { return (int)std::lround (yFor (level)); }
    float xFor (double time) const
    {
        const auto& area = layout.plot;
        // A length of zero puts every time at the left edge instead of dividing by zero. Unlike a
        // level in yFor, the time is not clamped to the plot.
        return (float)area.getX() + (float)(seconds > 0.0 ? time / seconds : 0.0) * (float)area.getWidth();
    }
};

/** A curve through the values of each step (at the step's centre), broken where a value is missing. */
juce::Path curveOf (const std::vector<float>& values, double stepSeconds, const Frame& frame, float offset = 0.0f)
{
    juce::Path path;
    bool drawing = false;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const float value = values[i];
        if (!std::isfinite (value))
        {
            // The next finite value has to begin a new sub-path; otherwise a straight line would
            // bridge the gap and show loudness that was not measured.
            drawing = false;
            continue;
        }
        // The offset is added before yFor clamps, so a value shifted off the axis runs along the
        // edge of the plot instead of leaving it.
        const juce::Point<float> point (frame.xFor (((double)i + 0.5) * stepSeconds), frame.yFor (value + offset));
        if (drawing)
            path.lineTo (point);
        else
            path.startNewSubPath (point);
        drawing = true;
    }
    return path;
}

struct LegendEntry
{
    juce::uint32 colour;
    const char* name;
};

// layOut makes one swatch and one text box per entry, and drawLegend reads the entry back by the
// same index, so the order here is the order in the picture.
constexpr LegendEntry legendEntries[] = {
    {LoudnessPlot::Palette::momentary, "momentary (400 ms)"},
    {LoudnessPlot::Palette::shortTerm, "short-term (3 s)"},
    {LoudnessPlot::Palette::kSystemAverage, "K-System average"},
    {LoudnessPlot::Palette::truePeak, "true peak / 100 ms"},
    {LoudnessPlot::Palette::integrated, "integrated, range"},
    {LoudnessPlot::Palette::target, "target"},
    {LoudnessPlot::Palette::ceiling, "0 dBTP"},
    {LoudnessPlot::Palette::overflow, "overflow"},
};

/** The labels of the margin column, each at the level it names, before they are stacked. */
std::vector<LoudnessPlot::Label> labelsOf (const LoudnessPlot::History& history, const LoudnessPlot::Axis& axis, bool signal)
{
    using Palette = LoudnessPlot::Palette;
    std::vector<LoudnessPlot::Label> labels;
    const auto add = [&labels, &axis] (double level, const juce::String& text, juce::uint32 colour)
    {
        // A level outside the axis is moved to its nearer end, so the label stays in the column
        // while its text keeps the real number. The box is left empty here for stackLabels to
        // fill.
        if (std::isfinite (level))
            labels.push_back ({{}, juce::jlimit (axis.bottom, axis.top, (float)level), text, colour});
    };
    const bool withHours = history.seconds >= 3600.0;

    add (0.0, "0 dBTP", Palette::ceiling);
    const auto& delivery = history.delivery;
    // A delivery's target takes the place of the history's own. fitAxis and render choose in the
    // same way, and all three must agree, or the label would point away from the line it names.
    const double target = delivery.has_value() ? delivery->targetLufs : history.targetLufs;
    if (delivery.has_value() && delivery->toleranceLu.has_value())
        add (target, "target " + signedValue (target) + " \xc2\xb1 " + juce::String (*delivery->toleranceLu, 1) + " LU", Palette::target);
    else
        add (target, "target " + signedValue (target) + " LUFS", Palette::target);
    if (delivery.has_value() && delivery->maxTruePeakDbtp.has_value())
        add (*delivery->maxTruePeakDbtp, "true-peak limit " + signedValue (*delivery->maxTruePeakDbtp) + " dBTP", Palette::limit);
    if (delivery.has_value() && delivery->maxShortTermLufs.has_value())
        add (*delivery->maxShortTermLufs, "short-term limit " + signedValue (*delivery->maxShortTermLufs) + " LUFS", Palette::limit);

    // Without a signal the labels of measured values are left out. Those for 0 dBTP, the target
    // and the limits remain, because render draws their lines for a silent file too.
    if (!signal)
        return labels;

    if (history.integratedLufs.has_value())
        add (*history.integratedLufs, "integrated " + signedValue (*history.integratedLufs) + " LUFS", Palette::integrated);
    // The range has two ends but one label, which is placed midway: a band from -28 to -18 LUFS is
    // labelled at -23.
    if (history.loudnessRangeLu.has_value() && history.rangeLowLufs.has_value() && history.rangeHighLufs.has_value())
        add ((*history.rangeLowLufs + *history.rangeHighLufs) / 2.0, "range " + juce::String (*history.loudnessRangeLu, 1) + " LU", Palette::integrated);
    if (const int step = stepOfMaximum (history.truePeakDbtp); step >= 0)
    {
        // The level comes from the whole-file maximum where there is one, else from the largest
        // step. The time comes from that step in both cases, since the whole-file value carries no
        // position here.
        const double level = history.maxTruePeakDbtp.value_or (history.truePeakDbtp[(size_t)step]);
        add (level, "max true peak " + signedValue (level) + " dBTP, " + formatTime (timeOfStep (history, step), withHours), Palette::truePeak);
    }
    if (const int step = stepOfMaximum (history.shortTermLufs); step >= 0)
        add (history.shortTermLufs[(size_t)step],
             "max short-term " + signedValue (history.shortTermLufs[(size_t)step]) + " LUFS, " + formatTime (timeOfStep (history, step), withHours), Palette::shortTerm);

    long long overflows = 0;
    int firstOverflowStep = -1;
    for (size_t i = 0; i < history.overflows.size(); ++i)
        if (history.overflows[i] > 0)
        {
            overflows += history.overflows[i];
            if (firstOverflowStep < 0)
                firstOverflowStep = (int)i;
        }
    // Overflows have no level of their own, so the label goes to the top of the axis, where render
    // draws their marks. Its time is the start of the step, as for the marks, and not the centre
    // used for the maxima.
    if (overflows > 0)
        add (axis.top, juce::String (overflows) + " overflows, first " + formatTime ((double)firstOverflowStep * history.stepSeconds, withHours), Palette::overflow);
    return labels;
}

/** Places each label at its level in the column, pushing labels apart where their levels are close. */
void stackLabels (std::vector<LoudnessPlot::Label>& labels, const LoudnessPlot::Layout& layout, int height, int gap)
{
    // Both passes below rely on the labels running from the highest level to the lowest. Being
    // stable, the sort leaves labels of equal level in the order labelsOf added them.
    std::stable_sort (labels.begin(), labels.end(), [] (const auto& a, const auto& b)
                      { return a.level > b.level; });
    const auto& column = layout.labelColumn;
    std::vector<int> tops (labels.size());
    // First pass, downwards: a label takes the row it wants or the first free one under its
    // predecessor. With a height of 20 and a gap of 3, wanted tops of 100 and 110 become 100 and
    // 123.
    int lowestFree = column.getY();
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const int wanted = (int)std::lround (layout.yFor (labels[i].level)) - height / 2;
        tops[i] = juce::jmax (wanted, lowestFree);
        lowestFree = tops[i] + height + gap;
    }
    // Second pass, upwards: labels pushed past the bottom come back, and those above give way only
    // as far as needed. If the column ends at 130, the tops 100 and 123 from the first pass become
    // 87 and 110.
    int highestFree = column.getBottom();
    for (size_t i = labels.size(); i-- > 0;)
    {
        tops[i] = juce::jmin (tops[i], highestFree - height);
        highestFree = tops[i] - gap;
    }
    // Keeps a strip free at the left of the column for the lines of drawLabels. layOut adds the
    // same amount to the column's width, so a change here has to be made there as well.
    const int leader = juce::roundToInt (18.0f * layout.scale) + 4;
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i].box = {column.getX() + leader, tops[i], column.getWidth() - leader, height};
}

void drawTitleStrip (juce::Graphics& g, const LoudnessPlot::History& history, const LoudnessPlot::Layout& layout, const Fonts& fonts)
{
    using Palette = LoudnessPlot::Palette;
    const auto& area = layout.title;
    const int margin = layout.leftScale.getX() + juce::roundToInt (20.0f * layout.scale);
    const int nameHeight = textHeight (fonts.title), figuresHeight = textHeight (fonts.figures);
    const int top = area.getY() + (area.getHeight() - nameHeight - figuresHeight) / 2;
    const int width = area.getRight() - margin * 2;

    juce::String verdict;
    if (history.delivery.has_value())
    {
        const auto& delivery = *history.delivery;
        const auto name = delivery.name.isNotEmpty() ? delivery.name + ": " : juce::String();
        verdict = delivery.pass ? name + "PASS" : name + "FAIL (" + delivery.failed.joinIntoString (", ") + ")";
    }
    // The verdict may take up to half the strip and the file name gets the rest less a margin, so
    // neither runs into the other. Text that is still too wide is squeezed to 0.7 of its width
    // before it is cut short.
    const int verdictWidth = verdict.isEmpty() ? 0 : juce::jmin (width / 2, textWidth (fonts.title, verdict));
    g.setColour (juce::Colour (Palette::text));
    g.setFont (fonts.title);
    g.drawFittedText (history.fileName, margin, top, width - verdictWidth - margin, nameHeight, juce::Justification::centredLeft, 1, 0.7f);
    if (verdict.isNotEmpty())
    {
        g.setColour (juce::Colour (history.delivery->pass ? Palette::pass : Palette::fail));
        g.drawFittedText (verdict, margin + width - verdictWidth, top, verdictWidth, nameHeight, juce::Justification::centredRight, 1, 0.7f);
    }

    const auto kName = history.crestFactor > 0 ? "K-" + juce::String (history.crestFactor) : juce::String ("dBFS");
    const auto figures = "Integrated " + formatLevel (history.integratedLufs, "LUFS") + "     Range " + formatLevel (history.loudnessRangeLu, "LU", false) + "     True peak " + formatLevel (history.maxTruePeakDbtp, "dBTP") + "     PLR " + formatLevel (history.plrLu, "LU", false) + "     " + kName + (history.averagingName.isNotEmpty() ? " " + history.averagingName : juce::String()) + "     " + formatTime (history.seconds, history.seconds >= 3600.0);
    g.setColour (juce::Colour (Palette::dimText));
    g.setFont (fonts.figures);
    g.drawFittedText (figures, margin, top + nameHeight, width, figuresHeight, juce::Justification::centredLeft, 1, 0.6f);
}

/** The grid rows in dB: every grid step from the top of the axis to its bottom. */
std::vector<float> gridLevels (const LoudnessPlot::Axis& axis)
{
    std::vector<float> levels;
    // The 0.01 dB is slack for float rounding, so that the line at the very bottom is not lost. An
    // axis from 5 down to -45 in steps of 5 gives 11 levels.
    for (float level = axis.top; level >= axis.bottom - 0.01f; level -= axis.gridStep)
        levels.push_back (level);
    return levels;
}

void drawLevelGrid (juce::Graphics& g, const Frame& frame, int crestFactor, const Fonts& fonts)
{
    using Palette = LoudnessPlot::Palette;
    const auto& layout = frame.layout;
    const auto& area = layout.plot;
    const int tickLength = juce::jmax (3, juce::roundToInt (6.0f * layout.scale));
    const int rowHeight = textHeight (fonts.axis);
    // Leaves the grid colour set, which the tick drawn straight after it in the loop relies on.
    const auto gridLine = [&] (int row)
    {
        g.setColour (juce::Colour (Palette::grid));
        g.fillRect (area.getX(), row, area.getWidth(), 1);
    };

    g.setFont (fonts.axis);
    for (const float level : gridLevels (layout.axis))
    {
        const int row = frame.rowFor (level);
        gridLine (row);
        // Ticks outside the area mark the grid where lines inside may cover it.
        g.fillRect (area.getX() - tickLength, row, tickLength, 1);
        g.setColour (juce::Colour (Palette::dimText));
        g.drawText (juce::String (juce::roundToInt (level)), layout.leftScale.getX(), row - rowHeight / 2, layout.leftScale.getWidth() - tickLength - 4, rowHeight,
                    juce::Justification::centredRight);
    }

    // The K scale: its own ticks every grid step from its zero, which is a grid line in every mode.
    if (crestFactor > 0)
    {
        gridLine (frame.rowFor ((float)-crestFactor));
        const float step = layout.axis.gridStep, crest = (float)crestFactor;
        // Starts at the lowest multiple of the step that lies on the axis. With the bottom at -40,
        // a crest factor of 14 and steps of 5, -26 / 5 is -5.2 and rounds up to -5, so the first
        // tick reads -25 and sits at -39 dBFS. The 1.0e-4 keeps a tick that falls exactly on the
        // bottom from being skipped through rounding.
        for (float value = std::ceil ((layout.axis.bottom + crest) / step - 1.0e-4f) * step; value - crest <= layout.axis.top + 0.01f; value += step)
        {
            const int row = frame.rowFor (value - crest), k = juce::roundToInt (value);
            g.setColour (juce::Colour (Palette::grid));
            g.fillRect (area.getRight(), row, tickLength, 1);
            g.setColour (juce::Colour (Palette::dimText));
            g.drawText ((k > 0 ? "+" : "") + juce::String (k), layout.kScale.getX() + tickLength + 4, row - rowHeight / 2, layout.kScale.getWidth() - tickLength - 4,
                        rowHeight, juce::Justification::centredLeft);
        }
    }

    g.setColour (juce::Colour (Palette::text));
    g.setFont (fonts.label);
    // One and a half text rows above the plot; layOut keeps two rows free there as headerHeight.
    const int headerTop = area.getY() - rowHeight - rowHeight / 2;
    g.drawText ("LUFS, dB", layout.leftScale.getX(), headerTop, layout.leftScale.getWidth() - tickLength, rowHeight, juce::Justification::centredRight);
    if (crestFactor > 0)
        g.drawText ("K-" + juce::String (crestFactor), layout.kScale.getX() + tickLength, headerTop, layout.kScale.getWidth(), rowHeight, juce::Justification::centredLeft);
}

void drawTimeGrid (juce::Graphics& g, const Frame& frame, const Fonts& fonts)
{
    using Palette = LoudnessPlot::Palette;
    const auto& area = frame.layout.plot;
    const bool withHours = frame.seconds >= 3600.0;
    // The widest label plus some air decides how many ticks fit side by side. The floor of 2 below
    // also keeps a very narrow plot from passing zero to timeTickStep.
    const int labelWidth = textWidth (fonts.axis, withHours ? "00:00:00" : "00:00") + juce::roundToInt (30.0f * frame.layout.scale);
    const double step = timeTickStep (frame.seconds, juce::jmax (2, area.getWidth() / labelWidth));
    const int rowHeight = textHeight (fonts.axis);
    g.setFont (fonts.axis);
    // The small slack admits the tick at the very end even if the length is a rounding error short
    // of it.
    for (double time = 0.0; time <= frame.seconds + 1.0e-9; time += step)
    {
        const int column = (int)std::lround (frame.xFor (time));
        g.setColour (juce::Colour (Palette::grid));
        g.fillRect (column, area.getY(), 1, area.getHeight());
        g.setColour (juce::Colour (Palette::dimText));
        g.drawText (formatTime (time, withHours), column - labelWidth / 2, area.getBottom() + rowHeight / 3, labelWidth, rowHeight, juce::Justification::centred);
    }
}

void drawHorizontalLine (juce::Graphics& g, const Frame& frame, double level, juce::uint32 colour, bool dashed)
{
    const auto& area = frame.layout.plot;
    const int row = frame.rowFor ((float)level);
    const int thickness = juce::jmax (1, juce::roundToInt (2.0f * frame.layout.scale));
    g.setColour (juce::Colour (colour));
    if (dashed)
    {
        // Dash and gap are 10 and 6 pixels at scale 1. In small pictures the dash stops at 4,
        // which makes the period 6, so a gap of 2 remains and the line still reads as dashed.
        const int dash = juce::jmax (4, juce::roundToInt (10.0f * frame.layout.scale)), period = dash * 16 / 10;
        for (int x = area.getX(); x < area.getRight(); x += period)
            g.fillRect (x, row, juce::jmin (dash, area.getRight() - x), thickness);
    }
    else
    {
        g.fillRect (area.getX(), row, area.getWidth(), thickness);
    }
}

/** The labels in their column, each with a leader from the level it names to its box. */
void drawLabels (juce::Graphics& g, const LoudnessPlot::Layout& layout, const Fonts& fonts)
{
    g.setFont (fonts.label);
    for (const auto& label : layout.labels)
    {
        // The leader runs in the strip between the K scale and the label's box.
        const float from = layout.yFor (label.level), to = (float)label.box.getCentreY();
        // The first 40 % of the strip runs flat at the label's true level and the rest slopes to
        // the middle of its box, so a label that stackLabels moved still shows which row it
        // belongs to.
        const float x0 = (float)layout.labelColumn.getX(), x1 = (float)label.box.getX() - 2.0f;
        g.setColour (juce::Colour (label.colour));
        g.drawLine (x0, from, x0 + (x1 - x0) * 0.4f, from, juce::jmax (1.0f, layout.scale));
        g.drawLine (x0 + (x1 - x0) * 0.4f, from, x1, to, juce::jmax (1.0f, layout.scale));
        g.drawFittedText (label.text, label.box, juce::Justification::centredLeft, 1, 0.7f);
    }
}

void drawLegend (juce::Graphics& g, const LoudnessPlot::Layout& layout, const Fonts& fonts)
{
    g.setFont (fonts.legend);
    for (size_t i = 0; i < layout.legendSwatches.size(); ++i)
    {
        g.setColour (juce::Colour (legendEntries[i].colour));
        g.fillRect (layout.legendSwatches[i]);
        g.setColour (juce::Colour (LoudnessPlot::Palette::text));
        g.drawText (legendEntries[i].name, layout.legendTexts[i], juce::Justification::centredLeft);
    }
}

/** A marker at a point of a curve: a ring for a loudness maximum, a triangle above for a peak. */
void drawMarker (juce::Graphics& g, juce::Point<float> at, juce::uint32 colour, bool triangle, float scale)
{
    const float size = juce::jmax (5.0f, 9.0f * scale), thickness = juce::jmax (1.5f, 2.0f * scale);
    g.setColour (juce::Colour (colour));
    if (triangle)
    {
        juce::Path path;
        // The triangle points down and its tip stops short of the point, so the peak itself stays
        // visible. With a size of 9 it reaches from 19.8 to 3.6 pixels above the curve.
        path.addTriangle (at.x - size, at.y - size * 2.2f, at.x + size, at.y - size * 2.2f, at.x, at.y - size * 0.4f);
        g.fillPath (path);
    }
    else
    {
        g.drawEllipse (at.x - size, at.y - size, size * 2.0f, size * 2.0f, thickness);
    }
}
} // namespace

float LoudnessPlot::Layout::yFor (float level) const
{
    // A level off the axis lands on the nearer edge. Rows grow downwards, hence the distance from
    // the top: on an axis from 5 to -45 in a plot that starts at row 100 and is 500 high, -23 lies
    // at 100 + 28 / 50 * 500 = 380.
    const float clamped = juce::jlimit (axis.bottom, axis.top, level);
    return (float)plot.getY() + (axis.top - clamped) / (axis.top - axis.bottom) * (float)plot.getHeight();
}

LoudnessPlot::Axis LoudnessPlot::fitAxis (const History& history)
{
    // Starting from lowestTop keeps the 0 dBTP line inside the plot with room above it, however
    // quiet the file is.
    float highest = lowestTop;
    for (const float value : history.truePeakDbtp)
        if (std::isfinite (value))
            highest = juce::jmax (highest, value);
    // The whole-file maximum counts as well, because labelsOf names it and would otherwise have to
    // clamp its label to the top.
    if (history.maxTruePeakDbtp.has_value() && std::isfinite (*history.maxTruePeakDbtp))
        highest = juce::jmax (highest, (float)*history.maxTruePeakDbtp);

    // Pauses and fades at or below the absolute gate are passed over, or a moment of near silence
    // would stretch the axis and flatten the rest. Infinity means that no value was found.
    const auto lowestAboveGate = [] (const std::vector<float>& values)
    {
        float lowest = std::numeric_limits<float>::infinity();
        for (const float value : values)
            if (std::isfinite (value) && value > absoluteGateLufs)
                lowest = juce::jmin (lowest, value);
        return lowest;
    };
    // The momentary values step in when no short-term value lies above the gate, for example in a
    // file too short to fill a 3 s window.
    float lowest = lowestAboveGate (history.shortTermLufs);
    if (!std::isfinite (lowest))
        lowest = lowestAboveGate (history.momentaryLufs);
    float bottom = std::isfinite (lowest) ? lowest - headroomBelowLowest : fallbackBottom;

    // The lines drawn across the plot lie on it too, with a grid step to spare.
    const auto hold = [&bottom] (double level)
    {
        if (std::isfinite (level))
            bottom = juce::jmin (bottom, (float)level - 5.0f);
    };
    hold (history.delivery.has_value() ? history.delivery->targetLufs : history.targetLufs);
    if (history.integratedLufs.has_value())
        hold (*history.integratedLufs);
    if (history.delivery.has_value() && history.delivery->maxShortTermLufs.has_value())
        hold (*history.delivery->maxShortTermLufs);
    // Applied after hold, so that a very low target or limit cannot take the axis below its lowest
    // level either.
    bottom = juce::jmax (lowestAxisLevel, bottom);

    Axis axis;
    // For a quietest short-term loudness of -32, a target of -23 and peaks under 5, highest is 5
    // and bottom is -42. The span of 47 gives steps of 5, the top stays at 5, and -42 / 5 = -8.4
    // rounds down to -9, which puts the bottom at -45.
    axis.gridStep = (highest - bottom) <= widestFineSpan ? 5.0f : 10.0f;
    // Both ends are rounded outwards to whole steps, so nothing that was fitted falls off the axis
    // and the grid ends exactly on its edges. The 1.0e-4 stops rounding errors from adding a step
    // to a value that is already a multiple.
    axis.top = std::ceil (highest / axis.gridStep - 1.0e-4f) * axis.gridStep;
    axis.bottom = juce::jmax (lowestAxisLevel, std::floor (bottom / axis.gridStep + 1.0e-4f) * axis.gridStep);
    return axis;
}

LoudnessPlot::Layout LoudnessPlot::layOut (const History& history, int width, int height)
{
    width = juce::jlimit (minimumWidth, maximumSide, width);
    height = juce::jlimit (minimumHeight, maximumSide, height);

    Layout layout;
    // The tighter side decides, so a picture of an unusual shape does not get fonts too large for
    // it: twice the default width at the default height still has a scale of 1.
    layout.scale = juce::jmin ((float)width / (float)defaultWidth, (float)height / (float)defaultHeight);
    layout.axis = fitAxis (history);
    const Fonts fonts (layout.scale);
    const auto px = [&layout] (float value)
    { return juce::roundToInt (value * layout.scale); };
    const int margin = px (16.0f);
    const bool signal = holdsSignal (history);

    // Title strip: the file's name (and the verdict), then its figures.
    layout.title = {0, 0, width, textHeight (fonts.title) + textHeight (fonts.figures) + 2 * margin};

    // Legend: its entries flow into as many rows as the width needs.
    {
        const int rowHeight = textHeight (fonts.legend) + px (10.0f), swatchWidth = px (24.0f), swatchHeight = juce::jmax (3, px (5.0f));
        int x = margin, row = 0;
        std::vector<std::pair<int, int>> placed; // x and row of each entry
        for (const auto& entry : legendEntries)
        {
            const int entryWidth = swatchWidth + px (8.0f) + textWidth (fonts.legend, entry.name) + px (28.0f);
            // An entry at the start of a row stays there even if it is too wide; moving it on
            // would only leave an empty row behind.
            if (x > margin && x + entryWidth > width - margin)
            {
                x = margin;
                ++row;
            }
            placed.push_back ({x, row});
            x += entryWidth;
        }
        // The number of rows is known only now. The legend hangs on the bottom edge of the
        // picture, so its boxes need this height and are made in a second loop.
        const int legendHeight = (row + 1) * rowHeight + margin / 2;
        layout.legend = {0, height - legendHeight, width, legendHeight};
        for (size_t i = 0; i < placed.size(); ++i)
        {
            const int top = layout.legend.getY() + placed[i].second * rowHeight;
            layout.legendSwatches.push_back ({placed[i].first, top + (rowHeight - swatchHeight) / 2, swatchWidth, swatchHeight});
            layout.legendTexts.push_back ({placed[i].first + swatchWidth + px (8.0f), top, textWidth (fonts.legend, legendEntries[i].name) + 2, rowHeight});
        }
    }

    // Columns: the shared LUFS/dB scale, the plot, the K scale, the labels.
    const int tick = juce::jmax (3, px (6.0f)) + 4;
    const int leftWidth = margin + tick + juce::jmax (textWidth (fonts.label, "LUFS, dB"), textWidth (fonts.axis, "-70")) + 4;
    // Without a K scale a narrow gap still separates the plot from the labels.
    const int kWidth = history.crestFactor > 0 ? tick + juce::jmax (textWidth (fonts.axis, "+25"), textWidth (fonts.label, "K-20")) + px (10.0f) : px (12.0f);
    auto labels = labelsOf (history, layout.axis, signal);
    int labelWidth = 0;
    for (const auto& label : labels)
        labelWidth = juce::jmax (labelWidth, textWidth (fonts.label, label.text));
    // The additions are the leader strip of stackLabels (18 scaled pixels and 4), 4 to spare and
    // the margin that labelColumn takes off again. At scale 1 a text of 200 gives 242, a column of
    // 226 and a box of 204. The limit of 3/10 of the width keeps long labels from squeezing the
    // plot; drawLabels then narrows their text.
    labelWidth = juce::jmin (labelWidth + px (18.0f) + 4 + 4 + margin, width * 3 / 10);

    const int headerHeight = textHeight (fonts.axis) * 2;
    // The time labels start a third of a row below the plot and are one row high, so one and a
    // half rows hold them above the legend.
    const int timeAxisHeight = textHeight (fonts.axis) * 3 / 2 + px (6.0f);
    const int top = layout.title.getBottom() + headerHeight, bottom = layout.legend.getY() - timeAxisHeight;
    layout.leftScale = {0, top, leftWidth, bottom - top};
    layout.labelColumn = {width - labelWidth, top, labelWidth - margin, bottom - top};
    layout.kScale = {layout.labelColumn.getX() - kWidth, top, kWidth, bottom - top};
    // The plot takes the width the other columns leave. All of them share its top and bottom, so a
    // row from yFor is valid for the scales and the labels too.
    layout.plot = {leftWidth, top, layout.kScale.getX() - leftWidth, bottom - top};

    const int labelHeight = textHeight (fonts.label) + 2;
    // Has to come after the rectangles are set: stackLabels reads labelColumn and, through yFor,
    // the plot and the axis.
    stackLabels (labels, layout, labelHeight, juce::jmax (1, px (3.0f)));
    layout.labels = std::move (labels);
    return layout;
}

bool LoudnessPlot::holdsSignal (const History& history)
{
    // One finite value above the floor is enough. True peaks are asked as well as momentary
    // loudness, so a file too short for a momentary value still counts as signal, while an empty
    // history does not.
    const auto anyAbove = [] (const std::vector<float>& values, float floor)
    {
        for (const float value : values)
            if (std::isfinite (value) && value > floor)
                return true;
        return false;
    };
    return anyAbove (history.momentaryLufs, -120.0f) || anyAbove (history.truePeakDbtp, -120.0f);
}

juce::Image LoudnessPlot::render (const History& history, int width, int height)
{
    const auto layout = layOut (history, width, height);
    // layOut clamps its own copies of the size. The same limits are applied here, or the image and
    // the layout would differ in size.
    width = juce::jlimit (minimumWidth, maximumSide, width);
    height = juce::jlimit (minimumHeight, maximumSide, height);
    const Fonts fonts (layout.scale);

    // A software image is drawn by JUCE's own renderer in memory and not by the platform's
    // graphics, so no window or display is needed for it.
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (Palette::background));
    g.setColour (juce::Colour (Palette::plotArea));
    g.fillRect (layout.plot);

    // A file shorter than one step is shown as a full step; otherwise the centre of its only step
    // could lie beyond the right edge. With 0.04 s and steps of 0.1 s, the point at 0.05 s falls
    // in the middle.
    const Frame frame{layout, juce::jmax (history.seconds, history.stepSeconds)};
    const bool signal = holdsSignal (history);
    const auto& plot = layout.plot;
    drawTitleStrip (g, history, layout, fonts);

    // Bands first, under the grid: the target's tolerance and the loudness range.
    const auto band = [&] (double high, double low, juce::uint32 colour)
    {
        // yFor clamps both edges, so the part of a band off the axis is cut away. The minimum
        // height of one pixel keeps a range of 0 LU visible.
        const float y0 = layout.yFor ((float)high), y1 = layout.yFor ((float)low);
        g.setColour (juce::Colour (colour));
        g.fillRect (juce::Rectangle<float> ((float)plot.getX(), y0, (float)plot.getWidth(), juce::jmax (1.0f, y1 - y0)));
    };
    if (history.delivery.has_value() && history.delivery->toleranceLu.has_value())
        band (history.delivery->targetLufs + *history.delivery->toleranceLu, history.delivery->targetLufs - *history.delivery->toleranceLu, Palette::toleranceBand);
    if (signal && history.rangeLowLufs.has_value() && history.rangeHighLufs.has_value())
        band (*history.rangeHighLufs, *history.rangeLowLufs, Palette::rangeBand);

    drawLevelGrid (g, frame, history.crestFactor, fonts);
    drawTimeGrid (g, frame, fonts);
    drawHorizontalLine (g, frame, 0.0, Palette::ceiling, true);
    if (history.delivery.has_value())
    {
        if (history.delivery->maxTruePeakDbtp.has_value())
            drawHorizontalLine (g, frame, *history.delivery->maxTruePeakDbtp, Palette::limit, true);
        if (history.delivery->maxShortTermLufs.has_value())
            drawHorizontalLine (g, frame, *history.delivery->maxShortTermLufs, Palette::limit, true);
    }
    drawHorizontalLine (g, frame, history.delivery.has_value() ? history.delivery->targetLufs : history.targetLufs, Palette::target, true);

    // Only the curves, marks and markers give way to the notice; grid, target, limits, labels and
    // legend are drawn for a silent file as well.
    if (!signal)
    {
        g.setColour (juce::Colour (Palette::text));
        g.setFont (fonts.notice);
        g.drawFittedText ("Silent: no loudness to show", plot, juce::Justification::centred, 2);
    }
    else
    {
        g.saveState();
        // Two pixels above and below are let through, so a curve running along an edge keeps more
        // of its width, while nothing spills over the scales at the sides. The state saved before
        // is restored ahead of the labels and the legend, which lie outside this clip.
        g.reduceClipRegion (plot.expanded (0, 2));
        const auto stroke = [&g] (const juce::Path& path, juce::uint32 colour, float thickness)
        {
            g.setColour (juce::Colour (colour));
            g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        };
        const float s = layout.scale;
        // Widest first: where the three loudness curves coincide, the K-System average shows as a
        // translucent green band around the short-term line, with the momentary line on top.
        // The K-System average sits where its level in dBFS lies: 0 on the K scale is -crestFactor dBFS.
        stroke (curveOf (history.kSystemAverage, history.stepSeconds, frame, (float)-history.crestFactor), Palette::kSystemAverageBand, juce::jmax (6.0f, 11.0f * s));
        stroke (curveOf (history.shortTermLufs, history.stepSeconds, frame), Palette::shortTerm, juce::jmax (3.0f, 5.0f * s));
        stroke (curveOf (history.truePeakDbtp, history.stepSeconds, frame), Palette::truePeak, juce::jmax (1.0f, 1.5f * s));
        stroke (curveOf (history.momentaryLufs, history.stepSeconds, frame), Palette::momentary, juce::jmax (1.2f, 1.8f * s));

        g.setColour (juce::Colour (Palette::overflow));
        // The marks hang from the top edge and are centred on the start of their step, in line
        // with the time in the overflow label.
        const float markWidth = juce::jmax (2.0f, 3.0f * s), markHeight = juce::jmax (6.0f, 14.0f * s);
        for (size_t i = 0; i < history.overflows.size(); ++i)
            if (history.overflows[i] > 0)
                g.fillRect (juce::Rectangle<float> (frame.xFor ((double)i * history.stepSeconds) - markWidth / 2.0f, (float)plot.getY(), markWidth, markHeight));

        // The integrated line goes over the curves, dashed so that they show through its gaps.
        if (history.integratedLufs.has_value())
            drawHorizontalLine (g, frame, *history.integratedLufs, Palette::integrated, true);

        // The marker takes the step's own value and not the whole-file maximum, so it sits on the
        // drawn curve even where the label names a slightly different level. Both markers come
        // last so that no line covers them.
        if (const int step = stepOfMaximum (history.truePeakDbtp); step >= 0)
            drawMarker (g, {frame.xFor (timeOfStep (history, step)), layout.yFor (history.truePeakDbtp[(size_t)step])}, Palette::marker, true, s);
        if (const int step = stepOfMaximum (history.shortTermLufs); step >= 0)
            drawMarker (g, {frame.xFor (timeOfStep (history, step)), layout.yFor (history.shortTermLufs[(size_t)step])}, Palette::marker, false, s);
        g.restoreState();
    }

    drawLabels (g, layout, fonts);
    drawLegend (g, layout, fonts);
    return image;
}

bool LoudnessPlot::writePng (const History& history, const juce::File& file, int width, int height, juce::String& error)
{
    const auto image = render (history, width, height);
    // The whole picture is encoded in memory first, so a failure here is reported before the
    // target file has been touched.
    juce::MemoryOutputStream encoded;
    if (!juce::PNGImageFormat().writeImageToStream (image, encoded))
    {
        error = "cannot encode the plot";
        return false;
    }

    // The picture goes to an exclusive temporary file beside the target and replaces it only when
    // complete, so a full disk never leaves a cut-off PNG behind and a planted link is never followed.
    juce::String failure;
    if (!orvane::PngOutputFile::write (file, encoded.getData(), encoded.getDataSize(), failure))
    {
        // The reason comes from the writer and the path is put in front of it, so the message can
        // be shown as it stands.
        error = "cannot write " + file.getFullPathName() + ": " + failure;
        return false;
    }
    return true;
}
