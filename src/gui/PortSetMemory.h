#pragma once
// The last successful connection, kept between runs so that the port
// settings dialog can offer it again.  Nothing connects by itself.
#include <optional>

#include "gui/PortSetState.h"

// Nothing when none was stored; values out of range fall back to the defaults.
std::optional<RememberedConnection> LoadLastConnection();
void StoreLastConnection(const RememberedConnection& connection);
