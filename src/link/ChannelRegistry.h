#pragma once
// The port kinds this program knows and the channel that serves each.  Adding
// a port kind is one new channel file and one line in ChannelRegistry.cpp.
#include <cstdint>
#include <map>
#include <memory>

#include "link/Channel.h"
#include "platform/PortBackends.h"

// Channels by PortType.
using ChannelSet = std::map<int32_t, std::unique_ptr<Channel>>;

// Every registered kind with a channel of its own, on the given devices
// (which must outlive the channels).  Kinds already in `given` keep theirs:
// tests substitute whole channels that way.
ChannelSet MakeChannels(PortBackends& devices, ChannelSet given = {});
