/*
 * Saves and loads the last successful connection in the user's settings, one key per field, under
 * the "LastConnection" group. Loading checks each field: a missing or out-of-range port type means
 * no remembered connection, and choice indexes beyond their tables fall back to the defaults. The
 * network port is kept within 1..65535, and the USB index is left for the dialog to check against
 * the devices it finds. Storing writes every field that loading reads, under the same keys.
 */
#include "gui/PortSetMemory.h"

#include <iterator>

#include "gui/UserSettings.h"
#include "link/PortChoice.h"

namespace {

const QString Group = QStringLiteral("LastConnection");

// A hand-edited or outdated file must not choose an item the boxes lack.
int IndexIn(const QSettings& settings, const char* key, size_t count, int fallback)
{
    bool ok = false;
    const int index = settings.value(key).toInt(&ok);
    // A stored "7" for a five-item table, or a value that is not a number, gives the fallback.
    return ok && index >= 0 && size_t(index) < count ? index : fallback;
}

} // namespace

std::optional<RememberedConnection> LoadLastConnection()
{
    UserSettings settings;
    settings.beginGroup(Group);
    bool ok = false;
    const int portType = settings.value("portType").toInt(&ok);
    // Without a valid type the record is ignored as a whole, and the dialog falls back to its
    // defaults.
    if (!ok || portType < 0 || portType > PortNetwork)
        return std::nullopt;
    RememberedConnection connection;
    connection.portType = portType;
    connection.serialName = settings.value("serialName").toString().toStdString();
    SavedPortSettings& s = connection.settings;
    s.baudIndex = IndexIn(settings, "baudIndex", std::size(BaudChoices), DefaultBaudIndex);
    s.dataBitIndex = IndexIn(settings, "dataBitIndex", std::size(DataBitChoices), DefaultDataBitIndex);
    s.stopBitIndex = IndexIn(settings, "stopBitIndex", std::size(StopBitChoices), DefaultStopBitIndex);
    s.flowControlIndex = IndexIn(settings, "flowControlIndex", std::size(FlowControlChoices), DefaultFlowControlIndex);
    s.parityIndex = IndexIn(settings, "parityIndex", std::size(ParityChoices), DefaultParityIndex);
    s.lptIndex = IndexIn(settings, "lptIndex", std::size(LptChoices), 0);
    // A missing entry gives -1, which showUsbChoices turns into the first entry.
    s.usbIndex = settings.value("usbIndex", -1).toInt();  // checked against the list found when shown
    // A missing flag defaults to on, as the dialog itself starts.
    s.communicationTest = settings.value("communicationTest", true).toBool();
    s.networkHost = settings.value("networkHost").toString().toStdString();
    const int port = settings.value("networkPort", TcpEndpoint::RawPrintPort).toInt(&ok);
    // A stored 0, 70000 or non-number gives RawPrintPort.
    s.networkPort = ok && port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : TcpEndpoint::RawPrintPort;
    return connection;
}

void StoreLastConnection(const RememberedConnection& connection)
{
    UserSettings settings;
    settings.beginGroup(Group);
    const SavedPortSettings& s = connection.settings;
    settings.setValue("portType", connection.portType);
    settings.setValue("serialName", QString::fromStdString(connection.serialName));
    settings.setValue("baudIndex", s.baudIndex);
    settings.setValue("dataBitIndex", s.dataBitIndex);
    settings.setValue("stopBitIndex", s.stopBitIndex);
    settings.setValue("flowControlIndex", s.flowControlIndex);
    settings.setValue("parityIndex", s.parityIndex);
    settings.setValue("lptIndex", s.lptIndex);
    settings.setValue("usbIndex", s.usbIndex);
    settings.setValue("communicationTest", s.communicationTest);
    settings.setValue("networkHost", QString::fromStdString(s.networkHost));
    settings.setValue("networkPort", s.networkPort);
}
