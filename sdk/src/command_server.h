// The UDP command server: commands arrive as datagrams on 127.0.0.1:serverRxPort and each gets
// one 4-byte little-endian int32 reply to 127.0.0.1:serverTxPort.
#pragma once

namespace trelvano::sdk {

// Reads "config.json", creates the reply socket and binds the receive socket: 0, or -1 when
// "config.json" does not parse (then nothing is set up).
int setUpCommandServer();
// Starts the receive thread once the receive socket is bound and the thread is not running yet.
void startCommandServer();
// Stops and joins the receive thread and closes the sockets; at unload and at exit.
void stopCommandServer();

}  // namespace trelvano::sdk
