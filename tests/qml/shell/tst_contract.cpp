// The QML reaches the C++ objects only by name: every member it uses must exist on the real
// classes, and the fakes that the QML tests install must not drift from them.
#include "fakecontext.h"

#include "auth/authHandler.h"
#include "connection/service.h"
#include "core/trayHandler.h"
#include "core/versionChecker.h"
#include "support/announcementHandler.h"
#include "store/storeHandler.h"
#include "support/ticketHandler.h"
#include "subscriptions/subscribeHandler.h"
#include "subscriptions/subscriptionHandler.h"

#include <QDirIterator>
#include <QFile>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The context properties that start-up publishes, with the classes behind them.
const QHash<QString, const QMetaObject *> &contextClasses()
{
    static const QHash<QString, const QMetaObject *> classes{
        { u"auth"_s, &AuthHandler::staticMetaObject },
        { u"service"_s, &service::staticMetaObject },
        { u"subscription"_s, &SubscriptionHandler::staticMetaObject },
        { u"subscribeHandler"_s, &SubscribeHandler::staticMetaObject },
        { u"store"_s, &StoreHandler::staticMetaObject },
        { u"ticket"_s, &TicketHandler::staticMetaObject },
        { u"announcement"_s, &AnnouncementHandler::staticMetaObject },
        { u"versionChecker"_s, &VersionChecker::staticMetaObject },
        { u"trayHandler"_s, &TrayHandler::staticMetaObject },
    };
    return classes;
}

bool hasMember(const QMetaObject *meta, const QString &name)
{
    const QByteArray latin = name.toLatin1();
    if (meta->indexOfProperty(latin.constData()) >= 0)
        return true;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() == latin && method.access() == QMetaMethod::Public
            && method.methodType() != QMetaMethod::Constructor)
            return true;
    }
    return false;
}

bool hasSignal(const QMetaObject *meta, const QByteArray &name)
{
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name() == name)
            return true;
    }
    return false;
}

// The text of each "Connections { ... }" block of a QML file.
QStringList connectionsBlocks(const QString &text)
{
    static const QRegularExpression start(u"\\bConnections\\s*\\{"_s);
    QStringList blocks;
    for (auto match = start.globalMatch(text); match.hasNext();) {
        const auto m = match.next();
        int depth = 0;
        for (qsizetype i = m.capturedEnd() - 1; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('{'))
                ++depth;
            else if (text.at(i) == QLatin1Char('}') && --depth == 0) {
                blocks << text.mid(m.capturedStart(), i + 1 - m.capturedStart());
                break;
            }
        }
    }
    return blocks;
}

QMetaMethod findMethod(const QMetaObject *meta, const QByteArray &signature)
{
    const int index = meta->indexOfMethod(signature.constData());
    return index >= 0 ? meta->method(index) : QMetaMethod();
}
} // namespace

