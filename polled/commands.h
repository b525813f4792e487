// The polled-mode commands, each prompting on row 24: averaging count,
// A/D input channel and external sub-channel. They change only the handle
// they are given (polled mode's: the settings); the board gets the new
// values with the next reading through that handle.
#pragma once

#include <cstdint>

#include "board/board.h"

// Lets the user double ("+") or halve ("-") `value` until Enter or Escape and
// returns the value reached, always 1 to 256: 0 becomes 256 and anything above
// 256 becomes 1 after every key. Repeats its prompt while no key waits.
uint32_t SelectAveraging(uint32_t value);

// board.averaging = SelectAveraging(board.averaging).
void AveragingCommand(BoardHandle& board);

// Asks for a channel key "0" to "3" until one comes, then puts it in the high
// nibble of board.controlCode.
void ChannelCommand(BoardHandle& board);

// Asks for a sub-channel line until it holds a number 0 to 15, then puts it
// in the low nibble of board.controlCode. The first key after each prompt
// is taken and dropped.
void SubChannelCommand(BoardHandle& board);

// The same commands on the settings (polled mode's handle): each changes
// only its own field of `settings`.
void AveragingCommand();
void ChannelCommand();
void SubChannelCommand();
