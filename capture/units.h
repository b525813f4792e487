// Numbers typed with a unit: durations such as 10s, 500ms, 2min, and rates
// such as 1kHz.
#pragma once

// Seconds from "N", "Ns", "Nms", "Nus", "Nmin" or "Nh" (N a decimal number,
// fractions allowed); false unless it is a finite number above 0.
bool ParseDuration(const char* text, double& seconds);

// Readings a second from "N", "NHz", "NkHz" or "NMHz"; false unless it is a
// finite number above 0.
bool ParseRate(const char* text, double& hertz);
