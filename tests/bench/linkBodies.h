#pragma once

#include <QByteArray>

// Subscription bodies for the benchmarks: base64 of count mixed share links of every supported
// kind (Shadowsocks SIP002 with base64 and plain user info, the older all-base64 form, VLESS
// with REALITY and with TLS over WebSocket, Hysteria 2), each with its own name.
namespace LinkBodies {

inline QByteArray link(int i)
{
    const QByteArray n = QByteArray::number(i);
    const QByteArray host = "10." + QByteArray::number(i / 65536 % 256) + '.'
            + QByteArray::number(i / 256 % 256) + '.' + QByteArray::number(i % 256);
    const QByteArray port = QByteArray::number(1000 + i % 60000);
    const QByteArray name = "#%F0%9F%87%AD%F0%9F%87%B0%20HK%20" + n;
    switch (i % 6) {
    case 0:
        return "ss://" + ("aes-256-gcm:password" + n).toBase64() + '@' + host + ':' + port + name;
    case 1:
        return "ss://2022-blake3-aes-128-gcm:YctPZ6U7xPPcU%2Bgp3u%2BvJjO8jpM%3D@" + host + ':'
                + port + "/?plugin=obfs-local%3Bobfs%3Dhttp" + name;
    case 2:
        return "ss://" + ("chacha20-ietf-poly1305:pw" + n + '@' + host + ':' + port).toBase64()
                + name;
    case 3:
        return "vless://b831381d-6324-4d53-ad4f-8cda48b30811@" + host + ':' + port
                + "?encryption=none&flow=xtls-rprx-vision&security=reality&sni=www.example.com"
                  "&fp=chrome&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc&sid=6ba85179"
                  "&type=tcp"
                + name;
    case 4:
        return "vless://b831381d-6324-4d53-ad4f-8cda48b30811@" + host + ':' + port
                + "?security=tls&sni=cdn.example.com&alpn=h2%2Chttp%2F1.1&type=ws"
                  "&path=%2Fws%3Fed%3D2048&host=cdn.example.com"
                + name;
    default:
        return "hysteria2://secret" + n + '@' + host + ':' + port
                + "?sni=hy.example.com&insecure=1&obfs=salamander&obfs-password=op" + name;
    }
}

constexpr int Kinds = 6; // link(i) is of kind i % Kinds
constexpr const char *KindNames[Kinds]
        = { "ss-base64", "ss-plain", "ss-legacy", "vless-reality", "vless-ws", "hysteria2" };

// Links first .. first + count - 1, every step-th (step 6 gives links of one kind).
inline QByteArray body(int count, int first = 0, int step = 1)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += link(first + i * step) + "\r\n";
    return text.toBase64();
}

} // namespace LinkBodies
