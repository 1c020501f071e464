// Prints the time to decode, parse and build the core configuration for subscriptions of
// 1,000, 10,000 and 100,000 mixed share links. Not a test: run it by hand on a quiet machine.
#include "coreconfig/configBuilder.h"
#include "coreconfig/linkParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

QByteArray link(int i)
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

QByteArray subscriptionBody(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += link(i) + "\r\n";
    return text.toBase64();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home; // keeps the rule-set copies out of the real data folder
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << "links      decode+parse ms   build ms   total ms   us/link   (serialise ms)\n";

    for (const int count : { 1000, 10000, 100000 }) {
        const QByteArray body = subscriptionBody(count);
        QList<double> parseTimes, buildTimes, totalTimes, serialiseTimes;
        const int runs = count >= 100000 ? 3 : 7;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            QJsonArray outbounds;
            QList<QString> tags;
            parseShareLinkList(body, outbounds, tags);
            const double parsed = timer.nsecsElapsed() / 1e6;
            const QJsonObject config =
                    buildConfig(outbounds, tags, QStringLiteral("127.0.0.1:9090"),
                                QStringLiteral("secret"), QStringLiteral("proxy"), true);
            const double built = timer.nsecsElapsed() / 1e6;
            const QByteArray json = QJsonDocument(config).toJson(QJsonDocument::Compact);
            const double serialised = timer.nsecsElapsed() / 1e6;
            if (tags.size() != count || json.isEmpty()) {
                out << "unexpected result: " << tags.size() << " tags of " << count << '\n';
                return 1;
            }
            parseTimes.append(parsed);
            buildTimes.append(built - parsed);
            totalTimes.append(built);
            serialiseTimes.append(serialised - built);
        }
        const double total = median(totalTimes);
        out << qSetFieldWidth(6) << count << qSetFieldWidth(0) << "  "
            << qSetFieldWidth(16) << QString::number(median(parseTimes), 'f', 1)
            << qSetFieldWidth(11) << QString::number(median(buildTimes), 'f', 1)
            << qSetFieldWidth(11) << QString::number(total, 'f', 1)
            << qSetFieldWidth(10) << QString::number(total * 1000 / count, 'f', 2)
            << qSetFieldWidth(0) << "   (" << QString::number(median(serialiseTimes), 'f', 1)
            << ")\n";
        out.flush();
    }
    return 0;
}
