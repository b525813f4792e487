// The clock the tests, tools and benchmarks time themselves by.
#pragma once

#include <chrono>

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;
