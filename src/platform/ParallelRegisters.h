#pragma once
// Byte-wide access to a parallel port's registers: data at base, status at
// base + 1, control at base + 2.  PpdevRegisters on this machine; tests
// substitute a printer of their own.
#include <cstdint>
#include <string>

class ParallelRegisters {
public:
    virtual ~ParallelRegisters() = default;
    virtual uint8_t readRegister(uint16_t port) = 0;
    virtual void writeRegister(uint16_t port, uint8_t value) = 0;
    // Takes the port at `base` for this program now: empty when its
    // registers can be reached, otherwise why not.
    virtual std::string claim(uint16_t base) = 0;
};
