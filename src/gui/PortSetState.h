#pragma once
// What the port settings dialog keeps for the whole process, so that its next
// showing reflects the last connection.  One object per process, owned beside
// the PortLink (main() or the main window); touched by the GUI thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/TcpEndpoint.h"
#include "printer/PortNames.h"

// The boxes' item indexes and the test box, saved after every OK that reached a verdict.
struct SavedPortSettings {
    int baudIndex = DefaultBaudIndex;
    int dataBitIndex = DefaultDataBitIndex;
    int stopBitIndex = DefaultStopBitIndex;
    int flowControlIndex = DefaultFlowControlIndex;
    int parityIndex = DefaultParityIndex;
    int lptIndex = 0;
    int usbIndex = -1;  // -1: nothing was selected
    bool communicationTest = true;
    std::string networkHost;  // the network printer's host as last typed
    uint16_t networkPort = TcpEndpoint::RawPrintPort;
};

// A connection that succeeded: its type, the serial name as typed and the boxes.
struct RememberedConnection {
    int32_t portType = 0;
    std::string serialName;
    SavedPortSettings settings;
};

struct PortSetState {
    int32_t DialogPortType = 0;  // the type chosen by the radio buttons, as PortType
    std::string PortName;        // shown for parallel, USB and network ("LPT1", "Lpt2", a USB entry, "host:9100")
    std::string ComDisplayName;  // the serial name as typed; empty before the first serial connect
    std::string UsbEntryName;    // the chosen USB list entry
    SavedPortSettings SavedDialogSettings;
    // The last successful connection of this run or, until there is one, of
    // an earlier run: what the dialog offers while no port is open.
    std::optional<RememberedConnection> LastConnection;
};
