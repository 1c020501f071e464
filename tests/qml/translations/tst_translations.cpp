/*
 * Runs the Qt Quick tests of the translations directory through QmlTest. Before the QML runs,
 * Setup names the application, then gives each engine the list of translation keys found in the
 * module's sources, starts Translations on the settings file and turns on failure for engine
 * warnings.
 */
#include "appsettings.h"
#include "qmlTestSupport.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(appclientPlugin)

namespace {
// The literal keys of every t("…") call in the QML module's sources, by file name.
QVariantMap catalogueKeysInUse()
{
    // Group 1 is the quote, repeated at the end by \1; group 2 is the key. t("a_b") yields a_b,
    // while a computed key, or one with a quote or backslash inside, is not matched.
    static const QRegularExpression call(u"\\bt\\(\\s*([\"'])([^\"'\\\\]*)\\1\\s*\\)"_s);
    const QString root = QStringLiteral(APPCLIENT_QML_SOURCE_DIR);
    QVariantMap keysByFile;
    QDirIterator it(root, { u"*.qml"_s, u"*.js"_s }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        QStringList keys;
        for (const QRegularExpressionMatch &match : call.globalMatch(text))
            keys.append(match.captured(2));
        // The entry's name is the path below the source root; the extra 1 skips the slash.
        keysByFile.insert(file.fileName().mid(root.size() + 1), keys);
    }
    return keysByFile;
}
} // namespace

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        // The names come before openAppSettings() is called in qmlEngineAvailable().
        QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        const QString settingsFile = openAppSettings()->fileName();
        engine->rootContext()->setContextProperty(u"catalogueKeysInUse"_s, catalogueKeysInUse());
        QmlTest::startTranslations(engine, QUrl::fromLocalFile(settingsFile));
        QmlTest::failOnEngineWarnings(engine);
    }
};

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return QmlTest::runQuickTest(argc, argv, "translations", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_translations.moc"
