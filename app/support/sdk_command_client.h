// The client side of the SDK's command protocol. A command text goes as one datagram to
// 127.0.0.1:serverRxPort; the SDK answers every datagram, in arrival order, with one 4-byte reply
// to this process's receive socket on 127.0.0.1:serverTxPort. Replies name no command, so every
// caller (the main window, the motion-capture workers) goes through sdkCommandExchange, which
// keeps the replies paired with their commands. The sockets live until the process ends and are
// close-on-exec, so a restarted instance can bind the ports once this process is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Binds the receive socket to 127.0.0.1:port: 0 when bound (also when bound already), else a
// negative value; a failure prints the port as occupied and leaves the socket unbound.
int udpBindRxSocket(int port);

// Creates the socket that sends the commands to 127.0.0.1:port: 0 when created, -1 when one
// exists already or none could be created.
int udpCreateTxSocket(int port);

struct SdkCommandReply {
    bool received = false;  // a reply of at least one byte came in time
    int length = 0;         // the reply's length in bytes, 0 when none came
    // -1 with its low-order bytes replaced by the reply's first bytes, at most four: the SDK's
    // 4-byte reply gives its little-endian int32; -1 when no reply came.
    int32_t result = -1;
};

// One command exchange: sends command and waits up to timeoutMs for its reply. Safe to call
// from any thread; exchanges run one at a time across the process, so a caller may first wait
// for an exchange already under way. Datagrams already waiting are dropped before sending, and
// the late replies owed to earlier commands that timed out are discarded when they arrive.
// beforeSend, when given, runs under the same exclusion just before the command is sent.
// Interrupted waits resume with the time left. Without a bound receive socket nothing is sent
// and the exchange gives up at once, as it does without a send socket.
SdkCommandReply sdkCommandExchange(const std::string& command, int timeoutMs,
                                   const std::function<void()>& beforeSend = {});
