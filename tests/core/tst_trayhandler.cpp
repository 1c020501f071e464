#include "appsettings.h"
#include "core/trayHandler.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {
QString storedBehavior()
{
    return openAppSettings()->value(QStringLiteral("Tray/closeBehavior")).toString();
}

void storeBehavior(const QString &value)
{
    auto settings = openAppSettings();
    settings->setValue(QStringLiteral("Tray/closeBehavior"), value);
    settings->sync();
}

QStringList menuTexts(const TrayHandler &tray)
{
    QStringList texts;
    for (QAction *action : tray.contextMenu()->actions()) {
        if (action->menu()) {
            texts << action->menu()->title();
            for (QAction *choice : action->menu()->actions())
                texts << choice->text();
        } else if (!action->isSeparator()) {
            texts << action->text();
        }
    }
    return texts;
}

QAction *choice(const TrayHandler &tray, int index)
{
    return tray.contextMenu()->actions().at(1)->menu()->actions().at(index);
}
} // namespace

class TestTrayHandler : public QObject
{
    Q_OBJECT

private slots:
    void init() { openAppSettings()->clear(); }

    void storedValueIsNormalised_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::addRow("tray in capitals with spaces")
                << QStringLiteral("  TRAY ") << QStringLiteral("tray");
        QTest::addRow("exit") << QStringLiteral("exit") << QStringLiteral("exit");
        QTest::addRow("other word") << QStringLiteral("minimize") << QStringLiteral("ask");
        QTest::addRow("empty") << QString() << QStringLiteral("ask");
    }
    void storedValueIsNormalised()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        if (!stored.isNull())
            storeBehavior(stored);
        TrayHandler tray(QIcon(), false, nullptr);
        QCOMPARE(tray.closeBehavior(), expected);
        QCOMPARE(storedBehavior(), stored); // reading never rewrites
    }

    void settingWritesOnlyRealChanges()
    {
        storeBehavior(QStringLiteral("exit"));
        TrayHandler tray(QIcon(), true, nullptr);
        QSignalSpy changed(&tray, &TrayHandler::closeBehaviorChanged);

        tray.setCloseBehavior(QStringLiteral("EXIT"));
        QCOMPARE(changed.size(), 0);

        tray.setCloseBehavior(QStringLiteral("TrAy"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(tray.closeBehavior(), QStringLiteral("tray"));
        QCOMPARE(storedBehavior(), QStringLiteral("tray"));
        QVERIFY(!choice(tray, 0)->isChecked());
        QVERIFY(choice(tray, 1)->isChecked());
        QVERIFY(!choice(tray, 2)->isChecked());
    }

    void menuChoicesAndExit()
    {
        TrayHandler tray(QIcon(), true, nullptr);
        QVERIFY(tray.available());
        QVERIFY(choice(tray, 0)->isChecked());
        QSignalSpy exitSpy(&tray, &TrayHandler::exitRequestedChanged);

        choice(tray, 2)->trigger(); // "Exit app" inside the submenu only chooses
        QCOMPARE(tray.closeBehavior(), QStringLiteral("exit"));
        QVERIFY(!tray.exitRequested());
        QCOMPARE(exitSpy.size(), 0);

        tray.contextMenu()->actions().last()->trigger(); // the item below the separator exits
        QVERIFY(tray.exitRequested());
        tray.exitApplication();
        QCOMPARE(exitSpy.size(), 1);
    }

    void labelsFallBackPerKey()
    {
        TrayHandler tray(QIcon(), true, nullptr);
        const QStringList english
                = { QStringLiteral("Open app"),       QStringLiteral("Close behavior"),
                    QStringLiteral("Ask every time"), QStringLiteral("Minimize to tray"),
                    QStringLiteral("Exit app"),       QStringLiteral("Exit app") };
        QCOMPARE(menuTexts(tray), english);
        QCOMPARE(tray.trayIcon()->toolTip(), QStringLiteral("Dravelmont VPN"));

        tray.setMenuTranslations({ { QStringLiteral("open_app"), QStringLiteral("打开") },
                                   { QStringLiteral("close_behavior"), QStringLiteral("关闭行为") },
                                   { QStringLiteral("exit_application"), QStringLiteral("  ") } });
        QCOMPARE(menuTexts(tray).at(0), QStringLiteral("打开"));
        QCOMPARE(menuTexts(tray).at(1), QStringLiteral("关闭行为"));
        QCOMPARE(menuTexts(tray).at(5), QStringLiteral("Exit app"));

        tray.setMenuTranslations({ { QStringLiteral("open_app"), QStringLiteral("Open %1") } });
        QStringList expected = english;
        expected[0] = QStringLiteral("Open Dravelmont VPN");
        QCOMPARE(menuTexts(tray), expected);

        tray.setMenuTranslations({});
        QCOMPARE(menuTexts(tray), english);
    }

    void iconActivation_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("shows");
        QTest::addRow("click") << int(QSystemTrayIcon::Trigger) << 1;
        QTest::addRow("double click") << int(QSystemTrayIcon::DoubleClick) << 1;
        QTest::addRow("context menu") << int(QSystemTrayIcon::Context) << 0;
        QTest::addRow("middle click") << int(QSystemTrayIcon::MiddleClick) << 0;
    }
    void iconActivation()
    {
        QFETCH(int, reason);
        QFETCH(int, shows);
        TrayHandler tray(QIcon(), true, nullptr);
        QSignalSpy show(&tray, &TrayHandler::showWindowRequested);
        emit tray.trayIcon()->activated(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(show.size(), shows);
    }

    void withoutTray()
    {
        TrayHandler tray(QIcon(), false, nullptr);
        QVERIFY(!tray.available());
        QVERIFY(!tray.contextMenu());
        tray.setMenuTranslations({ { QStringLiteral("open_app"), QStringLiteral("x") } });
        QSignalSpy exitSpy(&tray, &TrayHandler::exitRequestedChanged);
        tray.minimizeToTray();
        QCOMPARE(exitSpy.size(), 1);

        TrayHandler withTray(QIcon(), true, nullptr);
        withTray.minimizeToTray();
        QVERIFY(!withTray.exitRequested());
    }
};

QTEST_MAIN(TestTrayHandler)
#include "tst_trayhandler.moc"
