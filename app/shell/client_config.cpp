#include "shell/client_config.h"

#include <QFile>
#include <cstdio>
#include <optional>

#include "trelvano/server_ports_config.h"

ClientPorts readClientPorts(const QString& directory) {
    QFile file(directory + QStringLiteral("/config.json"));
    if (!file.exists()) {
        std::printf("config file not exist.\r\n");
        const trelvano::ServerPorts defaults;
        return ClientPorts{defaults.txPort, defaults.rxPort};
    }
    std::printf("config file exist.\r\n");
    file.open(QIODevice::ReadOnly);
    QByteArray text = file.readAll();  // NUL-terminated; the in-place parse may change it
    std::optional<trelvano::ServerPorts> ports = trelvano::parseServerPorts(text.data()).ports;
    if (!ports) ports = trelvano::serverPortsOf(rapidjson::Value());
    return ClientPorts{ports->txPort, ports->rxPort};
}
