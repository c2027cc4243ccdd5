/*
 * Draws a percent from 1 to 100: the seconds since local midnight seed a fresh Mersenne Twister,
 * and percentFromUnit scales its one uniform draw.
 */
#include "foundation/RandomDraw.h"

#include <chrono>
#include <ctime>
#include <random>

namespace qv {

int percentFromUnit(double unit)
{
    // For u = 0.4567 the product is 45.67, cut to 45, plus 1: 46; u = 0 gives 1.
    int percent = static_cast<int>(unit * 100.0) + 1;
    // u just below 1 can round up to 100.0 in the product.
    return percent > 100 ? 100 : (percent < 1 ? 1 : percent);
}

int timeOfDayPercent()
{
    return timeOfDayPercent(std::chrono::system_clock::now());
}

int timeOfDayPercent(std::chrono::system_clock::time_point at)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(at);
    std::tm local {};
    localtime_r(&now, &local);
    const auto secondsSinceMidnight
        = static_cast<std::mt19937::result_type>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    std::mt19937 generator(secondsSinceMidnight);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    return percentFromUnit(unit(generator));
}

} // namespace qv
