#include "appsettings.h"

#include "log.h"
#include "ownFiles.h"

#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QMutex>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

void restrictSettingsFile(const QString &fileName)
{
#ifndef Q_OS_WIN
    // A folder made here is owner-only; one that is there, or a link's, keeps its mode.
    if (!makeFolder(QFileInfo(fileName).absolutePath()))
        return;
    // A file of its own, created empty with the owner's rights (the settings writer keeps them on
    // every save), also where a link leads; a file that a link names, or one with another name,
    // keeps its mode.
    ensureOwnFile(fileName);
#else
    Q_UNUSED(fileName);
#endif
}

// What the run keeps of a file it may not save: one copy, shared by every object of the file.
struct KeptFile
{
    QString filePath; // the file on disk
    QMutex mutex;
    QMap<QString, QVariant> values; // by full key ("Group/key")
};

namespace {
QMutex keptMutex;
KeptFile *keptFiles[2] = {};

KeptFile *keptFile(SettingsFile file)
{
    const QMutexLocker lock(&keptMutex);
    return keptFiles[int(file)];
}

std::unique_ptr<QSettings> settingsOf(SettingsFile file)
{
    return std::make_unique<QSettings>(
            file == SettingsFile::Settings ? QSettings::IniFormat : QSettings::NativeFormat,
            QSettings::UserScope, QString::fromLatin1(AppInfo::OrganizationName),
            QString::fromLatin1(AppInfo::ApplicationName));
}

// A key as QSettings keeps it: "/" between parts, none at either end, no empty part.
QString normalized(QString key)
{
    key.replace(u'\\', u'/');
    return key.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

// The keys of values below prefix ("" for all), without the prefix.
QStringList keysBelow(const QMap<QString, QVariant> &values, const QString &prefix)
{
    QStringList keys;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (prefix.isEmpty())
            keys.append(it.key());
        else if (it.key().startsWith(prefix + u'/'))
            keys.append(it.key().mid(prefix.size() + 1));
    }
    return keys;
}
} // namespace

AppSettings::AppSettings(SettingsFile file)
    : m_kept(keptFile(file)), m_theme(file == SettingsFile::Theme)
{
    if (m_kept) {
        m_fileName = m_kept->filePath;
        return;
    }
    m_settings = settingsOf(file);
    m_fileName = m_settings->fileName();
    // The INI file holds the credentials: made owner-only before anything saves it.
    if (!m_theme)
        restrictSettingsFile(m_fileName);
}

AppSettings::AppSettings(const QString &path)
    : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat)), m_fileName(path)
{ }

AppSettings::~AppSettings()
{
    if (m_changed)
        sync();
}

QString AppSettings::fullKey(const QString &key) const
{
    return normalized(m_groups.join(u'/') + u'/' + key);
}

QVariant AppSettings::value(const QString &key, const QVariant &fallback) const
{
    if (!m_kept)
        return m_settings->value(key, fallback);
    const QMutexLocker lock(&m_kept->mutex);
    return m_kept->values.value(fullKey(key), fallback);
}

void AppSettings::setValue(const QString &key, const QVariant &value)
{
    m_changed = true;
    if (!m_kept) {
        m_settings->setValue(key, value);
        return;
    }
    const QMutexLocker lock(&m_kept->mutex);
    m_kept->values.insert(fullKey(key), value);
}

void AppSettings::remove(const QString &key)
{
    m_changed = true;
    if (!m_kept) {
        m_settings->remove(key);
        return;
    }
    const QString full = fullKey(key);
    const QMutexLocker lock(&m_kept->mutex);
    for (auto it = m_kept->values.begin(); it != m_kept->values.end();) {
        if (full.isEmpty() || it.key() == full || it.key().startsWith(full + u'/'))
            it = m_kept->values.erase(it);
        else
            ++it;
    }
}

