// The UDP command server: commands arrive as datagrams on 127.0.0.1:serverRxPort and each gets
// one 4-byte little-endian int32 reply to 127.0.0.1:serverTxPort.
#pragma once

namespace trelvano::sdk {

// Reads "config.json", creates the reply socket, binds the receive socket and starts the
// receive thread: 0, or -1 when "config.json" does not parse (then nothing is set up).
int startCommandServer();

}  // namespace trelvano::sdk
