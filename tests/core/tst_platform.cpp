#include "appsettings.h"
#include "core/platform.h"

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(QList<Platform::InterfaceInfo>)

namespace {
const char ProbeVariable[] = "APPCLIENT_PRINT_DISPLAY_LANGUAGE";

void storeLanguage(const QVariant &language, const QVariant &chosen)
{
    const auto settings = openAppSettings();
    settings->remove(u"Language"_s);
    settings->beginGroup(u"Language"_s);
    if (language.isValid())
        settings->setValue(u"language"_s, language);
    if (chosen.isValid())
        settings->setValue(u"languagePreferenceSaved"_s, chosen);
    settings->endGroup();
    settings->sync();
}

// Platform::displayLanguage() in a fresh process whose system locale is the given one.
QString displayLanguageUnderLocale(const QString &locale)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ProbeVariable), u"1"_s);
    env.insert(u"LC_ALL"_s, locale);
    env.insert(u"LANG"_s, locale);
    env.remove(u"LC_MESSAGES"_s);
    env.remove(u"LANGUAGE"_s);
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(), {});
    if (!probe.waitForFinished(20000))
        return u"probe did not finish"_s;
    return QString::fromUtf8(probe.readAllStandardOutput());
}
} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void displayLanguage_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("chosen");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");

        const QVariant none;
        const QList<std::pair<const char *, const char *>> systemOnly = {
            { "zh_HK.UTF-8", "zh-Hant" },
            { "zh_MO.UTF-8", "zh-Hant" },
            { "zh_TW.UTF-8", "zh-Hant" },
            { "zh_CN.UTF-8", "zh" },
            { "zh_SG.UTF-8", "zh" },
            { "en_US.UTF-8", "en" },
            { "de_DE.UTF-8", "en" },
            { "ja_JP.UTF-8", "en" },
            { "C", "en" },
        };
        for (const auto &[locale, expected] : systemOnly)
            QTest::addRow("nothing stored, %s", locale)
                    << none << none << QString::fromLatin1(locale) << QString::fromLatin1(expected);

        QTest::addRow("en without marker on a Chinese system")
                << QVariant(u"en"_s) << none << "zh_CN.UTF-8" << "zh";
        QTest::addRow("en with marker false")
                << QVariant(u"en"_s) << QVariant(false) << "zh_TW.UTF-8" << "zh-Hant";
        QTest::addRow("en with marker") << QVariant(u"en"_s) << QVariant(true) << "zh_CN.UTF-8"
                                        << "en";
        QTest::addRow("zh-Hant without marker") << QVariant(u"zh-Hant"_s) << none << "en_US.UTF-8"
                                                << "zh-Hant";
        QTest::addRow("zh without marker") << QVariant(u"zh"_s) << none << "zh_TW.UTF-8" << "zh";
        QTest::addRow("code in other letter case")
                << QVariant(u"zh-hant"_s) << QVariant(true) << "en_US.UTF-8" << "en";
        QTest::addRow("code outside the three")
                << QVariant(u"fr"_s) << QVariant(true) << "zh_CN.UTF-8" << "zh";
    }

    void displayLanguage()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, chosen);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        storeLanguage(stored, chosen);
        QCOMPARE(displayLanguageUnderLocale(locale), expected);
    }

    void languageIsReadOnEveryCall()
    {
        storeLanguage(u"zh"_s, true);
        QCOMPARE(Platform::displayLanguage(), u"zh"_s);
        storeLanguage(u"zh-Hant"_s, true);
        QCOMPARE(Platform::displayLanguage(), u"zh-Hant"_s);
    }

    void firstIpv4Address_data()
    {
        using F = QNetworkInterface;
        const F::InterfaceFlags active = F::IsUp | F::IsRunning;
        const QHostAddress v6(u"fe80::1"_s);
        const QHostAddress lan(u"192.168.1.20"_s);
        const QHostAddress other(u"10.0.0.5"_s);
        const QHostAddress loopback(QHostAddress::LocalHost);

        using List = QList<Platform::InterfaceInfo>;
        QTest::addColumn<List>("interfaces");
        QTest::addColumn<QString>("expected");
        QTest::addRow("no interfaces") << List() << "127.0.0.1";
        QTest::addRow("only loopback and IPv6-only adapter")
                << List{ { active | F::IsLoopBack, { loopback } }, { active, { v6 } } }
                << "127.0.0.1";
        QTest::addRow("up but not running is skipped")
                << List{ { F::IsUp, { other } }, { active, { lan } } } << "192.168.1.20";
        QTest::addRow("down is skipped") << List{ { F::IsRunning, { other } } } << "127.0.0.1";
        QTest::addRow("first IPv4 after IPv6 in one interface")
                << List{ { active, { v6, lan, other } } } << "192.168.1.20";
        QTest::addRow("interface order decides")
                << List{ { active, { other } }, { active, { lan } } } << "10.0.0.5";
    }

    void firstIpv4Address()
    {
        QFETCH(QList<Platform::InterfaceInfo>, interfaces);
        QFETCH(QString, expected);
        QCOMPARE(Platform::firstIpv4Address(interfaces), expected);
    }

    void publicIpAddressOfThisMachineIsIpv4()
    {
        const QHostAddress address(Platform::publicIpAddress());
        QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
    }

    void userAgent() { QCOMPARE(Platform::userAgent(), u"Dravelmont VPN/1.0.0 (windows)"_s); }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(ProbeVariable)) {
        QTextStream(stdout) << Platform::displayLanguage();
        return 0;
    }
    TestPlatform test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform.moc"
