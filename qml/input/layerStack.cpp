#include "layerStack.h"

#include "pressGuard.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

namespace {

// The item's line of parents, from the window's root down to the item.
QList<const QQuickItem *> lineOf(const QQuickItem *item)
{
    QList<const QQuickItem *> line;
    for (const QQuickItem *at = item; at; at = at->parentItem())
        line.prepend(at);
    return line;
}

bool within(const QQuickItem *item, const QQuickItem *scope)
{
    return item && scope && (item == scope || scope->isAncestorOf(item));
}

// The window's root or the popups' overlay: the keyboard is on no control.
bool isNowhere(const QQuickItem *item)
{
    return !item || !item->window() || item == item->window()->contentItem()
            || item->inherits("QQuickOverlay");
}

} // namespace

LayerStack::LayerStack(QQmlEngine *engine, QObject *parent) : QObject(parent), m_engine(engine)
{
    m_giveUp.setSingleShot(true);
    m_giveUp.setInterval(1000);
    connect(&m_giveUp, &QTimer::timeout, this, [this] { setLater(nullptr, {}); });
}

LayerStack *LayerStack::create(QQmlEngine *engine, QJSEngine *)
{
    return new LayerStack(engine);
}

PressGuard *LayerStack::pressGuard() const
{
    QQmlEngine *engine = m_engine ? m_engine.data() : qmlEngine(this);
    return engine ? engine->singletonInstance<PressGuard *>("appclient", "PressGuard") : nullptr;
}

void LayerStack::place(QQuickItem *layer, bool shows, bool waits, bool modal, QQuickItem *opener)
{
    Layer entry{ layer, waits, modal, {}, layer ? layer->window() : nullptr, {}, opener };
    bool wasShown = false;
    for (const Layer &shown : std::as_const(m_shown)) {
        if (shown.item && shown.item == layer) {
            wasShown = true;
            entry.returnTo = shown.returnTo;
            entry.window = shown.window;
            entry.focusIn = shown.focusIn;
            entry.opener = shown.opener;
        }
    }
    // A layer opens or closes: a place given up before waits no longer.
    setLater(nullptr, {});
    m_shown.removeIf([layer](const Layer &shown) { return !shown.item || shown.item == layer; });
    m_closing.removeIf([layer, shows](const QPointer<QQuickItem> &closing) {
        return !closing || !closing->isVisible() || !closing->window()
                || (shows && closing == layer);
    });
    if (!shows && wasShown && layer && layer->isVisible() && layer->window())
        m_closing << layer;
    // A layer of items that has the keyboard and no place to give it back to (the start-up
    // overlay) has what shows now take it while the layer still shows, never its root.
    QPointer<QQuickWindow> handsOn;
    if (shows && layer) {
        if (!wasShown) {
            entry.returnTo = placesOf(layer);
            // A closing's place not given back yet is this layer's to give back.
            setReturn(nullptr, nullptr, {});
        }
        if (entry.window && within(entry.window->activeFocusItem(), layer))
            entry.focusIn = entry.window->activeFocusItem();
        m_shown.append(entry);
        // A layer that goes without saying so (destroyed) leaves the stack as well.
        connect(layer, &QObject::destroyed, this, &LayerStack::layerDestroyed,
                Qt::UniqueConnection);
        // A layer of items: its page shown or hidden. (A popup's item leaves the window as the
        // popup closes, before the popup says so: it stays on top until then.)
        if (!layer->inherits("QQuickPopupItem"))
            connect(layer, &QQuickItem::visibleChanged, this, &LayerStack::visibilityChanged,
                    Qt::UniqueConnection);
        if (entry.window)
            connect(entry.window, &QQuickWindow::activeFocusItemChanged, this,
                    &LayerStack::focusMoved, Qt::UniqueConnection);
    } else if (wasShown && layer) {
        // What lies in it went with it, however long it still slides away: the layers above give
        // the keyboard back elsewhere.
        for (Layer &shown : m_shown) {
            shown.returnTo.removeIf(
                    [layer](const QPointer<QQuickItem> &place) { return within(place, layer); });
        }
        QQuickWindow *window = entry.window ? entry.window.data() : layer->window();
        for (const QPointer<QQuickItem> &place : std::as_const(entry.returnTo)) {
            if (!window && place)
                window = place->window();
        }
        if (entry.returnTo.isEmpty() && window && !layer->inherits("QQuickPopupItem")
            && layer->isVisible() && within(window->activeFocusItem(), layer))
            handsOn = window;
        setReturn(handsOn ? nullptr : layer, handsOn ? nullptr : window, entry.returnTo,
                  entry.opener);
    }
    findTop(entry.window ? entry.window.data() : layer ? layer->window() : nullptr);
    if (handsOn) {
        emit keyboardWanted();
        // Nothing took it: once the layer hides, as after any closing.
        if (handsOn && within(handsOn->activeFocusItem(), layer))
            setReturn(layer, handsOn, {});
    }
    // A closed layer of items that holds the keyboard gives it up in this turn, before any key.
    if (m_returnWindow && m_closed && !m_closed->inherits("QQuickPopupItem")
        && within(m_returnWindow->activeFocusItem(), m_closed))
        settleNow();
    else if (m_returnWindow)
        settle();
}

