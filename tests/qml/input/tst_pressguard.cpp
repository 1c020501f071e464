// The window's press guard (its rule: docs/press-rule.md) against the keys, clicks and
// touches a window receives, with the changes of the layer on top as the layer stack tells them.

#include "pressGuard.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QStyleHints>
#include <QTouchEvent>
#include <QKeySequence>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(appclientPlugin)

namespace {

// Counts the keys pressed and released, and the touches, that reach it.
class KeyCounter : public QQuickItem
{
public:
    KeyCounter()
    {
        setAcceptTouchEvents(true);
        setAcceptedMouseButtons(Qt::LeftButton);
    }

    int presses(int key = Qt::Key_Return) const { return m_presses.value(key); }
    int releases(int key) const { return m_releases.value(key); }

    int touches = 0;
    int clicks = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        ++m_presses[event->key()];
        event->accept();
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        ++m_releases[event->key()];
        event->accept();
    }
    void touchEvent(QTouchEvent *event) override
    {
        if (event->type() == QEvent::TouchBegin)
            ++touches;
        event->accept();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        ++clicks;
        event->accept();
    }

private:
    QHash<int, int> m_presses;
    QHash<int, int> m_releases;
};

// Clicks and taps as a busy machine hands them over: the next press, until its release, is
// stamped as made after milliseconds after the last press of its kind. Installed after the
// guard, it sees each event before the guard does.
class LateStamps : public QObject
{
public:
    LateStamps() { QCoreApplication::instance()->installEventFilter(this); }
    ~LateStamps() override { QCoreApplication::instance()->removeEventFilter(this); }

    void nextAfter(int after) { m_after = after; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWindowType() || !event->isPointerEvent())
            return false;
        auto *input = static_cast<QPointerEvent *>(event);
        const bool touch = event->type() == QEvent::TouchBegin
                || event->type() == QEvent::TouchUpdate || event->type() == QEvent::TouchEnd
                || event->type() == QEvent::TouchCancel;
        const bool begins
                = event->type() == QEvent::TouchBegin || event->type() == QEvent::MouseButtonPress;
        if (begins && m_after >= 0) {
            m_shift = qint64((touch ? m_lastTouch : m_lastMouse) + m_after)
                    - qint64(input->timestamp());
            m_after = -1;
        }
        input->setTimestamp(quint64(qint64(input->timestamp()) + m_shift));
        if (begins)
            (touch ? m_lastTouch : m_lastMouse) = input->timestamp();
        if (event->type() == QEvent::TouchEnd || event->type() == QEvent::MouseButtonRelease)
            m_shift = 0;
        return false;
    }

private:
    quint64 m_lastMouse = 0;
    quint64 m_lastTouch = 0;
    int m_after = -1;
    qint64 m_shift = 0;
};

} // namespace

class TestPressGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_platformInterval = styleHints()->mouseDoubleClickInterval(); }

    void init()
    {
        m_engine = std::make_unique<QQmlEngine>();
        m_guard = m_engine->singletonInstance<PressGuard *>("appclient"_L1, "PressGuard"_L1);
        QVERIFY(m_guard);
        m_stack = m_engine->singletonInstance<QObject *>("appclient"_L1, "LayerStack"_L1);
        QVERIFY(m_stack);
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(200, 200);
        m_counter = new KeyCounter;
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
        styleHints()->setMouseDoubleClickInterval(m_platformInterval);
    }

    void heldKeyActsOnceLetGo_data()
    {
        QTest::addColumn<bool>("pairs");
        QTest::addRow("repeats as presses") << false;
        QTest::addRow("repeats as release and press pairs") << true;
    }

    // Return goes down, a layer opens long after (the program's change: no gesture), the key
    // repeats: nothing of it acts until it is let go, and the next press acts.
    void heldKeyActsOnceLetGo()
    {
        QFETCH(bool, pairs);
        styleHints()->setMouseDoubleClickInterval(50);
        key(true, false);
        QCOMPARE(m_counter->presses(), 1);
        QElapsedTimer sincePress;
        sincePress.start();
        QTRY_VERIFY(sincePress.elapsed() > 100);
        closed();
        for (int i = 0; i < 5; ++i) {
            if (pairs)
                key(false, true);
            key(true, pairs);
        }
        QCOMPARE(m_counter->presses(), 1);
        key(false, false);
        key(true, false);
        QCOMPARE(m_counter->presses(), 2);
        key(false, false);
    }

    void heldKeyActsOnce_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("repeats");
        // Each counts what it does in acted.
        const QList<std::pair<const char *, const char *>> controls = {
            { "an item's own key handlers",
              "Item { property int acted; Keys.onReturnPressed: ++acted; Keys.onEnterPressed: "
              "++acted; Keys.onSpacePressed: ++acted }" },
            { "the window's button", "FocusableButton { property int acted; onClicked: ++acted }" },
            { "the connection page's button",
              "KeyButton { property int acted; onClicked: ++acted }" },
            { "a support page's control",
              "SupportButton { property int acted; onClicked: ++acted }" },
            { "a close choice's answer",
              "CloseChoiceOption { property int acted; onClicked: ++acted }" },
            { "Qt's own button", "Button { property int acted; onClicked: ++acted }" },
            { "a field that submits", "TextField { property int acted; onAccepted: ++acted }" },
        };
        for (const auto &[name, control] : controls) {
            const bool field = QByteArray(control).startsWith("TextField");
            const bool qtButton = QByteArray(control).startsWith("Button");
            for (const int key : { int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Space) }) {
                // Space types in a field; Qt's own button takes Space alone.
                if ((field && key == Qt::Key_Space) || (qtButton && key != Qt::Key_Space))
                    continue;
                for (const char *repeats : { "flagged presses", "release and press pairs",
                                             "presses the platform does not flag" }) {
                    QTest::addRow("%s, %s, %s", name, qPrintable(QKeySequence(key).toString()),
                                  repeats)
                            << QString::fromLatin1(control) << key << QString::fromLatin1(repeats);
                }
            }
        }
    }

    // A key held on a control that changes no layer: its 20 repeats, as each platform sends
    // them, act nowhere; the control acts once, as for one press, and the next press acts again.
    void heldKeyActsOnce()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QString, repeats);
        QQuickItem *item = makeControl(control);
        QVERIFY(item);
        hold(key, repeats, 20);
        QCOMPARE(item->property("acted").toInt(), 1);
        hold(key, repeats, 0);
        QCOMPARE(item->property("acted").toInt(), 2);
    }

    void heldKeyTypesWhereItTypes_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        const QString pairs = u"release and press pairs"_s;
        QTest::addRow("Space in a field") << u"TextField {}"_s << int(Qt::Key_Space) << u" "_s;
        QTest::addRow("a letter in a field") << u"TextField {}"_s << int(Qt::Key_A) << u"a"_s;
        QTest::addRow("Backspace in a field")
                << u"TextField { text: \"%1\" }"_s.arg(QString(30, u'x')) << int(Qt::Key_Backspace)
                << QString();
        QTest::addRow("Return in lines of text")
                << u"TextArea {}"_s << int(Qt::Key_Return) << u"\n"_s;
        QTest::addRow("Enter in lines of text")
                << u"TextArea {}"_s << int(Qt::Key_Enter) << u"\n"_s;
        QTest::addRow("Space in lines of text") << u"TextArea {}"_s << int(Qt::Key_Space) << u" "_s;
    }

    // Where a held key types, each of its 20 repeats types: spaces and letters in a field, new
    // lines in lines of text; Backspace takes a character each time.
    void heldKeyTypesWhereItTypes()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QString, text);
        for (const QString &repeats : { u"flagged presses"_s, u"release and press pairs"_s }) {
            QQuickItem *item = makeControl(control);
            QVERIFY(item);
            const QString before = item->property("text").toString();
            hold(key, repeats, 20);
            const QString typed = item->property("text").toString();
            if (text.isEmpty())
                QCOMPARE(typed, before.left(before.size() - 21));
            else
                QCOMPARE(QString(typed).replace(QChar(0x2029), u"\n"_s), text.repeated(21));
            delete item;
        }
    }

    void oddStampHoldsNoLaterPress_data()
    {
        // How the platform stamps one key made before the view moves the keyboard, and how far
        // its stamps lie from the first clock's after it.
        QTest::addColumn<qint64>("odd");
        QTest::addColumn<qint64>("after");
        QTest::addRow("one stamp half an hour ahead") << qint64(30 * 60 * 1000) << qint64(0);
        QTest::addRow("one stamp equal to the last") << qint64(-1) << qint64(0);
        QTest::addRow("the clock set back a second") << qint64(-1000) << qint64(-1000);
        QTest::addRow("the clock set back ten minutes")
                << qint64(-10 * 60 * 1000) << qint64(-10 * 60 * 1000);
        QTest::addRow("the clock wrapped") << -(qint64(1) << 32) << -(qint64(1) << 32);
    }

    // An ordinary key, then one stamped oddly, then the view moves the keyboard: a deliberate
    // Return made once the move showed acts there, the clock having survived the odd stamp; and
    // the estimate holds: a Return made before the next move showed acts nowhere.
    void oddStampHoldsNoLaterPress()
    {
        QFETCH(qint64, odd);
        QFETCH(qint64, after);
        QElapsedTimer clock;
        clock.start();
        qint64 shift = 0;
        const auto stampNow = [&] { return quint64((qint64(1) << 33) + clock.elapsed() + shift); };
        const quint64 ordinary = stampNow();
        sendKey(Qt::Key_Shift, ordinary);
        waitPast(clock);
        // Equal: stamped as the key before.
        sendKey(Qt::Key_Shift, odd == -1 ? ordinary : quint64(qint64(stampNow()) + odd));
        shift = after;
        auto *next = new KeyCounter;
        next->setParentItem(m_window->contentItem());
        next->setSize(QSizeF(100, 100));
        QSignalSpy frames(m_window.get(), &QQuickWindow::frameSwapped);
        QVERIFY(m_guard->moveKeyboard(next));
        QVERIFY(frames.wait());
        waitPast(clock);
        sendKey(Qt::Key_Return, stampNow());
        QCOMPARE(next->presses(), 1);

        const quint64 before = stampNow();
        waitPast(clock);
        frames.clear();
        QVERIFY(m_guard->moveKeyboard(m_counter));
        QVERIFY(frames.wait());
        sendKey(Qt::Key_Return, before);
        QCOMPARE(m_counter->presses(), 0);
    }

    // Return goes down and closes a layer, the window loses the keyboard (the release goes
    // elsewhere): the next press, once back, acts.
    void deactivatedWindowForgetsTheKeysDown()
    {
        styleHints()->setMouseDoubleClickInterval(60000);
        key(true, false);
        closed();
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(m_window.get(), &deactivate);
        key(true, false);
        QCOMPARE(m_counter->presses(), 2);
        key(false, false);
    }

    void openedLayerHoldsItsKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("held");
        QTest::addRow("Return") << int(Qt::Key_Return) << true;
        QTest::addRow("Enter") << int(Qt::Key_Enter) << true;
        QTest::addRow("Space") << int(Qt::Key_Space) << true;
        QTest::addRow("Escape") << int(Qt::Key_Escape) << false;
        QTest::addRow("Tab") << int(Qt::Key_Tab) << false;
        QTest::addRow("typing") << int(Qt::Key_A) << false;
    }

    // Space opens a layer on top: Return, Enter and Space pressed and let go in it within the
    // interval act nowhere, pressed once or again; Escape, Tab and typing act at once and end the
    // echo, so the Return after them acts.
    void openedLayerHoldsItsKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, held);
        styleHints()->setMouseDoubleClickInterval(60000);
        QTest::keyClick(m_window.get(), Qt::Key_Space);
        KeyCounter *inLayer = openLayer();
        QVERIFY(inLayer->hasActiveFocus());
        QVERIFY(holding());
        QTest::keyClick(m_window.get(), Qt::Key(key));
        QCOMPARE(inLayer->presses(key), held ? 0 : 1);
        QCOMPARE(inLayer->releases(key), held ? 0 : 1);
        QCOMPARE(holding(), held);
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(inLayer->presses(Qt::Key_Return), held ? 0 : 1);
        QCOMPARE(m_counter->presses(), 0);
    }

    void keysActBeyondTheHold_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addRow("the keyboard outside the layer") << u"outside"_s;
        QTest::addRow("a layer opened beneath the one on top") << u"beneath"_s;
        QTest::addRow("the interval over") << u"later"_s;
    }

    // Space opens a layer; Return acts where its echo does not reach: outside that layer, in a
    // layer that opened beneath it (the layer on top opened, not it), after the interval.
    void keysActBeyondTheHold()
    {
        QFETCH(QString, where);
        styleHints()->setMouseDoubleClickInterval(where == "later"_L1 ? 100 : 60000);
        QTest::keyClick(m_window.get(), Qt::Key_Space);
        KeyCounter *counter = openLayer(2);
        if (where == "outside"_L1) {
            m_counter->forceActiveFocus();
            counter = m_counter;
        } else if (where == "beneath"_L1) {
            counter = openLayer(1);
        } else {
            QTRY_VERIFY(!holding());
        }
        QVERIFY(counter->hasActiveFocus());
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(counter->presses(), 1);
        QCOMPARE(counter->releases(Qt::Key_Return), 1);
    }

    void changeInPlace_data()
    {
        QTest::addColumn<bool>("pressed");
        QTest::addRow("the person's Space made it") << true;
        QTest::addRow("the program made it") << false;
    }

    // What an item shows changed in its place (the page switched, the payment overlay turned to
    // its next state): after the person's Space, Return in it is held back as after an opening,
    // until another key; where no press of the person's came before, it acts at once.
    void changeInPlace()
    {
        QFETCH(bool, pressed);
        styleHints()->setMouseDoubleClickInterval(60000);
        QVERIFY(!holding());
        if (pressed)
            QTest::keyClick(m_window.get(), Qt::Key_Space);
        QMetaObject::invokeMethod(m_stack, "changedInPlace",
                                  Q_ARG(QQuickItem *, m_window->contentItem()));
        QCOMPARE(holding(), pressed);
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(m_counter->presses(), pressed ? 0 : 1);
        if (!pressed)
            return;
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QVERIFY(!holding());
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(m_counter->presses(), 1);
    }

    void changeBeneathALayerTakesNothing_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("key");
        QTest::addRow("the layer opens, then the page beneath changes; Return")
                << u"layer first"_s << int(Qt::Key_Return);
        QTest::addRow("the layer opens, then the page beneath changes; Space")
                << u"layer first"_s << int(Qt::Key_Space);
        QTest::addRow("the page changes, then the layer opens over it; Return")
                << u"page first"_s << int(Qt::Key_Return);
        QTest::addRow("the layer opens, then its own content changes; Return")
                << u"layer changes"_s << int(Qt::Key_Return);
    }

    // A layer opens in the same turn as a change in place beneath it (the sign-in's notice and
    // the page switch): the layer keeps the hold, so the second press of the double press that
    // opened it acts nowhere, and a key down acts only once let go, whatever came first.
    void changeBeneathALayerTakesNothing()
    {
        QFETCH(QString, order);
        QFETCH(int, key);
        styleHints()->setMouseDoubleClickInterval(60000);
        // The first press of the double press, another of Return, Enter and Space.
        QTest::keyClick(m_window.get(), key == Qt::Key_Space ? Qt::Key_Return : Qt::Key_Space);
        const auto changeBeneath = [this] {
            QMetaObject::invokeMethod(m_stack, "changedInPlace", Q_ARG(QQuickItem *, m_counter));
        };
        if (order == "page first"_L1)
            changeBeneath();
        KeyCounter *inLayer = openLayer();
        if (order == "layer first"_L1)
            changeBeneath();
        else if (order == "layer changes"_L1)
            QMetaObject::invokeMethod(m_stack, "changedInPlace",
                                      Q_ARG(QQuickItem *, inLayer->parentItem()));
        QVERIFY(inLayer->hasActiveFocus());
        QVERIFY(holding());
        QTest::keyClick(m_window.get(), Qt::Key(key));
        QCOMPARE(inLayer->presses(key), 0);
        QCOMPARE(inLayer->releases(key), 0);
        // Another key ends the hold: the press after it acts.
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QTest::keyClick(m_window.get(), Qt::Key(key));
        QCOMPARE(inLayer->presses(key), 1);
        QCOMPARE(m_counter->presses(key), 0);
    }

    // A layer closed by Return: the second Return is held back, Tab ends the hold, and the Return
    // after it acts.
    void anotherKeyEndsTheHoldAfterAClosing()
    {
        key(true, false);
        key(false, false);
        closed();
        QVERIFY(holding());
        key(true, false);
        key(false, false);
        QCOMPARE(m_counter->presses(), 1);
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        key(true, false);
        key(false, false);
        QCOMPARE(m_counter->presses(), 2);
    }

    // A layer closed by Return: a click elsewhere ends the hold as Tab does, and the Return after
    // it acts.
    void clickEndsTheHoldAfterAClosing()
    {
        key(true, false);
        key(false, false);
        closed();
        QVERIFY(holding());
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(150, 150));
        QVERIFY(!holding());
        key(true, false);
        key(false, false);
        QCOMPARE(m_counter->presses(), 2);
    }

    void changeLongAfterAPressHoldsNothing_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("opening");
        for (const bool opening : { true, false }) {
            for (const char *input : { "Return", "click", "tap" })
                QTest::addRow("%s, then a layer %s", input, opening ? "opens" : "closes")
                        << QString::fromLatin1(input) << opening;
        }
    }

    // A press, and a layer opens or closes long after it (a reply to something asked long
    // before, a timer): the same press again, at the same place, acts at once.
    void changeLongAfterAPressHoldsNothing()
    {
        QFETCH(QString, input);
        QFETCH(bool, opening);
        styleHints()->setMouseDoubleClickInterval(100);
        QPointingDevice *screen = QTest::createTouchDevice();
        const QPoint at(40, 40);
        const auto press = [&] {
            if (input == "Return"_L1) {
                QTest::keyClick(m_window.get(), Qt::Key_Return);
            } else if (input == "click"_L1) {
                QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, at);
            } else {
                QTest::touchEvent(m_window.get(), screen).press(0, at);
                QTest::touchEvent(m_window.get(), screen).release(0, at);
            }
        };
        const auto reached = [&input](const KeyCounter *counter) {
            return input == "Return"_L1   ? counter->presses()
                    : input == "click"_L1 ? counter->clicks
                                          : counter->touches;
        };
        press();
        QCOMPARE(reached(m_counter), 1);
        QElapsedTimer sincePress;
        sincePress.start();
        QTRY_VERIFY(sincePress.elapsed() > 200);
        KeyCounter *counter = m_counter;
        if (opening)
            counter = openLayer();
        else
            closed();
        QVERIFY(!holding());
        const int before = reached(counter);
        press();
        QCOMPARE(reached(counter) - before, 1);
    }

    void secondTapOfADoubleTapReachesNothing_data()
    {
        QTest::addColumn<bool>("touch");
        QTest::addColumn<int>("stray"); // how far the second press lies from the first
        QTest::addColumn<bool>("reaches");
        const int tap = styleHints()->touchDoubleTapDistance();
        const int click = styleHints()->mouseDoubleClickDistance();
        QVERIFY(tap > click + 1);
        QTest::addRow("tap at the same place") << true << 1 << false;
        QTest::addRow("tap beyond a click's distance, within a tap's")
                << true << click + 1 << false;
        QTest::addRow("tap at a tap's distance") << true << tap << false;
        QTest::addRow("tap beyond a tap's distance") << true << tap + 2 << true;
        QTest::addRow("click at the same place") << false << 1 << false;
        QTest::addRow("click at a click's distance") << false << click << false;
        QTest::addRow("click beyond a click's distance") << false << click + 1 << true;
    }

    // A tap closed a layer (the menu by its close button): the second tap of the double tap,
    // within the platform's double-tap distance, reaches nothing beneath; a tap further off does.
    // A click measures against the double-click distance.
    void secondTapOfADoubleTapReachesNothing()
    {
        QFETCH(bool, touch);
        QFETCH(int, stray);
        QFETCH(bool, reaches);
        QPointingDevice *screen = QTest::createTouchDevice();
        const auto press = [&](QPoint at, QPoint to) {
            if (touch) {
                QTest::touchEvent(m_window.get(), screen).press(0, at);
                QTest::touchEvent(m_window.get(), screen).move(0, to);
                QTest::touchEvent(m_window.get(), screen).release(0, to);
            } else {
                QTest::mousePress(m_window.get(), Qt::LeftButton, {}, at);
                QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, to);
            }
        };
        const int count = touch ? m_counter->touches : m_counter->clicks;
        const QPoint at(40, 40);
        press(at, at);
        QCOMPARE((touch ? m_counter->touches : m_counter->clicks) - count, 1);
        closed();
        QVERIFY(holding());
        press(at + QPoint(stray, 0), at + QPoint(stray + 1, 0));
        QCOMPARE((touch ? m_counter->touches : m_counter->clicks) - count, reaches ? 2 : 1);
        if (reaches)
            return;
        const QPoint elsewhere(160, 160);
        press(elsewhere, elsewhere);
        QCOMPARE((touch ? m_counter->touches : m_counter->clicks) - count, 2);
    }

    void lateSecondClickActsNowhere_data()
    {
        QTest::addColumn<bool>("touch");
        QTest::addColumn<bool>("opening");
        QTest::addColumn<int>("after"); // when the second was made, after the first
        QTest::addColumn<int>("stray"); // how far the second lies from the first
        QTest::addColumn<bool>("reaches");
        const int interval = 300;
        for (const bool touch : { false, true }) {
            const int near = touch ? styleHints()->touchDoubleTapDistance()
                                   : styleHints()->mouseDoubleClickDistance();
            for (const bool opening : { false, true }) {
                const QString what = u"%1 %2"_s.arg(opening ? u"opened by a"_s : u"closed by a"_s,
                                                    touch ? u"tap"_s : u"click"_s);
                QTest::addRow("%s, the second made within the interval, near", qPrintable(what))
                        << touch << opening << 100 << near << false;
                QTest::addRow("%s, the second made after the interval", qPrintable(what))
                        << touch << opening << interval + 50 << 1 << true;
                QTest::addRow("%s, the second made within the interval, far off", qPrintable(what))
                        << touch << opening << 100 << near + 40 << true;
            }
        }
    }

    // A click or tap opened or closed a layer; the second of the double-click, made within the
    // interval but handed over once the hold is over, reaches nothing (neither in the layer that
    // opened nor beneath the one that closed). One made after the interval, or far off, does.
    void lateSecondClickActsNowhere()
    {
        QFETCH(bool, touch);
        QFETCH(bool, opening);
        QFETCH(int, after);
        QFETCH(int, stray);
        QFETCH(bool, reaches);
        styleHints()->setMouseDoubleClickInterval(300);
        LateStamps stamps;
        QPointingDevice *screen = QTest::createTouchDevice();
        const auto press = [&](QPoint at) {
            if (touch) {
                QTest::touchEvent(m_window.get(), screen).press(0, at);
                QTest::touchEvent(m_window.get(), screen).release(0, at);
            } else {
                QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, at);
            }
        };
        const auto reached = [touch](const KeyCounter *counter) {
            return touch ? counter->touches : counter->clicks;
        };
        const QPoint at(40, 40);
        press(at);
        QCOMPARE(reached(m_counter), 1);
        KeyCounter *counter = m_counter;
        if (opening)
            counter = openLayer();
        else
            closed();
        const int before = reached(counter);
        QTRY_VERIFY(!holding());
        stamps.nextAfter(after);
        press(at + QPoint(stray, 0));
        QCOMPARE(reached(counter) - before, reaches ? 1 : 0);
        // The next, a deliberate one, acts.
        press(at);
        QCOMPARE(reached(counter) - before, reaches ? 2 : 1);
    }

    void keyMadeBeforeTheMoveShowedActsNowhere_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("viewMoves");
        QTest::addColumn<bool>("acts");
        QTest::addRow("Return made before the move")
                << u"before"_s << int(Qt::Key_Return) << true << false;
        QTest::addRow("Space made before the move")
                << u"before"_s << int(Qt::Key_Space) << true << false;
        QTest::addRow("Return made before the move showed")
                << u"unshown"_s << int(Qt::Key_Return) << true << false;
        QTest::addRow("Return made once the move showed")
                << u"shown"_s << int(Qt::Key_Return) << true << true;
        QTest::addRow("Return made once the move showed, the platform's clock begun anew")
                << u"shown, clock wrapped"_s << int(Qt::Key_Return) << true << true;
        QTest::addRow("Escape made before the move")
                << u"before"_s << int(Qt::Key_Escape) << true << true;
        QTest::addRow("Return made before the user's own move showed")
                << u"unshown"_s << int(Qt::Key_Return) << false << true;
        QTest::addRow("Return made after the user's own move from there, before it showed")
                << u"moved on"_s << int(Qt::Key_Return) << true << true;
    }

    // The view moves the keyboard from one control to another on its own: a Return, Enter or
    // Space made before the window drew the focus on the second acts nowhere, however late it is
    // handed over, and its release neither; one made after acts. Escape (and Tab, typing) is
    // never held. Where the user's own Tab moved it, or moved it on from there, the key acts.
    void keyMadeBeforeTheMoveShowedActsNowhere()
    {
        QFETCH(QString, made);
        QFETCH(int, key);
        QFETCH(bool, viewMoves);
        QFETCH(bool, acts);
        QElapsedTimer clock;
        clock.start();
        const auto stampNow = [&clock] { return quint64(1000000 + clock.elapsed()); };
        const auto send = [this](int key, quint64 stamp) {
            for (const QEvent::Type type : { QEvent::KeyPress, QEvent::KeyRelease }) {
                QKeyEvent event(type, key, Qt::NoModifier);
                event.setTimestamp(stamp);
                QCoreApplication::sendEvent(m_window.get(), &event);
            }
        };
        auto *next = new KeyCounter;
        next->setParentItem(m_window->contentItem());
        next->setSize(QSizeF(100, 100));
        // Before its clock wrapped, the platform stamped keys 2^32 ms later.
        send(Qt::Key_Shift, stampNow() + (made.endsWith("wrapped"_L1) ? Q_UINT64_C(1) << 32 : 0));
        const quint64 before = stampNow();
        // The view moves the keyboard a moment after that key was made.
        QTRY_VERIFY(stampNow() > before + 2);
        QSignalSpy frames(m_window.get(), &QQuickWindow::frameSwapped);
        if (viewMoves)
            QVERIFY(m_guard->moveKeyboard(next));
        else
            next->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(next->hasActiveFocus());
        if (made == "before"_L1) {
            QVERIFY(frames.wait());
            send(key, before);
        } else if (made == "unshown"_L1) {
            send(key, stampNow());
        } else if (made == "moved on"_L1) {
            m_counter->forceActiveFocus(Qt::TabFocusReason);
            send(key, stampNow());
            QCOMPARE(m_counter->presses(key), 1);
            return;
        } else {
            QVERIFY(frames.wait());
            // Made a moment after the frame, as a person's press is.
            const qint64 shown = clock.elapsed();
            QTRY_VERIFY(clock.elapsed() > shown + 2);
            send(key, stampNow());
        }
        QCOMPARE(next->presses(key), acts ? 1 : 0);
        QCOMPARE(next->releases(key), acts ? 1 : 0);
        QCOMPARE(m_counter->presses(key), 0);
        if (acts)
            return;
        if (!frames.count())
            QVERIFY(frames.wait());
        QTRY_VERIFY(!holding());
        const qint64 shown = clock.elapsed();
        QTRY_VERIFY(clock.elapsed() > shown + 2);
        send(key, stampNow());
        QCOMPARE(next->presses(key), 1);
    }

