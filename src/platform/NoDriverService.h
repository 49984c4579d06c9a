#pragma once
// The service manager of platforms where the port registers are reached
// without a driver service of our own: the service steps are never taken.
#include "link/PortIO.h"

class NoDriverService final : public ServiceManager {
public:
    static constexpr uint32_t NotImplemented = 120;

    bool PlatformIsNT() override { return false; }
    uint32_t Connect(uint32_t) override { return NotImplemented; }
    void Disconnect() override {}
    uint32_t Open(const std::string&) override { return NotImplemented; }
    uint32_t QueryState(const std::string&, uint32_t&) override { return NotImplemented; }
    uint32_t Create(const ServiceConfig&) override { return NotImplemented; }
    uint32_t Start(const std::string&) override { return NotImplemented; }
    uint32_t Stop(const std::string&) override { return NotImplemented; }
    uint32_t Remove(const std::string&) override { return NotImplemented; }
};