class TestContract : public QObject
{
    Q_OBJECT

private slots:
    void qmlUsesOnlyRealMembers()
    {
        const QString root = QStringLiteral(APPCLIENT_SOURCE_DIR "/qml");
        static const QRegularExpression use(QStringLiteral(
                "(?<![\\w./"
                "])(?:(?:mainWindow|mainView|root)\\.)?(auth|service|subscription|subscribeHandler|"
                "store|ticket|announcement|versionChecker|trayHandler)(?:Object)?\\.([A-Za-z_]\\w*"
                ")"));
        QStringList missing;
        int uses = 0;
        QDirIterator it(root, { u"*.qml"_s, u"*.js"_s }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = use.globalMatch(text); match.hasNext();) {
                const auto m = match.next();
                ++uses;
                if (!hasMember(contextClasses().value(m.captured(1)), m.captured(2)))
                    missing << QDir(root).relativeFilePath(path) + u": "_s + m.captured(0);
            }
        }
        QVERIFY2(uses > 0, "the scan found no use of a context object");
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    }

    // A handler of a Connections block on a context object must name one of its signals, or it
    // is never called.
    void connectionsHandleRealSignals()
    {
        const QString root = QStringLiteral(APPCLIENT_SOURCE_DIR "/qml");
        static const QRegularExpression target(QStringLiteral(
                "\\btarget\\s*:\\s*(?:(?:mainWindow|mainView|root)\\.)?(auth|service|subscription|"
                "subscribeHandler|"
                "store|ticket|announcement|versionChecker|trayHandler)(?:Object)?\\s*(?:$|;|\\n)"));
        static const QRegularExpression handler(u"\\bfunction\\s+on([A-Z]\\w*)\\s*\\("_s);
        QStringList missing;
        int handlers = 0;
        QDirIterator it(root, { u"*.qml"_s }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            for (const QString &block : connectionsBlocks(QString::fromUtf8(file.readAll()))) {
                const auto targetMatch = target.match(block);
                if (!targetMatch.hasMatch())
                    continue;
                const QMetaObject *meta = contextClasses().value(targetMatch.captured(1));
                for (auto match = handler.globalMatch(block); match.hasNext();) {
                    QString signal = match.next().captured(1);
                    signal[0] = signal.at(0).toLower();
                    ++handlers;
                    if (!hasSignal(meta, signal.toLatin1()))
                        missing << QDir(root).relativeFilePath(path) + u": "_s
                                        + targetMatch.captured(1) + u" has no signal "_s + signal;
                }
            }
        }
        QVERIFY2(handlers > 0, "the scan found no Connections handler on a context object");
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    }

    void fakesMatchTheRealClasses_data()
    {
        QTest::addColumn<const QMetaObject *>("fake");
        QTest::addColumn<const QMetaObject *>("real");
        QTest::addColumn<QByteArrayList>("testControls");
        QTest::addRow("versionChecker")
                << &ShellVersionChecker::staticMetaObject << &VersionChecker::staticMetaObject
                << QByteArrayList{ "exitCalls", "callsChanged" };
        QTest::addRow("trayHandler")
                << &ShellTrayHandler::staticMetaObject << &TrayHandler::staticMetaObject
                << QByteArrayList{ "exitCalls", "minimizeCalls", "menuTranslationCalls",
                                   "menuTranslations", "callsChanged" };
        QTest::addRow("auth") << &ShellAuthHandler::staticMetaObject
                              << &AuthHandler::staticMetaObject
                              << QByteArrayList{ "initializeCalls", "initializeCallsChanged",
                                                 "setInitializing" };
    }
    void fakesMatchTheRealClasses()
    {
        QFETCH(const QMetaObject *, fake);
        QFETCH(const QMetaObject *, real);
        QFETCH(QByteArrayList, testControls);
        QStringList drift;
        QVERIFY(fake->inherits(real));

        for (int i = fake->propertyOffset(); i < fake->propertyCount(); ++i) {
            const QMetaProperty property = fake->property(i);
            if (testControls.contains(QByteArray(property.name())))
                continue;
            const int index = real->indexOfProperty(property.name());
            if (index < 0)
                drift << u"property %1 is missing"_s.arg(QLatin1String(property.name()));
            else if (qstrcmp(real->property(index).typeName(), property.typeName()) != 0)
                drift << u"property %1 has another type"_s.arg(QLatin1String(property.name()));
        }
        for (int i = fake->methodOffset(); i < fake->methodCount(); ++i) {
            const QMetaMethod method = fake->method(i);
            if (testControls.contains(method.name()))
                continue;
            const QMetaMethod other = findMethod(real, method.methodSignature());
            if (!other.isValid())
                drift << u"%1 is missing"_s.arg(QLatin1String(method.methodSignature()));
            else if ((other.methodType() == QMetaMethod::Signal)
                     != (method.methodType() == QMetaMethod::Signal))
                drift << u"%1 is a signal in one class only"_s.arg(
                        QLatin1String(method.methodSignature()));
            else if (qstrcmp(other.typeName(), method.typeName()) != 0)
                drift << u"%1 returns another type"_s.arg(QLatin1String(method.methodSignature()));
        }
        QVERIFY2(drift.isEmpty(), qPrintable(drift.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestContract)
#include "tst_contract.moc"
