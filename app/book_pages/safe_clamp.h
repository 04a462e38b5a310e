#pragma once

#include <algorithm>

namespace book_pages {

// value limited to low..high. When the bounds cross (a print wider than its board, a stored
// placement wider than the whole board) the result is their midpoint, so the print sits in
// the middle instead of the undefined result std::clamp gives for low > high.
constexpr double safeClamp(double value, double low, double high)
{
    if (low > high)
        return (low + high) / 2;
    return std::min(std::max(value, low), high);
}

} // namespace book_pages
