// The window's first frame is the start overlay, drawn while the version check's reply is still
// outstanding: the real module and handlers, against the fake backend holding the manifest reply.
#include "contextObjects.h"
#include "core/versionChecker.h"
#include "fakeBackend.h"
#include "qmlTestSupport.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(appclientPlugin)

namespace {
const QString kManifestPath = u"/gh/halcor1/tolvarine@main/dravelmont.json"_s;

// Pixels in the middle of the window that differ from the window's background colour.
int drawnPixelsInTheMiddle(const QImage &image, const QColor &background)
{
    int drawn = 0;
    const QRect middle(image.width() / 2 - 40, image.height() / 2 - 40, 80, 80);
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            drawn += image.pixelColor(x, y).rgb() != background.rgb();
    return drawn;
}
} // namespace

class TestFirstFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QmlTest::prepareApplication(); }

    void startOverlayIsTheFirstFrame()
    {
        QQmlApplicationEngine engine;
        QList<QQmlError> warnings;
        QObject::connect(&engine, &QQmlApplicationEngine::warnings, this,
                         [&](const QList<QQmlError> &list) { warnings << list; });
        FakeBackend &backend = QmlTest::publish(&engine)->backend();
        QVERIFY(backend.isListening());
        backend.on("GET", kManifestPath,
                   FakeBackend::Reply::text(
                           "{\"min_version\":\"1.0\",\"update_url\":\"https://dravelmont.net/d\"}")
                           .held());

        // What the first frame shows, noted when it has been drawn.
        bool overlayInFirstFrame = false;
        bool replyOutstanding = false;
        int frames = 0;
        QQuickWindow *window = nullptr;
        QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, this, [&](QObject *root) {
            window = qobject_cast<QQuickWindow *>(root);
            if (!window)
                return;
            QObject::connect(window, &QQuickWindow::frameSwapped, this, [&] {
                if (frames++ > 0)
                    return;
                const auto *layer = window->findChild<QQuickItem *>(u"overlayLayer"_s);
                overlayInFirstFrame = layer && layer->isVisible() && layer->opacity() > 0;
                replyOutstanding = VersionChecker::getInstance()->isChecking()
                        && !VersionChecker::getInstance()->checked();
            });
        });
        engine.setInitialProperties(ContextObjects::windowProperties(engine.rootContext()));
        engine.loadFromModule("appclient", "Main");
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(frames > 0, 20000);
        QVERIFY(overlayInFirstFrame);
        QVERIFY(replyOutstanding);

        // The request is out and waits for its reply while the overlay covers the window.
        QVERIFY(backend.waitForHeld(1, 20000));
        const QColor background = window->color();
        QVERIFY(drawnPixelsInTheMiddle(window->grabWindow(), background) > 0);
        // The version gate is not made before an update is required.
        QVERIFY(!window->findChild<QQuickItem *>(u"versionBlocker"_s));

        // The reply opens the gate; the overlay goes once its minimum time is over.
        backend.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(VersionChecker::getInstance()->canUseApp(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<QQuickItem *>(u"overlayLayer"_s)->isVisible(),
                                 5000);
        for (const QQmlError &warning : std::as_const(warnings))
            QFAIL(qPrintable(warning.toString()));
    }
};

QTEST_MAIN(TestFirstFrame)
#include "tst_firstframe.moc"
