#include "LoudnessPlot.h"

#include <cmath>

namespace
{
constexpr int tickLength = 6, titleHeight = 84, legendHeight = 40, timeAxisHeight = 30, leftAxisWidth = 96, rightAxisWidth = 150;

juce::Font dejaVu (float height, bool bold = false)
{
    return juce::Font ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::String formatLevel (const std::optional<double>& value, const char* unit)
{
    if (!value.has_value() || !std::isfinite (*value))
        return juce::String ("- ") + unit;
    return juce::String (*value, 1) + " " + unit;
}

juce::String formatTime (double seconds, bool withHours)
{
    const auto total = (int)std::lround (seconds);
    const auto minutes = (total / 60) % 60, hours = total / 3600, rest = total % 60;
    const auto twoDigits = [] (int v)
    { return juce::String (v).paddedLeft ('0', 2); };
    if (withHours)
        return juce::String (hours) + ":" + twoDigits (minutes) + ":" + twoDigits (rest);
    return twoDigits (total / 60) + ":" + twoDigits (rest);
}

/** Seconds between time-axis ticks: the smallest of the usual steps that gives at most maxTicks. */
double timeTickStep (double seconds, int maxTicks)
{
    static constexpr double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200};
    for (const double step : steps)
        if (seconds / step <= maxTicks)
            return step;
    return std::ceil (seconds / maxTicks / 3600.0) * 3600.0;
}

/** The plot's geometry: where a level and a time fall. */
struct Frame
{
    juce::Rectangle<int> area;
    double seconds;

    float yFor (float level) const
    {
        const float clamped = juce::jlimit (LoudnessPlot::bottomLevel, LoudnessPlot::topLevel, level);
        return (float)area.getY() + (LoudnessPlot::topLevel - clamped) / (LoudnessPlot::topLevel - LoudnessPlot::bottomLevel) * (float)area.getHeight();
    }
    int rowFor (float level) const { return (int)std::lround (yFor (level)); }
    float xFor (double time) const
    {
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
            drawing = false;
            continue;
        }
        const juce::Point<float> point (frame.xFor (((double)i + 0.5) * stepSeconds), frame.yFor (value + offset));
        if (drawing)
            path.lineTo (point);
        else
            path.startNewSubPath (point);
        drawing = true;
    }
    return path;
}

void drawTitleStrip (juce::Graphics& g, const LoudnessPlot::History& history, int width)
{
    g.setColour (juce::Colour (LoudnessPlot::Palette::text));
    g.setFont (dejaVu (26.0f, true));
    g.drawFittedText (history.fileName, 20, 10, width - 40, 34, juce::Justification::centredLeft, 1);

    const auto kName = history.crestFactor > 0 ? "K-" + juce::String (history.crestFactor) : juce::String ("dBFS");
    const auto figures = "Integrated " + formatLevel (history.integratedLufs, "LUFS") + "     Range " + formatLevel (history.loudnessRangeLu, "LU") + "     True peak " + formatLevel (history.maxTruePeakDbtp, "dBTP") + "     PLR " + formatLevel (history.plrLu, "LU") + "     Target " + juce::String (history.targetLufs, 1) + " LUFS     " + kName + (history.averagingName.isNotEmpty() ? " " + history.averagingName : juce::String()) + "     " + formatTime (history.seconds, history.seconds >= 3600.0);
    g.setColour (juce::Colour (LoudnessPlot::Palette::dimText));
    g.setFont (dejaVu (18.0f));
    g.drawFittedText (figures, 20, 46, width - 40, 28, juce::Justification::centredLeft, 1);
}

