// The two ports of the SDK's command protocol as the GUI reads them from "config.json".
#pragma once

#include <QString>

struct ClientPorts {
    int serverTxPort = 0;  // this side's receive port, where the SDK's replies arrive
    int serverRxPort = 0;  // the SDK's command port
};

// Reads "config.json" in directory and prints what it finds, by the SDK's rules
// (trelvano::serverPortsOf), except that a file that does not parse has neither member and
// gives the defaults (those of trelvano::ServerPorts).
ClientPorts readClientPorts(const QString& directory);
