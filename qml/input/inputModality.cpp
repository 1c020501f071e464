/*
 * Filters the application's events and turns presses into one flag, signalled only when it flips.
 */
#include "inputModality.h"

#include <QCoreApplication>
#include <QEvent>

InputModality::InputModality(QObject *parent) : QObject(parent)
{
    // On the application object the filter sees events for every object in its thread, whichever
    // window they go to.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool InputModality::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        setKeyboard(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setKeyboard(false);
        break;
    default:
        break;
    }
    // Nothing is consumed: the base returns false.
    return QObject::eventFilter(watched, event);
}

void InputModality::setKeyboard(bool keyboard)
{
    if (m_keyboard == keyboard)
        return;
    m_keyboard = keyboard;
    emit keyboardChanged();
}