bool AppSettings::contains(const QString &key) const
{
    if (!m_kept)
        return m_settings->contains(key);
    const QMutexLocker lock(&m_kept->mutex);
    return m_kept->values.contains(fullKey(key));
}

QStringList AppSettings::allKeys() const
{
    if (!m_kept)
        return m_settings->allKeys();
    const QMutexLocker lock(&m_kept->mutex);
    return keysBelow(m_kept->values, fullKey(QString()));
}

QStringList AppSettings::childKeys() const
{
    if (!m_kept)
        return m_settings->childKeys();
    QStringList keys;
    for (const QString &key : allKeys()) {
        if (!key.contains(u'/'))
            keys.append(key);
    }
    return keys;
}

QStringList AppSettings::childGroups() const
{
    if (!m_kept)
        return m_settings->childGroups();
    QStringList groups;
    for (const QString &key : allKeys()) {
        if (const qsizetype slash = key.indexOf(u'/');
            slash > 0 && !groups.contains(key.left(slash)))
            groups.append(key.left(slash));
    }
    return groups;
}

void AppSettings::beginGroup(const QString &prefix)
{
    m_groups.append(prefix);
    if (!m_kept)
        m_settings->beginGroup(prefix);
}

void AppSettings::endGroup()
{
    if (!m_groups.isEmpty())
        m_groups.removeLast();
    if (!m_kept)
        m_settings->endGroup();
}

void AppSettings::clear()
{
    m_changed = true;
    if (!m_kept) {
        m_settings->clear();
        return;
    }
    const QMutexLocker lock(&m_kept->mutex);
    m_kept->values.clear();
}

void AppSettings::sync()
{
    if (m_kept)
        return;
    // Qt's settings writer keeps the mode of a file that is there: the theme's file, which only a
    // change makes, is made owner-only first, as every file the client makes; one that is there
    // keeps the mode it has.
    if (m_theme && m_changed && !QFileInfo::exists(m_fileName))
        restrictSettingsFile(m_fileName);
    m_changed = false;
    m_settings->sync();
}

QSettings::Status AppSettings::status() const
{
    return m_kept ? QSettings::NoError : m_settings->status();
}

QString AppSettings::fileName() const
{
    return m_fileName;
}

bool saveAppSettings(AppSettings &settings)
{
    if (settings.isKept())
        return false;
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    const QString reason = settings.status() == QSettings::FormatError
            ? u"format error"_s
            : saveRefusalText(settings.fileName());
    Logger() << "the settings file " << settings.fileName().toStdString() << " could not be saved ("
             << (reason.isEmpty() ? "no reason given by the system" : reason.toStdString()) << ")";
    return false;
}

void keepSettingsForThisRun(SettingsFile file, const QString &filePath, KeptSettings from)
{
    if (keptFile(file))
        return;
    // Kept to the program's end: every settings object of the file shares it.
    auto *kept = new KeptFile;
    kept->filePath = filePath;
    if (from == KeptSettings::WhatCanBeRead && isReadableFile(filePath)) {
        const QSettings stored(filePath,
                               file == SettingsFile::Settings ? QSettings::IniFormat
                                                              : QSettings::NativeFormat);
        for (const QString &key : stored.allKeys())
            kept->values.insert(key, stored.value(key));
    }
    const QMutexLocker lock(&keptMutex);
    keptFiles[int(file)] = kept;
}

bool keptForThisRun(SettingsFile file)
{
    return keptFile(file) != nullptr;
}

void stopKeepingSettings()
{
    const QMutexLocker lock(&keptMutex);
    for (KeptFile *&kept : keptFiles) {
        delete kept;
        kept = nullptr;
    }
}

QString appSettingsFilePath()
{
    return openAppSettings()->fileName();
}

bool withStaleLock(const QString &lockPath, const std::function<void()> &whileHeld)
{
    QLockFile lock(lockPath);
    if (!lock.tryLock(0))
        return false;
    whileHeld();
    lock.unlock();
    return true;
}
