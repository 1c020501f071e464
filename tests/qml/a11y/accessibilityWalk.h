#pragma once

// The real window against the fake backend, walked as a screen reader walks it: what the
// accessibility tests share.

#include "appinfo.h"
#include "auth/authHandler.h"
#include "contextObjects.h"
#include "core/versionChecker.h"
#include "fakeBackend.h"
#include "pressGuard.h"
#include "qmlTestSupport.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTextDocument>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>

#include <memory>

FakeBackend::Reply json(const char *text);

// Roles of the items a person acts on.
bool isControlRole(QAccessible::Role role);

QString describe(QObject *object);

// Whether the item takes clicks or keys: a control, a field, an item on the Tab chain, or a
// click area that shows the pointing hand.
bool isInteractive(QQuickItem *item);

// What a screen reader says an item is called. A button's text is its name (Qt Quick sets it
// whenever the text changes while a screen reader listens, which offscreen none does). A
// password field needs a name of its own: the description is read after it, if at all.
QString nameOf(QAccessibleInterface *node);

// Whether item is layer or lies inside it.
bool isInside(QQuickItem *item, QQuickItem *layer);

// The items that took the keyboard focus. A focused item tells a screen reader as it takes the
// focus-in event; offscreen no screen reader listens, so Qt sends nothing to the update handler,
// and the event itself is recorded.
class FocusRecorder : public QObject
{
public:
    QList<QPointer<QObject>> items;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && qobject_cast<QQuickItem *>(watched))
            items << watched;
        return false;
    }
};

// Every node of the tree that says it is focused, by a walk from the window down; a reader hears
// each of them as focused.
void collectFocused(QAccessibleInterface *node, QStringList &focused, int depth = 0);

// What is wrong with what a reader hears as focused: anything but exactly one node, a named
// control.
QString focusFault(QQuickWindow *window);

// The nodes of the tree, panels, scroll views and lists, that say they are focused beside the
// item that has the focus. (A dialog around the focused control says so as well: a reader names
// the dialog it is in.)
QStringList focusedBeside(QQuickWindow *window, QQuickItem *focused);

// Whether item a is drawn above item b: where their lines of parents part, the item of higher
// z, or of equal z the later child; an item lies above the item it is in.
bool drawnAbove(QQuickItem *a, QQuickItem *b);

// The stops of the keyboard focus while it records: each item the window gave the keyboard to,
// each item that told a screen reader it took the focus (a QAccessible focus event), and at each
// stop the nodes of the accessibility tree that say they are focused beside the focused item.
class FocusPath : public QObject
{
public:
    // nothingAllowed: the keyboard may rest where a reader hears nothing focused (the window
    // before its first control shows): on an item out of the tree (the start-up overlay's layer),
    // never on the window's unnamed root.
    explicit FocusPath(QQuickWindow *window, bool nothingAllowed = false)
        : m_window(window), m_nothingAllowed(nothingAllowed)
    {
        s_path = this;
        m_previousHandler = QAccessible::installUpdateHandler(&FocusPath::update);
        connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusPath::stop);
    }

    ~FocusPath() override
    {
        QAccessible::installUpdateHandler(m_previousHandler);
        s_path = nullptr;
    }

    // What went wrong on the way: a stop on the window's root, on a panel or on nothing a
    // reader can name, and a node other than the focused one that says it is focused.
    QStringList faults() const { return m_faults; }
    QStringList stops() const { return m_stops; }

private:
    static void update(QAccessibleEvent *event)
    {
        if (s_path && event->type() == QAccessible::Focus)
            s_path->told(event->object());
    }

    // A stop is a named control, and nothing else in the tree says it is focused.
    void stop();

    void told(QObject *object);

    static inline FocusPath *s_path = nullptr;
    QQuickWindow *m_window;
    bool m_nothingAllowed = false;
    QAccessible::UpdateHandler m_previousHandler = nullptr;
    QStringList m_faults;
    QStringList m_stops;
};

// Incubates what the engine makes asynchronously (the page host) only once released: a start as
// slow as a busy machine's, on purpose.
class HeldIncubation : public QObject, public QQmlIncubationController
{
public:
    HeldIncubation();
    void release();

protected:
    void incubatingObjectCountChanged(int count) override;

private:
    bool m_held = true;
    QTimer m_turns;
};

// The window made once for a test program, with the checks its test functions share.
class AccessibilityWalk : public QObject
{
protected:
    // Loads the window signed out, as a reader meets it first. slowStart: the page host is made
    // only once the start-up overlay's own waits are over.
    void startWindow(bool slowStart = false);
    void endWindow();

    QQuickItem *openLayer() const;
    void checkBehindLayer(const QString &where, QQuickItem *covered = nullptr);
    QQuickItem *topLayer(QQuickItem **covered) const;
    void checkNothingUnderTheTop(const QString &where);
    void checkFocusedAlone(const QString &where);
    void checkDialog(const QString &where, const QString &name, const QString &title);
    void checkFocusOnControl(const QString &where);
    QQuickItem *find(const QString &name) const;
    QQuickItem *findShown(const QString &name) const;
    QObject *popupOf(QQuickItem *host, const char *typeName) const;
    void closePopups();
    void settle();
    bool showSignedIn(int section);
    void setLanguage(const QString &code);
    // Shows page (a section, an account page, a layer) in language, signed in or out; leavePage
    // closes what showPage opened that closing the popups leaves.
    void showPage(const QString &language, bool signedIn, const QString &page);
    void leavePage(const QString &page);
    void checkTree(const QString &where);
    void checkTexts(const QString &where, const QStringList &names);
    void checkScrollBars(const QString &where);

    std::unique_ptr<HeldIncubation> m_incubation;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QmlTestBackend *m_backend = nullptr;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_view = nullptr;
    FocusRecorder m_focusIns;
    // The keyboard's stops from the window's making until the walk begins.
    std::unique_ptr<FocusPath> m_startPath;
};
