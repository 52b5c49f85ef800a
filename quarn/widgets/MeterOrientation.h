#pragma once

namespace quarn::widgets
{
/** Orientation codes of meter bars and their segments. The values are stored as plain ints (skins and
    callers pass them as numbers); the names say along which axis the bar runs and where it is lit. */
namespace MeterOrientation
{
/** Left to right, lit from the left; the highest segment sits at the right end. */
constexpr int horizontal = 0;
/** Left to right, lit from the right; the highest segment sits at the left end. */
constexpr int horizontalInverted = 1;
/** Top to bottom, lit from the bottom; the highest segment sits at the top. */
constexpr int vertical = 2;
/** Top to bottom, lit from the top; the highest segment sits at the bottom. */
constexpr int verticalInverted = 3;
} // namespace MeterOrientation

/** The level every meter widget starts with and substitutes for levels a call leaves out, in dBFS. */
constexpr float meterEmptyLevelDecibel = -144.0f;
} // namespace quarn::widgets
