#include "storedSettings.h"

#include <QMetaProperty>

StoredSettings::StoredSettings(QObject *parent) : QObject(parent) { }

void StoredSettings::setStore(Store store)
{
    if (store == m_store)
        return;
    m_store = store;
    emit storeChanged();
}

void StoredSettings::setCategory(const QString &category)
{
    if (category == m_category)
        return;
    m_category = category;
    emit categoryChanged();
}

std::unique_ptr<AppSettings> StoredSettings::open() const
{
    auto settings = std::make_unique<AppSettings>(m_store == Theme ? SettingsFile::Theme
                                                                   : SettingsFile::Settings);
    if (!m_category.isEmpty())
        settings->beginGroup(m_category);
    return settings;
}

QVariant StoredSettings::value(const QString &key, const QVariant &fallback) const
{
    return open()->value(key, fallback);
}

void StoredSettings::setValue(const QString &key, const QVariant &value)
{
    auto settings = open();
    settings->setValue(key, value);
    saveAppSettings(*settings);
}

void StoredSettings::sync()
{
    auto settings = open();
    saveAppSettings(*settings);
}

// The properties declared in QML (past this type's own) take what the file holds, then each
// change of one is saved.
void StoredSettings::componentComplete()
{
    const QMetaObject *type = metaObject();
    const int saveSlot = staticMetaObject.indexOfSlot("storeProperties()");
    const auto settings = open();
    m_loading = true;
    for (int i = staticMetaObject.propertyCount(); i < type->propertyCount(); ++i) {
        const QMetaProperty property = type->property(i);
        QVariant stored = settings->value(QString::fromLatin1(property.name()));
        if (stored.isValid() && stored.convert(property.metaType()))
            property.write(this, stored);
        if (property.hasNotifySignal())
            QMetaObject::connect(this, property.notifySignalIndex(), this, saveSlot);
    }
    m_loading = false;
}

void StoredSettings::storeProperties()
{
    if (m_loading)
        return;
    const QMetaObject *type = metaObject();
    auto settings = open();
    for (int i = staticMetaObject.propertyCount(); i < type->propertyCount(); ++i) {
        const QMetaProperty property = type->property(i);
        settings->setValue(QString::fromLatin1(property.name()), property.read(this));
    }
    saveAppSettings(*settings);
}
