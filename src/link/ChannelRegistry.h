#pragma once
// The port kinds this program knows and the channel that serves each.  Adding
// a port kind is one new channel file and one line in ChannelRegistry.cpp.
#include <cstdint>
#include <map>
#include <memory>

#include "link/Channel.h"

// Channels by PortType.  PortLink takes one of these: every kind missing from
// it is made by the registry, so tests substitute only the kinds they fake.
using ChannelSet = std::map<int32_t, std::unique_ptr<Channel>>;

// The channel of `type` on this machine's devices; null for an unknown type.
std::unique_ptr<Channel> MakeChannel(int32_t type);

// Every registered kind, each with a channel of its own.
ChannelSet MakeChannels();
