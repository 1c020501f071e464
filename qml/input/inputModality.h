#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether the person last used the keyboard (a key press) or a pointer (a mouse button, a touch,
// a pen): the focus ring shows only for a focus that came by keyboard, never after a click.
class InputModality : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool keyboard READ keyboard NOTIFY keyboardChanged FINAL)

public:
    explicit InputModality(QObject *parent = nullptr);

    bool keyboard() const { return m_keyboard; }

signals:
    void keyboardChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setKeyboard(bool keyboard);

    bool m_keyboard = true;
};
