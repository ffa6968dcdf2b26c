#include "shell/client_config.h"

#include <rapidjson/document.h>

#include <QFile>
#include <cstdio>

namespace {

int portMember(const rapidjson::Document& document, const char* key, int fallback) {
    if (document.IsObject()) {
        const auto member = document.FindMember(key);
        if (member != document.MemberEnd() && member->value.IsInt()) return member->value.GetInt();
    }
    std::printf("%s not exist", key);
    return fallback;
}

}  // namespace

ClientPorts readClientPorts(const QString& directory) {
    ClientPorts ports;
    QFile file(directory + QStringLiteral("/config.json"));
    if (!file.exists()) {
        std::printf("config file not exist.\r\n");
        return ports;
    }
    std::printf("config file exist.\r\n");
    file.open(QIODevice::ReadOnly);
    QByteArray text = file.readAll();  // a copy that the in-place parse may change
    rapidjson::Document document;
    document.ParseInsitu(text.data());
    ports.serverTxPort = portMember(document, "serverTxPort", ports.serverTxPort);
    ports.serverRxPort = portMember(document, "serverRxPort", ports.serverRxPort);
    return ports;
}