void LayerStack::setReturn(QQuickItem *closed, QQuickWindow *window,
                           const QList<QPointer<QQuickItem>> &places, QQuickItem *opener)
{
    const bool wasReturning = returning();
    watchReturn(false);
    m_closed = closed;
    m_returnWindow = window;
    m_returnTo = window ? places : QList<QPointer<QQuickItem>>();
    m_opener = window ? opener : nullptr;
    watchReturn(true);
    if (wasReturning != returning())
        emit returningChanged();
}

void LayerStack::dropPlaces(QQuickItem *layer)
{
    QList<QPointer<QQuickItem>> dropped;
    for (Layer &shown : m_shown) {
        if (shown.item && shown.item == layer) {
            dropped = std::exchange(shown.returnTo, {});
            shown.opener = nullptr;
        }
    }
    // The layers opened over it go back to none of them either.
    for (Layer &shown : m_shown)
        shown.returnTo.removeIf(
                [&](const QPointer<QQuickItem> &place) { return dropped.contains(place); });
}

void LayerStack::changedInPlace(QQuickItem *item)
{
    // Beneath a layer of its window the keys act in that layer, which keeps its own hold.
    for (const Layer &shown : std::as_const(m_shown)) {
        if (item && shown.item && shown.item->window() == item->window()
            && !within(item, shown.item) && drawnAbove(shown.item, item))
            return;
    }
    if (PressGuard *guard = pressGuard(); guard && item)
        guard->changed(item->window(), item);
}

void LayerStack::layerDestroyed()
{
    // Its window or page goes with it: no press of a person's closed it.
    findTop(nullptr);
}

QList<QPointer<QQuickItem>> LayerStack::placesOf(QQuickItem *layer) const
{
    QList<QPointer<QQuickItem>> places;
    QQuickWindow *window = layer->window();
    QQuickItem *focus = window ? window->activeFocusItem() : nullptr;
    if (focus && !isNowhere(focus) && !within(focus, layer)) {
        places << focus;
        // In another layer: where that one goes back to comes next.
        for (const Layer &shown : m_shown) {
            if (within(focus, shown.item)) {
                places += shown.returnTo;
                break;
            }
        }
    } else if (window && m_returnWindow == window) {
        places = m_returnTo;
    }
    return places;
}

bool LayerStack::inShownLayer(const QQuickItem *item) const
{
    for (const Layer &shown : m_shown) {
        if (within(item, shown.item))
            return true;
    }
    return false;
}

bool LayerStack::shows(const QQuickItem *item) const
{
    return item && item->isVisible() && item->isEnabled() && item->window();
}

bool LayerStack::counts(const Layer &layer)
{
    return layer.item && (!layer.item->parentItem() || layer.item->parentItem()->isVisible());
}

const LayerStack::Layer *LayerStack::topModalIn(const QQuickWindow *window) const
{
    const Layer *top = nullptr;
    for (const Layer &shown : m_shown) {
        if (shown.modal && counts(shown) && shown.item->window() == window
            && (!top || drawnAbove(shown.item, top->item)))
            top = &shown;
    }
    return top;
}

bool LayerStack::coveredByModal(const QQuickWindow *window, const QQuickItem *item) const
{
    const Layer *top = topModalIn(window);
    if (!top)
        return false;
    for (const Layer &shown : m_shown) {
        if (counts(shown) && shown.item->window() == window && within(item, shown.item)
            && (&shown == top || drawnAbove(shown.item, top->item)))
            return false;
    }
    return true;
}

bool LayerStack::beneathModal(const QQuickWindow *window, const QQuickItem *item) const
{
    if (!coveredByModal(window, item))
        return false;
    // A modal layer gives the keyboard to another its own way (one that waits, the payment
    // overlay a sheet opens).
    for (const Layer &shown : m_shown) {
        if (shown.modal && counts(shown) && shown.item->window() == window
            && within(item, shown.item))
            return false;
    }
    return true;
}

bool LayerStack::mayAct(QQuickItem *control) const
{
    const QQuickWindow *window = control ? control->window() : nullptr;
    if (!window || !window->isVisible() || !control->isVisible() || !control->isEnabled())
        return false;
    if (coveredByModal(window, control))
        return false;
    return std::none_of(m_closing.cbegin(), m_closing.cend(),
                        [control](const QPointer<QQuickItem> &closing) {
                            return closing && closing->isVisible() && within(control, closing);
                        });
}