void drawLevelGrid (juce::Graphics& g, const Frame& frame, int crestFactor, int width)
{
    const auto& area = frame.area;
    g.setFont (dejaVu (15.0f));
    for (float level = LoudnessPlot::topLevel; level >= LoudnessPlot::bottomLevel - 0.01f; level -= LoudnessPlot::gridStep)
    {
        const int row = frame.rowFor (level);
        g.setColour (juce::Colour (LoudnessPlot::Palette::grid));
        g.fillRect (area.getX(), row, area.getWidth(), 1);
        // Ticks outside the area mark the grid where lines inside may cover it.
        g.fillRect (area.getX() - tickLength, row, tickLength, 1);
        g.fillRect (area.getRight(), row, tickLength, 1);

        const auto text = juce::String (juce::roundToInt (level));
        g.setColour (juce::Colour (LoudnessPlot::Palette::dimText));
        g.drawText (text, 0, row - 9, leftAxisWidth - 8, 18, juce::Justification::centredRight);
        g.drawText (text, area.getRight() + 8, row - 9, 50, 18, juce::Justification::centredLeft);
        if (crestFactor > 0)
            g.drawText (juce::String (juce::roundToInt (level) + crestFactor), area.getRight() + 70, row - 9, 60, 18, juce::Justification::centredLeft);
    }

    g.setColour (juce::Colour (LoudnessPlot::Palette::text));
    g.setFont (dejaVu (15.0f, true));
    g.drawText ("LUFS", 0, area.getY() - 24, leftAxisWidth - 8, 18, juce::Justification::centredRight);
    g.drawText ("dB", area.getRight() + 8, area.getY() - 24, 50, 18, juce::Justification::centredLeft);
    if (crestFactor > 0)
        g.drawText ("K-" + juce::String (crestFactor), area.getRight() + 70, area.getY() - 24, juce::jmax (10, width - area.getRight() - 70), 18,
                    juce::Justification::centredLeft);
}

void drawTimeGrid (juce::Graphics& g, const Frame& frame)
{
    const auto& area = frame.area;
    const double step = timeTickStep (frame.seconds, juce::jmax (2, area.getWidth() / 120));
    const bool withHours = frame.seconds >= 3600.0;
    g.setFont (dejaVu (15.0f));
    for (double time = 0.0; time <= frame.seconds + 1.0e-9; time += step)
    {
        const int column = (int)std::lround (frame.xFor (time));
        g.setColour (juce::Colour (LoudnessPlot::Palette::grid));
        g.fillRect (column, area.getY(), 1, area.getHeight());
        g.setColour (juce::Colour (LoudnessPlot::Palette::dimText));
        g.drawText (formatTime (time, withHours), column - 50, area.getBottom() + 6, 100, 18, juce::Justification::centred);
    }
}

void drawHorizontalLine (juce::Graphics& g, const Frame& frame, double level, juce::uint32 colour, const juce::String& label, bool dashed,
                         bool labelOnTheLeft)
{
    const int row = frame.rowFor ((float)level);
    g.setColour (juce::Colour (colour));
    if (dashed)
    {
        for (int x = frame.area.getX(); x < frame.area.getRight(); x += 16)
            g.fillRect (x, row, juce::jmin (10, frame.area.getRight() - x), 2);
    }
    else
    {
        g.fillRect (frame.area.getX(), row, frame.area.getWidth(), 2);
    }
    g.setFont (dejaVu (15.0f, true));
    if (labelOnTheLeft)
        g.drawText (label, frame.area.getX() + 10, row - 20, 320, 18, juce::Justification::centredLeft);
    else
        g.drawText (label, frame.area.getRight() - 330, row - 20, 320, 18, juce::Justification::centredRight);
}

void drawLegend (juce::Graphics& g, int top, int width)
{
    struct Entry
    {
        juce::uint32 colour;
        const char* name;
    };
    static constexpr Entry entries[] = {
        {LoudnessPlot::Palette::shortTerm, "short-term (3 s)"},
        {LoudnessPlot::Palette::momentary, "momentary (400 ms)"},
        {LoudnessPlot::Palette::kSystemAverage, "K-System average"},
        {LoudnessPlot::Palette::truePeak, "true peak / 100 ms"},
        {LoudnessPlot::Palette::ceiling, "0 dBTP"},
        {LoudnessPlot::Palette::overflow, "overflow"},
        {LoudnessPlot::Palette::target, "target"},
        {LoudnessPlot::Palette::integrated, "integrated, range"},
    };
    g.setFont (dejaVu (15.0f));
    const int slot = juce::jmax (1, (width - 40) / (int)std::size (entries));
    int x = 20;
    for (const auto& entry : entries)
    {
        g.setColour (juce::Colour (entry.colour));
        g.fillRect (x, top + legendHeight / 2 - 2, 22, 4);
        g.setColour (juce::Colour (LoudnessPlot::Palette::text));
        g.drawFittedText (entry.name, x + 28, top, slot - 32, legendHeight, juce::Justification::centredLeft, 1);
        x += slot;
    }
}
} // namespace

