// The standard descriptors as the program starts: 0 to 2 must each be in
// use before anything else is opened, or a file the program opens later
// takes the number of a closed one (the terminal opened again would become
// standard output, say).
#pragma once

// Opens each of descriptors 0 to 2 found closed on /dev/null, so that it is
// in use. Input and output the other way round to their use (0 for writing
// only, 1 for reading only), so each read or write on them fails as on a
// closed one: a closed output is still one that cannot be written. Errors
// (2) for writing: a closed standard error is messages the user chose not
// to see, not a failure. Leaves open ones alone. False when /dev/null
// cannot be opened.
bool OpenClosedStandardDescriptors();
