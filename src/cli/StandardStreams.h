#pragma once
// Standard output that cannot be written (a full disk, /dev/full, a closed
// descriptor) is a failure of the command, never a silent loss.

// Opens /dev/null over a closed standard descriptor, so that no device the
// command opens can land on it.  A closed standard output becomes one that
// refuses writes, so that the loss is noticed.
void KeepStandardStreamsOffDevices();

// Flushes standard output; on a failure tells why (once) and returns false.
bool StandardOutputWritten();
