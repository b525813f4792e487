// The simulated board's own control, beyond the four port operations: for
// its tests, which would otherwise wait for its clock.
#pragma once

#include <cstdint>

// Moves the simulated board's clock `ns` ahead, as if that much time had
// passed with the bus idle; the accesses after it keep their timing.
void SimBoardSkip(int64_t ns);

// The conversions started so far: one a command byte written to the board.
uint64_t SimBoardConversions();