private:
    // Return pressed or released as the platform sends it, repeat flag included.
    void key(bool press, bool repeat)
    {
        QTest::simulateEvent(m_window.get(), press, Qt::Key_Return, Qt::NoModifier, u"\r"_s,
                             repeat);
    }

    // A control made of QML in the window, with the keyboard on it.
    QQuickItem *makeControl(const QString &qml)
    {
        QQmlComponent component(m_engine.get());
        component.setData(
                ("import QtQuick\nimport QtQuick.Controls.Basic\nimport appclient\n"_L1 + qml)
                        .toUtf8(),
                QUrl(u"qrc:/control.qml"_s));
        auto *item = qobject_cast<QQuickItem *>(component.create());
        if (!item) {
            qWarning() << component.errorString();
            return nullptr;
        }
        item->setParentItem(m_window->contentItem());
        item->setSize(QSizeF(150, 40));
        item->forceActiveFocus();
        return item->hasActiveFocus() ? item : nullptr;
    }

    // Presses key, lets the platform repeat it as repeats says, and lets it go.
    void hold(int key, const QString &repeats, int count)
    {
        const QString text = key == Qt::Key_Space               ? u" "_s
                : key == Qt::Key_Return || key == Qt::Key_Enter ? u"\r"_s
                : key == Qt::Key_Backspace                      ? u"\b"_s
                : key == Qt::Key_A                              ? u"a"_s
                                                                : QString();
        const auto send = [&](bool press, bool repeat) {
            QTest::simulateEvent(m_window.get(), press, key, Qt::NoModifier, text, repeat);
        };
        send(true, false);
        for (int i = 0; i < count; ++i) {
            if (repeats == "release and press pairs"_L1)
                send(false, true);
            send(true, repeats != "presses the platform does not flag"_L1);
        }
        send(false, false);
    }

    // Sends key's press and release, stamped.
    void sendKey(int key, quint64 stamp)
    {
        for (const QEvent::Type type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            QKeyEvent event(type, key, Qt::NoModifier);
            event.setTimestamp(stamp);
            QCoreApplication::sendEvent(m_window.get(), &event);
        }
    }

    // Waits until clock has moved on a few milliseconds, as between a person's presses.
    static void waitPast(const QElapsedTimer &clock)
    {
        const qint64 from = clock.elapsed();
        QTRY_VERIFY(clock.elapsed() > from + 3);
    }

    static QStyleHints *styleHints() { return QGuiApplication::styleHints(); }

    // A layer over the window, placed in the layer stack as a layer that opens does, with the
    // keyboard then on a counter in it. z: where it lies among the window's layers.
    KeyCounter *openLayer(qreal z = 1)
    {
        auto *layer = new QQuickItem(m_window->contentItem());
        layer->setZ(z);
        layer->setSize(QSizeF(200, 200));
        auto *counter = new KeyCounter;
        counter->setParentItem(layer);
        counter->setSize(layer->size());
        QMetaObject::invokeMethod(m_stack, "place", Q_ARG(QQuickItem *, layer), Q_ARG(bool, true),
                                  Q_ARG(bool, true));
        counter->forceActiveFocus();
        return counter;
    }

    bool holding() const { return m_guard->holding(); }
    // The layer on top changed: none is left.
    void closed() { m_guard->changed(m_window.get(), nullptr); }

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    PressGuard *m_guard = nullptr;
    QObject *m_stack = nullptr;
    KeyCounter *m_counter = nullptr;
    int m_platformInterval = 0;
};

QTEST_MAIN(TestPressGuard)
#include "tst_pressguard.moc"
