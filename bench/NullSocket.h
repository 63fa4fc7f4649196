#pragma once

#include "lib/GatewaySocket.h"

namespace verdanix::bench {

/// A gateway socket that never opens: the benchmarks feed frames to the client directly.
class NullSocket final : public core::GatewaySocket
{
public:
    void open(const QUrl&) override { }
    void sendBinary(const QByteArray&) override { }
    void close() override { }
    void abort() override { }
    void ping() override { }
    bool isOpen() const override { return false; }
};

} // namespace verdanix::bench
