#include "KSystemScale.h"

KSystemScale::KSystemScale (int crestFactor, bool expanded) :
    crestFactorTenths (crestFactor == 0 || crestFactor == 12 || crestFactor == 14 ? 10 * crestFactor : 200),
    isExpanded (expanded)
{
    const auto c = crestFactorTenths;
    int count, fineBoundary, oneDbBoundary, sixDbBoundary;

    switch (c)
    {
        case 0:   count = 48; fineBoundary = -20; oneDbBoundary = -400; sixDbBoundary = -400;
                  redAbove = -100; amberAbove = -180; greenAbove = -400; break;
        case 120: count = 50; fineBoundary = 100; oneDbBoundary = -300; sixDbBoundary = -300;
                  redAbove = 40; amberAbove = 0; greenAbove = -300; break;
        case 140: count = 51; fineBoundary = 120; oneDbBoundary = -300; sixDbBoundary = -300;
                  redAbove = 40; amberAbove = 0; greenAbove = -300; break;
        default:  count = 51; fineBoundary = 180; oneDbBoundary = -240; sixDbBoundary = -300;
                  redAbove = 40; amberAbove = 0; greenAbove = -240; break;
    }

    if (isExpanded)
        count = 52;

    int top = 0;

    if (isExpanded)
        top = c > 50 ? 45 - c : -175;

    for (int i = 0; i < count; ++i)
    {
        const auto k = top + c;
        int range, height;

        if (isExpanded)               { range = 1;   height = 2; }
        else if (k > fineBoundary)    { range = 5;   height = 1; }
        else if (k > oneDbBoundary)   { range = 10;  height = 2; }
        else if (k > sixDbBoundary)   { range = 60;  height = 3; }
        else
        {
            range = 100;
            if (i == count - 1)
                height = c == 120 ? 5 : 4;
            else
                height = c == 0 ? 4 : 3;
        }

        segments.push_back ({ top, top - range, height, zoneOfKTenths (k) });
        top -= range;
    }
}

int KSystemScale::getTotalUnits() const
{
    int total = 0;

    for (const auto& segment : segments)
        total += segment.heightUnits;

    return total;
}

KSystemScale::Zone KSystemScale::zoneOfKTenths (int kTenths) const
{
    if (kTenths > redAbove)
        return red;
    if (kTenths > amberAbove)
        return amber;
    if (kTenths > greenAbove)
        return green;
    return nonlinear;
}