bool LoudnessPlot::holdsSignal (const History& history)
{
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
    width = juce::jmax (width, minimumWidth);
    height = juce::jmax (height, minimumHeight);

    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (Palette::background));

    const Frame frame{{leftAxisWidth, titleHeight + 30, width - leftAxisWidth - rightAxisWidth,
                       height - titleHeight - 30 - timeAxisHeight - legendHeight},
                      juce::jmax (history.seconds, history.stepSeconds)};
    g.setColour (juce::Colour (Palette::plotArea));
    g.fillRect (frame.area);

    drawTitleStrip (g, history, width);

    const bool signal = holdsSignal (history);
    if (signal && history.rangeLowLufs.has_value() && history.rangeHighLufs.has_value())
    {
        const float top = frame.yFor ((float)*history.rangeHighLufs), bottom = frame.yFor ((float)*history.rangeLowLufs);
        g.setColour (juce::Colour (Palette::rangeBand));
        g.fillRect (juce::Rectangle<float> ((float)frame.area.getX(), top, (float)frame.area.getWidth(), juce::jmax (1.0f, bottom - top)));
    }

    drawLevelGrid (g, frame, history.crestFactor, width);
    drawTimeGrid (g, frame);
    drawHorizontalLine (g, frame, 0.0, Palette::ceiling, "0 dBTP", true, false);
    drawHorizontalLine (g, frame, history.targetLufs, Palette::target, "target " + juce::String (history.targetLufs, 1) + " LUFS", true, true);

    if (!signal)
    {
        g.setColour (juce::Colour (Palette::text));
        g.setFont (dejaVu (34.0f, true));
        g.drawText ("Silent: no loudness to show", frame.area, juce::Justification::centred);
    }
    else
    {
        g.reduceClipRegion (frame.area.expanded (0, 2));
        const auto stroke = [&g] (const juce::Path& path, juce::uint32 colour, float thickness)
        {
            g.setColour (juce::Colour (colour));
            g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        };
        stroke (curveOf (history.truePeakDbtp, history.stepSeconds, frame), Palette::truePeak, 1.5f);
        // The K-System average sits where its level in dBFS lies: 0 on the K scale is -crestFactor dBFS.
        stroke (curveOf (history.kSystemAverage, history.stepSeconds, frame, (float)-history.crestFactor), Palette::kSystemAverage, 2.0f);
        stroke (curveOf (history.momentaryLufs, history.stepSeconds, frame), Palette::momentary, 1.5f);
        stroke (curveOf (history.shortTermLufs, history.stepSeconds, frame), Palette::shortTerm, 3.0f);

        g.setColour (juce::Colour (Palette::overflow));
        for (size_t i = 0; i < history.overflows.size(); ++i)
            if (history.overflows[i] > 0)
                g.fillRect (juce::Rectangle<float> (frame.xFor ((double)i * history.stepSeconds) - 1.0f, (float)frame.area.getY(), 3.0f, 14.0f));

        if (history.integratedLufs.has_value())
            drawHorizontalLine (g, frame, *history.integratedLufs, Palette::integrated,
                                "integrated " + juce::String (*history.integratedLufs, 1) + " LUFS", false, false);
    }

    drawLegend (g, height - legendHeight, width);
    return image;
}

bool LoudnessPlot::writePng (const History& history, const juce::File& file, int width, int height, juce::String& error)
{
    const auto image = render (history, width, height);
    juce::MemoryOutputStream encoded;
    if (!juce::PNGImageFormat().writeImageToStream (image, encoded))
    {
        error = "cannot encode the plot";
        return false;
    }

    // The picture goes to a temporary file beside the target and replaces it only when complete, so a
    // full disk never leaves a cut-off PNG behind.
    const auto temporary = file.getSiblingFile (file.getFileName() + ".part");
    {
        juce::FileOutputStream stream (temporary);
        if (!stream.openedOk() || !stream.write (encoded.getData(), encoded.getDataSize()) || (stream.flush(), stream.getStatus().failed()))
        {
            error = "cannot write " + file.getFullPathName() + (stream.getStatus().failed() ? ": " + stream.getStatus().getErrorMessage() : juce::String());
            temporary.deleteFile();
            return false;
        }
    }
    if (!temporary.moveFileTo (file))
    {
        temporary.deleteFile();
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}