bool LayerStack::press(QQuickItem *control)
{
    return mayAct(control) && QMetaObject::invokeMethod(control, "click");
}

void LayerStack::focusMoved()
{
    auto *window = qobject_cast<QQuickWindow *>(sender());
    if (!window)
        return;
    QQuickItem *focus = window->activeFocusItem();
    for (Layer &shown : m_shown) {
        if (shown.item && within(focus, shown.item))
            shown.focusIn = focus;
    }
    // The window itself lost the keyboard: nothing took it.
    if (!focus || !window->contentItem()->hasFocus())
        return;
    if (!beneathModal(window, focus) || m_keepQueued.contains(window))
        return;
    // After what moves it in the same turn: a closing's own hand-back leaves no layer to keep it.
    m_keepQueued << window;
    QMetaObject::invokeMethod(
            this, [this, window = QPointer<QQuickWindow>(window)] { keepInLayer(window); },
            Qt::QueuedConnection);
}

void LayerStack::keepInLayer(QQuickWindow *window)
{
    m_keepQueued.removeIf(
            [window](const QPointer<QQuickWindow> &queued) { return !queued || queued == window; });
    if (!window || !window->contentItem()->hasFocus())
        return;
    QQuickItem *focus = window->activeFocusItem();
    const Layer *top = topModalIn(window);
    // A layer that has not had the keyboard yet takes it its own way.
    if (!focus || !top || !top->focusIn || !beneathModal(window, focus))
        return;
    QQuickItem *place = top->focusIn;
    if (!within(place, top->item) || !shows(place)) {
        place = top->item->nextItemInFocusChain(true);
        if (!within(place, top->item) || !shows(place))
            place = top->item;
    }
    place->forceActiveFocus(Qt::OtherFocusReason);
}

void LayerStack::settle()
{
    if (m_settleQueued || !m_returnWindow)
        return;
    m_settleQueued = true;
    QMetaObject::invokeMethod(this, &LayerStack::settleNow, Qt::QueuedConnection);
}

void LayerStack::settleNow()
{
    m_settleQueued = false;
    if (!m_returnWindow)
        return;
    QQuickWindow *window = m_returnWindow;
    QQuickItem *focus = window->activeFocusItem();
    // A popup gives up the keyboard once its item hides.
    if (m_closed && m_closed->isVisible() && m_closed->window()
        && m_closed->inherits("QQuickPopupItem"))
        return;
    QQuickItem *place = nullptr;
    bool placeAhead = false;
    for (const QPointer<QQuickItem> &candidate : std::as_const(m_returnTo)) {
        // A place that went (hidden with its page or state, or no longer there) is passed over.
        if (!candidate || candidate->window() != window || !candidate->isVisible())
            continue;
        const bool reachable = m_top ? within(candidate, m_top) : !inShownLayer(candidate);
        if (!reachable)
            continue;
        placeAhead = true;
        if (shows(candidate)) {
            place = candidate;
            break;
        }
    }
    // Where the keyboard falls from a control that cannot take it: what holds that control.
    const auto fellTo = [focus](const QPointer<QQuickItem> &item) {
        return item && item != focus && within(item, focus);
    };
    const bool nowhere = isNowhere(focus) || !shows(focus) || within(focus, m_closed)
            || (m_top ? !within(focus, m_top) : inShownLayer(focus)) || fellTo(m_closed)
            || std::any_of(m_returnTo.cbegin(), m_returnTo.cend(), fellTo);
    const QPointer<QQuickItem> opener = m_opener;
    const QList<QPointer<QQuickItem>> later = place ? QList<QPointer<QQuickItem>>() : m_returnTo;
    // Something else took the keyboard on purpose, or its place takes it back.
    if (!nowhere || place) {
        if (nowhere)
            place->forceActiveFocus(Qt::OtherFocusReason);
        setReturn(nullptr, nullptr, {});
        return;
    }
    // The closed layer holds nothing: at once to its opener, else to the layer now on top, or
    // the page, each its own way.
    if (opener && canTake(opener)) {
        opener->forceActiveFocus(Qt::OtherFocusReason);
        setReturn(nullptr, nullptr, {});
    } else {
        setReturn(nullptr, nullptr, {});
        emit keyboardWanted();
    }
    if (placeAhead)
        setLater(window, later);
}

bool LayerStack::canTake(const QQuickItem *item) const
{
    return shows(item) && (m_top ? within(item, m_top) : !inShownLayer(item));
}

