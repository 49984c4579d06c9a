/*
 * Small helpers shared by the maintenance buttons: write a command with its own timeout, close
 * only USB connections, and trim an answer at its first NUL.
 */
#include "terminal/MaintenanceSequences.h"

#include "link/PortLink.h"

bool WriteMaintenanceCommand(PortLink& link, const MaintenanceCommand& command)
{
    // The command's timeout is set on the link first, so it governs this write.
    link.WriteTimeoutMs = command.writeTimeoutMs;
    return link.PortWrite(command.bytes);
}

bool CloseUsbConnection(PortLink& link)
{
    const int32_t type = link.PortType;
    // Other port types are left open, and false is returned.
    if (type != PortUsbApi && type != PortUsbPrinter)
        return false;
    link.CloseByPortType();
    return true;
}

ByteString AnswerText(ByteView answer)
{
    // With no NUL, find gives npos and the whole answer is kept. For example, "V1\0xx" gives "V1".
    return ByteString(answer.substr(0, answer.find('\0')));
}
