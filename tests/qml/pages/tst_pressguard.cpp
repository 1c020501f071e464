// The window's press guard against the keys a window receives: a Return held down through a
// layer's opening acts again only once let go, whether the platform repeats it as presses alone
// or as release and press pairs (X11); a window that loses the keyboard forgets the keys down;
// after a closing by Return, Return is held back until another key or a click elsewhere; after a
// closing by a tap, the second tap of the double tap reaches nothing.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(appclientPlugin)

namespace {

// Counts the Return presses and the touches that reach it.
class ReturnCounter : public QQuickItem
{
public:
    ReturnCounter()
    {
        setAcceptTouchEvents(true);
        setAcceptedMouseButtons(Qt::LeftButton);
    }

    int presses = 0;
    int touches = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return)
            ++presses;
        event->accept();
    }
    void touchEvent(QTouchEvent *event) override
    {
        if (event->type() == QEvent::TouchBegin)
            ++touches;
        event->accept();
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

class TestPressGuard : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_engine = std::make_unique<QQmlEngine>();
        m_guard = m_engine->singletonInstance<QObject *>("appclient"_L1, "PressGuard"_L1);
        QVERIFY(m_guard);
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(200, 200);
        m_counter = new ReturnCounter;
        m_counter->setParentItem(m_window->contentItem());
        m_counter->setSize(QSizeF(200, 200));
        m_counter->setFocus(true);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(m_counter->hasActiveFocus());
    }

    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
    }

    void heldKeyActsOnceLetGo_data()
    {
        QTest::addColumn<bool>("pairs");
        QTest::addRow("repeats as presses") << false;
        QTest::addRow("repeats as release and press pairs") << true;
    }

    // Return goes down, a layer opens, the key repeats: nothing of it acts until it is let go.
    void heldKeyActsOnceLetGo()
    {
        QFETCH(bool, pairs);
        key(true, false);
        QCOMPARE(m_counter->presses, 1);
        QVERIFY(QMetaObject::invokeMethod(m_guard, "layerOpened"));
        for (int i = 0; i < 5; ++i) {
            if (pairs)
                key(false, true);
            key(true, pairs);
        }
        QCOMPARE(m_counter->presses, 1);
        key(false, false);
        key(true, false);
        QCOMPARE(m_counter->presses, 2);
        key(false, false);
    }

    // Return goes down, a layer opens, the window loses the keyboard (the release goes
    // elsewhere): the next press, once back, acts.
    void deactivatedWindowForgetsTheKeysDown()
    {
        key(true, false);
        QVERIFY(QMetaObject::invokeMethod(m_guard, "layerOpened"));
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(m_window.get(), &deactivate);
        key(true, false);
        QCOMPARE(m_counter->presses, 2);
        key(false, false);
    }

    // A layer closed by Return: the second Return is held back, Tab ends the hold, and the Return
    // after it acts.
    void anotherKeyEndsTheHoldAfterAClosing()
    {
        key(true, false);
        key(false, false);
        QVERIFY(QMetaObject::invokeMethod(m_guard, "layerClosed"));
        QVERIFY(m_guard->property("holding").toBool());
        key(true, false);
        key(false, false);
        QCOMPARE(m_counter->presses, 1);
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        key(true, false);
        key(false, false);
        QCOMPARE(m_counter->presses, 2);
    }

    // A layer closed by Return: a click elsewhere ends the hold as Tab does, and the Return after
    // it acts.
    void clickEndsTheHoldAfterAClosing()
    {
        key(true, false);
        key(false, false);
        QVERIFY(QMetaObject::invokeMethod(m_guard, "layerClosed"));
        QVERIFY(m_guard->property("holding").toBool());
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(150, 150));
        QVERIFY(!m_guard->property("holding").toBool());
        key(true, false);
        key(false, false);
        QCOMPARE(m_counter->presses, 2);
    }

    // A tap closed a layer (the menu by its close button): the second tap of the double tap, at
    // the same place, reaches nothing beneath; a tap elsewhere does.
    void secondTapOfADoubleTapReachesNothing()
    {
        QPointingDevice *screen = QTest::createTouchDevice();
        const QPoint at(40, 40);
        QTest::touchEvent(m_window.get(), screen).press(0, at);
        QTest::touchEvent(m_window.get(), screen).release(0, at);
        QCOMPARE(m_counter->touches, 1);
        QVERIFY(QMetaObject::invokeMethod(m_guard, "layerClosed"));
        QVERIFY(m_guard->property("holding").toBool());
        QTest::touchEvent(m_window.get(), screen).press(0, at);
        QTest::touchEvent(m_window.get(), screen).move(0, at + QPoint(1, 0));
        QTest::touchEvent(m_window.get(), screen).release(0, at + QPoint(1, 0));
        QCOMPARE(m_counter->touches, 1);
        const QPoint elsewhere(160, 160);
        QTest::touchEvent(m_window.get(), screen).press(0, elsewhere);
        QTest::touchEvent(m_window.get(), screen).release(0, elsewhere);
        QCOMPARE(m_counter->touches, 2);
    }

private:
    // Return pressed or released as the platform sends it, repeat flag included.
    void key(bool press, bool repeat)
    {
        QTest::simulateEvent(m_window.get(), press, Qt::Key_Return, Qt::NoModifier, u"\r"_s,
                             repeat);
    }

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QObject *m_guard = nullptr;
    ReturnCounter *m_counter = nullptr;
};

QTEST_MAIN(TestPressGuard)
#include "tst_pressguard.moc"
