#include "core/qmlNetwork.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A plain HTTP server on loopback that records the paths asked for and answers with a tiny PNG.
class ImageHost : public QObject
{
public:
    ImageHost()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    paths.append(QString::fromLatin1(request.split(' ').value(1)));
                    QImage image(2, 2, QImage::Format_RGB32);
                    image.fill(Qt::red);
                    QByteArray png;
                    QBuffer buffer(&png);
                    buffer.open(QIODevice::WriteOnly);
                    image.save(&buffer, "PNG");
                    socket->write(
                            "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n"
                            "Content-Length: "
                            + QByteArray::number(png.size()) + "\r\n\r\n" + png);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url(const QString &path) const
    {
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_server.serverPort()).arg(path));
    }
    QStringList paths;

private:
    QTcpServer m_server;
};
} // namespace

class TestQmlNetwork : public QObject
{
    Q_OBJECT

private slots:
    void isAllowed_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("allowed");
        QTest::addRow("resource") << QUrl(u"qrc:/icons/x.svg"_s) << true;
        QTest::addRow("local file") << QUrl(u"file:///tmp/x.png"_s) << true;
        QTest::addRow("data") << QUrl(u"data:image/png;base64,AAAA"_s) << true;
        QTest::addRow("file on another host") << QUrl(u"file://server/share/x.png"_s) << false;
        QTest::addRow("http") << QUrl(u"http://192.168.1.1/x.png"_s) << false;
        QTest::addRow("https") << QUrl(u"https://tracker.example/x.png"_s) << false;
        QTest::addRow("ftp") << QUrl(u"ftp://example.org/x.png"_s) << false;
        QTest::addRow("allowed icon") << QUrl(u"https://admin.example/assets/pay.png"_s) << true;
        QTest::addRow("other path of that host")
                << QUrl(u"https://admin.example/assets/other.png"_s) << false;
    }
    void isAllowed()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, allowed);
        QmlNetwork::allowRemoteImage(QUrl(u"https://admin.example/assets/pay.png"_s));
        QCOMPARE(QmlNetwork::isAllowed(url), allowed);
    }

    // Rich text with a remote image makes no request once the belt is in place; an image the
    // application named itself still loads.
    void richTextFetchesNothingRemote_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addRow("belt installed") << true;
        QTest::addRow("without the belt") << false;
    }
    void richTextFetchesNothingRemote()
    {
        QFETCH(bool, installed);
        ImageHost host;
        const QString tag = installed ? u"on"_s : u"off"_s;
        const QUrl announced = host.url(u"/announced-"_s + tag + u".png"_s);
        const QUrl icon = host.url(u"/icon-"_s + tag + u".png"_s);
        QmlNetwork::allowRemoteImage(icon);

        QQmlApplicationEngine engine;
        if (installed)
            QmlNetwork::install(&engine);
        const QByteArray qml
                = "import QtQuick\n"
                  "Window {\n"
                  "    visible: true; width: 200; height: 200\n"
                  "    Text { objectName: 'body'; textFormat: Text.RichText; width: 200\n"
                  "           text: '<p>News</p><img src=\""
                + announced.toEncoded()
                + "\" alt=\"pic\">' }\n"
                  "    Image { objectName: 'icon'; y: 100; source: '"
                + icon.toEncoded()
                + "' }\n"
                  "}\n";
        engine.loadData(qml);
        QCOMPARE(engine.rootObjects().size(), 1);
        QObject *image = engine.rootObjects().first()->findChild<QObject *>(u"icon"_s);
        QVERIFY(image);
        QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1 /* Image.Ready */, 5000);
        QVERIFY(host.paths.contains(icon.path()));
        if (installed) {
            // A request that must never come: the wait only gives a faulty belt the time to
            // send it (the run without the belt shows the request does come).
            QTest::qWait(500);
            QVERIFY(!host.paths.contains(announced.path()));
        } else {
            // Without the belt the text's image is asked for, however long that takes.
            QTRY_VERIFY_WITH_TIMEOUT(host.paths.contains(announced.path()), 10000);
        }
    }
};

QTEST_MAIN(TestQmlNetwork)
#include "tst_qmlnetwork.moc"
