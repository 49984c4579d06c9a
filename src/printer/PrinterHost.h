#pragma once
// What the printer operations need of the front end that runs them: where
// drained input goes, how to wait, and the receive thread's protocol around a
// command that reads the port itself.
#include "codec/ByteString.h"

class PortLink;

class PrinterHost {
public:
    virtual ~PrinterHost() = default;

    // Moves input that is waiting on the port to where the user sees it
    // (the receive area, standard error), then empties the receive side.
    virtual void DrainToReceiveArea() = 0;
    virtual void pause(int ms) = 0;

    virtual bool receiveAreaShown() const { return false; }
    virtual void stopReceiveThread() {}
};

// The drain itself: reads what is waiting on a serial port, within a bound
// so that a printer that keeps talking cannot hold it, then empties the
// receive side.  Other kinds keep their input for the receive thread.
ByteString DrainInput(PortLink& link);
