#include "appsettings.h"
#include "core/trayHandler.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
QString storedBehavior()
{
    return openAppSettings()->value(u"Tray/closeBehavior"_s).toString();
}

void storeBehavior(const QString &value)
{
    auto settings = openAppSettings();
    settings->setValue(u"Tray/closeBehavior"_s, value);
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
        QTest::addRow("tray in capitals with spaces") << u"  TRAY "_s << u"tray"_s;
        QTest::addRow("exit") << u"exit"_s << u"exit"_s;
        QTest::addRow("other word") << u"minimize"_s << u"ask"_s;
        QTest::addRow("empty") << QString() << u"ask"_s;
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
        storeBehavior(u"exit"_s);
        TrayHandler tray(QIcon(), true, nullptr);
        QSignalSpy changed(&tray, &TrayHandler::closeBehaviorChanged);

        tray.setCloseBehavior(u"EXIT"_s);
        QCOMPARE(changed.size(), 0);

        tray.setCloseBehavior(u"TrAy"_s);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(tray.closeBehavior(), u"tray"_s);
        QCOMPARE(storedBehavior(), u"tray"_s);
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
        QCOMPARE(tray.closeBehavior(), u"exit"_s);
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
                = { u"Open app"_s,         u"Close behavior"_s, u"Ask every time"_s,
                    u"Minimize to tray"_s, u"Exit app"_s,       u"Exit app"_s };
        QCOMPARE(menuTexts(tray), english);
        QCOMPARE(tray.trayIcon()->toolTip(), u"Dravelmont VPN"_s);

        tray.setMenuTranslations({ { u"open_app"_s, u"打开"_s },
                                   { u"close_behavior"_s, u"关闭行为"_s },
                                   { u"exit_application"_s, u"  "_s } });
        QCOMPARE(menuTexts(tray).at(0), u"打开"_s);
        QCOMPARE(menuTexts(tray).at(1), u"关闭行为"_s);
        QCOMPARE(menuTexts(tray).at(5), u"Exit app"_s);

        tray.setMenuTranslations({ { u"open_app"_s, u"Open %1"_s } });
        QStringList expected = english;
        expected[0] = u"Open Dravelmont VPN"_s;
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
        tray.setMenuTranslations({ { u"open_app"_s, u"x"_s } });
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
