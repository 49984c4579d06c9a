#pragma once
// The port settings dialog's "Network Setting" group: the network printer's
// host (a name, an IPv4 or an IPv6 address) and its TCP port.
#include <cstdint>
#include <optional>
#include <string>

#include <QGroupBox>

class QLineEdit;
class QSpinBox;

class NetworkPortBox : public QGroupBox {
    Q_OBJECT
public:
    explicit NetworkPortBox(QWidget* parent = nullptr);

    // "host:port" as the network channel takes it ("[v6]:port" for an IPv6
    // address); nothing when no host is typed.
    std::optional<std::string> address() const;
    // Shows a host and port, as when the dialog opens on the last connection.
    void setAddress(const std::string& host, uint16_t port);
    std::string host() const;
    uint16_t port() const;

private:
    QLineEdit* host_;
    QSpinBox* port_;
};
