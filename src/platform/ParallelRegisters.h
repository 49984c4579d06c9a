#pragma once
// Byte-wide access to a parallel port's registers: data at base, status at
// base + 1, control at base + 2.  PpdevRegisters on this machine; tests
// substitute a printer of their own.
#include <cstdint>

class ParallelRegisters {
public:
    virtual ~ParallelRegisters() = default;
    virtual uint8_t readRegister(uint16_t port) = 0;
    virtual void writeRegister(uint16_t port, uint8_t value) = 0;
};
