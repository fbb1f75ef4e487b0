// Whether the computer reports a network connection. Natively always true: the machines that
// run the native build (tests, benchmarks) may have loopback as their only network.
#pragma once

namespace qv::platform {

bool isConnected();

}  // namespace qv::platform
