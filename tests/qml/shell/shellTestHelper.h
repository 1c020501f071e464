#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

// Helpers for the QML tests: the INI file, the URLs handed to the system, screenshots.
class ShellTestHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList openedUrls READ openedUrls NOTIFY openedUrlsChanged)

public:
    ShellTestHelper(const QString &iniPath, QObject *parent);

    QStringList openedUrls() const { return m_openedUrls; }

    Q_INVOKABLE void clearOpenedUrls();
    Q_INVOKABLE QVariant iniValue(const QString &key) const;
    Q_INVOKABLE void setIniValue(const QString &key, const QVariant &value);
    Q_INVOKABLE void clearIni();
    Q_INVOKABLE bool saveScreenshot(QObject *window, const QString &name) const;

public slots:
    void openUrl(const QUrl &url);

signals:
    void openedUrlsChanged();

private:
    QString m_iniPath;
    QStringList m_openedUrls;
};