void LayerStack::setLater(QQuickWindow *window, const QList<QPointer<QQuickItem>> &places)
{
    m_giveUp.stop();
    for (const QMetaObject::Connection &connection : std::as_const(m_laterWatch))
        disconnect(connection);
    m_laterWatch.clear();
    m_laterWindow = window;
    m_laterTo = window ? places : QList<QPointer<QQuickItem>>();
    m_laterRest = window ? window->activeFocusItem() : nullptr;
    if (!window)
        return;
    m_laterWatch << connect(window, &QQuickWindow::activeFocusItemChanged, this,
                            &LayerStack::laterMoved);
    for (const QPointer<QQuickItem> &candidate : std::as_const(m_laterTo)) {
        if (!candidate)
            continue;
        m_laterWatch << connect(candidate, &QQuickItem::visibleChanged, this,
                                &LayerStack::laterShows);
        m_laterWatch << connect(candidate, &QQuickItem::enabledChanged, this,
                                &LayerStack::laterShows);
    }
    m_giveUp.start();
}

void LayerStack::laterMoved()
{
    QQuickItem *focus = m_laterWindow ? m_laterWindow->activeFocusItem() : nullptr;
    if (focus == m_laterRest)
        return;
    // Left nowhere, the layer on top or the page took it: it rests there.
    if (isNowhere(m_laterRest) && !isNowhere(focus))
        m_laterRest = focus;
    else
        setLater(nullptr, {});
}

void LayerStack::laterShows()
{
    if (!m_laterWindow || m_laterWindow->activeFocusItem() != m_laterRest)
        return;
    for (const QPointer<QQuickItem> &candidate : std::as_const(m_laterTo)) {
        if (candidate && candidate->window() == m_laterWindow && canTake(candidate)) {
            QQuickItem *place = candidate;
            setLater(nullptr, {});
            place->forceActiveFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void LayerStack::watchReturn(bool watching)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_returnWatch))
        disconnect(connection);
    m_returnWatch.clear();
    if (!watching || !m_returnWindow)
        return;
    m_returnWatch << connect(m_returnWindow, &QQuickWindow::activeFocusItemChanged, this,
                             &LayerStack::settle);
    if (m_closed)
        m_returnWatch << connect(m_closed, &QQuickItem::visibleChanged, this, &LayerStack::settle);
    for (const QPointer<QQuickItem> &candidate : std::as_const(m_returnTo)) {
        if (!candidate)
            continue;
        m_returnWatch << connect(candidate, &QQuickItem::visibleChanged, this, &LayerStack::settle);
        m_returnWatch << connect(candidate, &QQuickItem::enabledChanged, this, &LayerStack::settle);
    }
}

void LayerStack::visibilityChanged()
{
    auto *layer = qobject_cast<QQuickItem *>(sender());
    findTop(layer ? layer->window() : nullptr);
}

void LayerStack::findTop(QWindow *window)
{
    QQuickItem *top = nullptr;
    QQuickItem *keyTop = nullptr;
    bool modalOpen = false;
    for (const Layer &shown : std::as_const(m_shown)) {
        if (!counts(shown))
            continue;
        modalOpen = modalOpen || shown.modal;
        if (!top || drawnAbove(shown.item, top))
            top = shown.item;
        if (shown.waits && (!keyTop || drawnAbove(shown.item, keyTop)))
            keyTop = shown.item;
    }
    const bool topMoved = m_top != top;
    const bool keyTopMoved = m_keyTop != keyTop;
    const bool modalMoved = m_modalOpen != modalOpen;
    m_top = top;
    m_keyTop = keyTop;
    m_modalOpen = modalOpen;
    if (topMoved)
        emit topChanged();
    // The press guard hears of the layer on top only: one that opens or closes beneath it
    // changes nothing where the keys and clicks act.
    if (PressGuard *guard = pressGuard(); guard && topMoved)
        guard->changed(window, m_top);
    if (keyTopMoved)
        emit keyTopChanged();
    if (modalMoved)
        emit modalOpenChanged();
}

bool LayerStack::drawnAbove(const QQuickItem *a, const QQuickItem *b)
{
    const QList<const QQuickItem *> lineA = lineOf(a);
    const QList<const QQuickItem *> lineB = lineOf(b);
    qsizetype i = 0;
    while (i < lineA.size() && i < lineB.size() && lineA.at(i) == lineB.at(i))
        ++i;
    if (i == 0)
        return false;
    if (i == lineA.size() || i == lineB.size())
        return i == lineB.size() && i < lineA.size();
    const QQuickItem *fromA = lineA.at(i);
    const QQuickItem *fromB = lineB.at(i);
    if (fromA->z() != fromB->z())
        return fromA->z() > fromB->z();
    const QList<QQuickItem *> siblings = lineA.at(i - 1)->childItems();
    return siblings.indexOf(const_cast<QQuickItem *>(fromA))
            > siblings.indexOf(const_cast<QQuickItem *>(fromB));
}
