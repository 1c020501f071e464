#pragma once

#include "appsettings.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

// The window's settings (the language, the theme, the window's size), read and saved through the
// application's own settings object, so that a run that keeps a file in memory shows what it held
// and this run's changes. The properties declared on it in QML are read from its category at
// creation and saved there whenever one changes, as Qt's Settings type does; value() and
// setValue() reach any key of the category.
class StoredSettings : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(Store store READ store WRITE setStore NOTIFY storeChanged FINAL)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY categoryChanged FINAL)

public:
    // The INI file, or the theme's file (Qt's native format).
    enum Store { Settings, Theme };
    Q_ENUM(Store)

    explicit StoredSettings(QObject *parent = nullptr);

    Store store() const { return m_store; }
    void setStore(Store store);
    QString category() const { return m_category; }
    void setCategory(const QString &category);

    // The value of key in the category, fallback where there is none.
    Q_INVOKABLE QVariant value(const QString &key, const QVariant &fallback = {}) const;
    // Sets key in the category and saves the file.
    Q_INVOKABLE void setValue(const QString &key, const QVariant &value);
    // Saves what changed (each change is saved already) and reads what the file holds now.
    Q_INVOKABLE void sync();

    void classBegin() override { }
    void componentComplete() override;

signals:
    void storeChanged();
    void categoryChanged();

private slots:
    void storeProperties();

private:
    std::unique_ptr<AppSettings> open() const;

    Store m_store = Settings;
    QString m_category;
    bool m_loading = false;
};
