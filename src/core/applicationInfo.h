#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The application's facts as QML reads them (AppInfo.name …): the constants that name it, the
// version manifest, the settings file, and what start-up found wrong with the data files.
class ApplicationInfo : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AppInfo)
    QML_SINGLETON
    Q_PROPERTY(QString name READ name CONSTANT FINAL)
    Q_PROPERTY(QString version READ version CONSTANT FINAL)
    Q_PROPERTY(int versionCode READ versionCode CONSTANT FINAL)
    Q_PROPERTY(QString organization READ organization CONSTANT FINAL)
    Q_PROPERTY(QString package READ package CONSTANT FINAL)
    Q_PROPERTY(QString versionFileUrl READ versionFileUrl CONSTANT FINAL)
    Q_PROPERTY(QString settingsFilePath READ settingsFilePath CONSTANT FINAL)
    Q_PROPERTY(QUrl settingsFileUrl READ settingsFileUrl CONSTANT FINAL)
    // The data files start-up cannot use (FileAccess::check, FileAccess::forWindow), shown once by
    // the window.
    Q_PROPERTY(QVariantList fileProblems READ fileProblems NOTIFY fileProblemsChanged FINAL)

public:
    // Made on first use, once the application's names are set; the same object for every engine.
    static ApplicationInfo *instance();
    static ApplicationInfo *create(QQmlEngine *, QJSEngine *);

    QString name() const;
    QString version() const;
    int versionCode() const;
    QString organization() const;
    QString package() const;
    QString versionFileUrl() const;
    QString settingsFilePath() const { return m_settingsFilePath; }
    QUrl settingsFileUrl() const { return QUrl::fromLocalFile(m_settingsFilePath); }
    QVariantList fileProblems() const { return m_fileProblems; }
    void setFileProblems(const QVariantList &problems);

signals:
    void fileProblemsChanged();

private:
    explicit ApplicationInfo(const QString &settingsFilePath);

    const QString m_settingsFilePath;
    QVariantList m_fileProblems;
};
