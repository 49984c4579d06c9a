/*
 * Holds the host text box and the port spin box of the network group and turns them into the
 * "host:port" text the network channel takes. host() strips URL-style brackets from an IPv6
 * address, so address() hands FormatTcpEndpoint a bare host and that function adds any brackets
 * itself.
 */
#include "gui/NetworkPortBox.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

#include "platform/TcpEndpoint.h"

NetworkPortBox::NetworkPortBox(QWidget* parent)
    : QGroupBox("Network Setting", parent)
    , host_(new QLineEdit)
    , port_(new QSpinBox)
{
    host_->setObjectName("EtHost");
    host_->setPlaceholderText("name, IPv4 or IPv6 address");
    host_->setToolTip("The printer's host name or address, e.g. 192.168.1.20 or fe80::1");
    port_->setObjectName("EtNetPort");
    port_->setRange(1, 65535);
    port_->setValue(TcpEndpoint::RawPrintPort);
    port_->setToolTip("The printer's raw printing port (9100 on most printers)");
    auto* form = new QFormLayout(this);
    form->addRow("Host:", host_);
    form->addRow("Port:", port_);
}

std::string NetworkPortBox::host() const
{
    // An IPv6 address may be typed with its brackets, as in a URL.
    std::string text = host_->text().trimmed().toStdString();
    // "[fe80::1]" becomes "fe80::1"; the length check keeps a bare "[]" as it was typed.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    return text;
}

uint16_t NetworkPortBox::port() const
{
    return static_cast<uint16_t>(port_->value());
}

std::optional<std::string> NetworkPortBox::address() const
{
    const std::string typed = host();
    // With no host typed, chosenPort in the dialog shows its bad-name message instead of
    // connecting.
    if (typed.empty())
        return std::nullopt;
    return FormatTcpEndpoint({typed, port()});
}

void NetworkPortBox::setAddress(const std::string& host, uint16_t port)
{
    host_->setText(QString::fromStdString(host));
    port_->setValue(port);
}
