/*
 * Checks how the QML Translations object picks its language at start, and how an explicit choice
 * is stored and read back. A case fills the two settings stores, the application's INI file and
 * the native QSettings store, sets the default QLocale, and then builds a Session, which loads
 * Translations in an engine of its own and calls start(). Results are read from the object's
 * properties and from the stores. Stores and default locale are shared by the whole process, so
 * init() resets them before each test function and data row.
 */
#include "appsettings.h"

#include <QFile>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>

#include <memory>

// Refers to the statically linked QML plugin so that the linker keeps it; "import appclient" in
// Session depends on it.
Q_IMPORT_QML_PLUGIN(appclientPlugin)

using namespace Qt::StringLiterals;

namespace {
// The Translations singleton of a fresh engine, created the way the first component meets it.
class Session
{
public:
    // Starts Translations the way Main does, with the settings file (or none: the native store).
    explicit Session(bool withSettingsFile = true)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport appclient\n"
                          "QtObject { readonly property QtObject translations: Translations }",
                          QUrl());
        // create() returns null when the import or the binding cannot be compiled. The error text
        // is kept, and translations stays null for the tests to notice.
        root.reset(component.create());
        if (!root) {
            error = component.errorString();
            return;
        }
        translations = root->property("translations").value<QObject *>();
        const QUrl settingsFile
                = withSettingsFile ? QUrl::fromLocalFile(openAppSettings()->fileName()) : QUrl();
        // invokeMethod() returns false when no start() accepting a QUrl exists. Clearing the
        // pointer then makes that look like a failed load, so one null check covers both.
        if (!QMetaObject::invokeMethod(translations, "start", Q_ARG(QUrl, settingsFile))) {
            error = u"Translations.start() could not be called"_s;
            translations = nullptr;
        }
    }

    QString language() const { return translations->property("currentLanguage").toString(); }
    bool preference() const { return translations->property("hasLanguagePreference").toBool(); }

    // QVERIFY here leaves only this helper when it fails; the calling test runs on with the
    // failure already recorded.
    void choose(const QVariant &code)
    {
        // The argument goes over as a QVariant, the type an untyped QML function parameter has, so
        // an invalid variant can stand for a missing code.
        QVERIFY(QMetaObject::invokeMethod(translations, "setLanguagePreference",
                                          Q_ARG(QVariant, code)));
    }

    // Declared before root so that it is destroyed after it: the QML objects must go before their
    // engine does.
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    // Null when loading or start() failed. language() and preference() dereference it unchecked,
    // so tests verify it first.
    QObject *translations = nullptr;
    QString error;
};

std::unique_ptr<QSettings> legacyStore()
{
    // A default-constructed QSettings takes its place from the application and organization names,
    // so initTestCase() must have set them before this is called.
    return std::make_unique<QSettings>();
}

// Replaces the "Language" group of a store (the application's settings or Qt's own) with the
// given values.
template<typename Store>
void writeLanguageGroup(Store &store, const QVariantMap &values)
{
    // Drops the whole group first, so keys of an earlier row cannot survive. With an empty map the
    // group is simply gone.
    store.remove(u"Language"_s);
    store.beginGroup(u"Language"_s);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        store.setValue(it.key(), it.value());
    store.endGroup();
    // Writes the values out now, because Session and the checks open the same store through other
    // objects.
    store.sync();
}

template<typename Store>
QVariantMap languageGroup(Store &store)
{
    // Fetches what another settings object has written since, before the keys are read.
    store.sync();
    QVariantMap values;
    store.beginGroup(u"Language"_s);
    // Values are compared as text: the boolean true and the string "true" both become "true",
    // whichever form a store hands back.
    for (const QString &key : store.childKeys())
        values.insert(key, store.value(key).toString());
    store.endGroup();
    return values;
}

// The group as it must look after a saved choice: the code together with the marker "true".
QVariantMap stored(const QString &language)
{
    return { { u"language"_s, language }, { u"languagePreferenceSaved"_s, u"true"_s } };
}

// The INI file as it is on disk.
QString iniFileText()
{
    QFile file(openAppSettings()->fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

class TestLanguageChoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Both names come first, since the settings locations are derived from them.
        QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
        // With one file behind both stores, the INI and legacy columns would overwrite each other
        // and the precedence rows would prove nothing.
        QVERIFY(openAppSettings()->fileName() != legacyStore()->fileName());
    }

    void init()
    {
        writeLanguageGroup(*openAppSettings(), {});
        writeLanguageGroup(*legacyStore(), {});
        // A known starting locale, so a test that sets none does not depend on the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void choiceAtStart_data()
    {
        // The first three columns are the input, the last two the expected outcome. preference
        // tells whether a stored choice was found; when false, language must come from the locale.
        QTest::addColumn<QVariantMap>("ini");
        QTest::addColumn<QVariantMap>("legacy");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("preference");

        const QVariantMap none;
        const auto lang
                = [](const QString &code) { return QVariantMap{ { u"language"_s, code } }; };
        const auto marked = [](const QString &code, const QVariant &marker) {
            return QVariantMap{ { u"language"_s, code }, { u"languagePreferenceSaved"_s, marker } };
        };

        // With empty stores the locale decides: zh_TW, zh_HK and zh_MO give "zh-Hant", the other
        // Chinese ones "zh", and the rest "en".
        QTest::addRow("system zh_CN") << none << none << u"zh_CN"_s << u"zh"_s << false;
        QTest::addRow("system zh_SG") << none << none << u"zh_SG"_s << u"zh"_s << false;
        QTest::addRow("system zh") << none << none << u"zh"_s << u"zh"_s << false;
        QTest::addRow("system zh_TW") << none << none << u"zh_TW"_s << u"zh-Hant"_s << false;
        QTest::addRow("system zh_HK") << none << none << u"zh_HK"_s << u"zh-Hant"_s << false;
        QTest::addRow("system zh_MO") << none << none << u"zh_MO"_s << u"zh-Hant"_s << false;
        QTest::addRow("system en_US") << none << none << u"en_US"_s << u"en"_s << false;
        QTest::addRow("system ja_JP") << none << none << u"ja_JP"_s << u"en"_s << false;
        QTest::addRow("system de_DE") << none << none << u"de_DE"_s << u"en"_s << false;
        QTest::addRow("system without a name") << none << none << u"C"_s << u"en"_s << false;

        QTest::addRow("ini zh without marker")
                << lang(u"zh"_s) << none << u"en_US"_s << u"zh"_s << true;
        QTest::addRow("ini zh-Hant, marker false")
                << marked(u"zh-Hant"_s, false) << none << u"zh_CN"_s << u"zh-Hant"_s << true;
        QTest::addRow("ini en with marker")
                << marked(u"en"_s, true) << none << u"zh_CN"_s << u"en"_s << true;
        // A bare "en" is not taken as a choice, unlike a bare "zh" above: the zh_CN system wins
        // and the result is "zh" without a preference.
        QTest::addRow("ini en without marker")
                << lang(u"en"_s) << none << u"zh_CN"_s << u"zh"_s << false;
        QTest::addRow("ini en, marker 1")
                << marked(u"en"_s, u"1"_s) << none << u"zh_TW"_s << u"en"_s << true;
        QTest::addRow("ini en, marker number 1")
                << marked(u"en"_s, 1) << none << u"zh_TW"_s << u"en"_s << true;
        // The marker counts as the boolean true, the number 1 or the texts "true" and "1". "TRUE",
        // "yes" and 2 do not count, so these rows fall back to the zh_TW system.
        QTest::addRow("ini en, marker TRUE")
                << marked(u"en"_s, u"TRUE"_s) << none << u"zh_TW"_s << u"zh-Hant"_s << false;
        QTest::addRow("ini en, marker yes")
                << marked(u"en"_s, u"yes"_s) << none << u"zh_TW"_s << u"zh-Hant"_s << false;
        QTest::addRow("ini en, marker 2")
                << marked(u"en"_s, 2) << none << u"zh_TW"_s << u"zh-Hant"_s << false;
        // Codes must match exactly. "ZH", "zh_CN" and "zh-hant" are no known codes even with the
        // marker, so the en_US system decides.
        QTest::addRow("ini ZH") << marked(u"ZH"_s, true) << none << u"en_US"_s << u"en"_s << false;
        QTest::addRow("ini zh_CN")
                << marked(u"zh_CN"_s, true) << none << u"en_US"_s << u"en"_s << false;
        QTest::addRow("ini zh-hant")
                << marked(u"zh-hant"_s, true) << none << u"en_US"_s << u"en"_s << false;
        QTest::addRow("ini empty language")
                << marked(QString(), true) << none << u"zh_HK"_s << u"zh-Hant"_s << false;
        QTest::addRow("ini marker without language")
                << QVariantMap{ { u"languagePreferenceSaved"_s, true } } << none << u"en_US"_s
                << u"en"_s << false;

        QTest::addRow("legacy zh-Hant without marker")
                << none << lang(u"zh-Hant"_s) << u"en_US"_s << u"zh-Hant"_s << true;
        QTest::addRow("legacy zh") << none << lang(u"zh"_s) << u"en_US"_s << u"zh"_s << true;
        QTest::addRow("legacy en with marker")
                << none << marked(u"en"_s, true) << u"zh_CN"_s << u"en"_s << true;
        QTest::addRow("legacy en without marker")
                << none << lang(u"en"_s) << u"zh_CN"_s << u"zh"_s << false;
        // Marker and language must come from the same store: an INI marker does not turn the
        // legacy "en" into a choice.
        QTest::addRow("legacy marker, ini marker disregarded")
                << QVariantMap{ { u"languagePreferenceSaved"_s, true } } << lang(u"en"_s)
                << u"zh_CN"_s << u"zh"_s << false;
        QTest::addRow("legacy other text")
                << none << marked(u"fr"_s, true) << u"zh_TW"_s << u"zh-Hant"_s << false;
        // A language in the INI file ends the search, even one that is no preference: the legacy
        // "zh" is not consulted and en_US gives "en".
        QTest::addRow("ini en without marker hides legacy zh")
                << lang(u"en"_s) << lang(u"zh"_s) << u"en_US"_s << u"en"_s << false;
        QTest::addRow("ini zh wins over legacy zh-Hant")
                << lang(u"zh"_s) << marked(u"zh-Hant"_s, true) << u"en_US"_s << u"zh"_s << true;
    }

    void choiceAtStart()
    {
        QFETCH(QVariantMap, ini);
        QFETCH(QVariantMap, legacy);
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QFETCH(bool, preference);

        writeLanguageGroup(*openAppSettings(), ini);
        writeLanguageGroup(*legacyStore(), legacy);
        QLocale::setDefault(QLocale(locale));
        // Read back after writing, so both sides of the later comparison have passed through the
        // store in the same way.
        const QVariantMap iniBefore = languageGroup(*openAppSettings());
        const QVariantMap legacyBefore = languageGroup(*legacyStore());

        Session session;
        QVERIFY2(session.translations, qPrintable(session.error));
        QCOMPARE(session.language(), language);
        QCOMPARE(session.preference(), preference);

        // A preference moves into the INI file with its marker; otherwise nothing is written.
        QCOMPARE(languageGroup(*openAppSettings()), preference ? stored(language) : iniBefore);
        // The legacy store is only read, even when its preference was copied to the INI file.
        QCOMPARE(languageGroup(*legacyStore()), legacyBefore);
    }

    void explicitChoiceIsReadBackByNewEngine_data()
    {
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");

        QTest::addRow("zh-Hant") << QVariant(u"zh-Hant"_s) << u"en_US"_s << u"zh-Hant"_s;
        QTest::addRow("zh") << QVariant(u"zh"_s) << u"zh_TW"_s << u"zh"_s;
        QTest::addRow("en on a Chinese system") << QVariant(u"en"_s) << u"zh_CN"_s << u"en"_s;
        // An unknown, empty or missing code becomes "en", and that is saved as a real choice: on a
        // zh_CN system the next start still shows "en".
        QTest::addRow("fr") << QVariant(u"fr"_s) << u"zh_CN"_s << u"en"_s;
        QTest::addRow("empty") << QVariant(QString()) << u"zh_CN"_s << u"en"_s;
        QTest::addRow("missing") << QVariant() << u"zh_CN"_s << u"en"_s;
    }

    void explicitChoiceIsReadBackByNewEngine()
    {
        QFETCH(QVariant, code);
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QLocale::setDefault(QLocale(locale));
        {
            // The block ends the first engine before the second starts, so the choice can reach
            // the second only through the store.
            Session first;
            QVERIFY2(first.translations, qPrintable(first.error));
            QVERIFY(!first.preference());
            first.choose(code);
            QCOMPARE(first.language(), language);
            QVERIFY(first.preference());
            QCOMPARE(languageGroup(*openAppSettings()), stored(language));
            // Compares the raw file, which also pins the key order and the unquoted form of the
            // values.
            QVERIFY2(iniFileText().contains(
                             u"[Language]\nlanguage=%1\nlanguagePreferenceSaved=true\n"_s.arg(
                                     language)),
                     qPrintable(iniFileText()));
        }
        QCOMPARE(languageGroup(*legacyStore()), QVariantMap());

        Session second;
        QVERIFY2(second.translations, qPrintable(second.error));
        QCOMPARE(second.language(), language);
        QVERIFY(second.preference());
    }

    void choosingTheLanguageInForceKeepsIt()
    {
        QLocale::setDefault(QLocale(u"zh_TW"_s));
        Session session;
        QVERIFY2(session.translations, qPrintable(session.error));
        QCOMPARE(session.language(), u"zh-Hant"_s);
        // The signals belong to a QML object with no C++ class named here, so they are looked up
        // by their text signature.
        QSignalSpy languageChanged(session.translations, SIGNAL(currentLanguageChanged()));
        QSignalSpy preferenceChanged(session.translations, SIGNAL(hasLanguagePreferenceChanged()));

        // Choosing what the system already gave changes no language, yet it creates the preference
        // and stores it.
        session.choose(u"zh-Hant"_s);
        QCOMPARE(languageChanged.count(), 0);
        QCOMPARE(preferenceChanged.count(), 1);
        QVERIFY(session.preference());
        QCOMPARE(languageGroup(*openAppSettings()), stored(u"zh-Hant"_s));

        // Now the language changes, while the preference already exists and is not announced a
        // second time.
        session.choose(u"en"_s);
        QCOMPARE(languageChanged.count(), 1);
        QCOMPARE(preferenceChanged.count(), 1);
        QCOMPARE(languageGroup(*openAppSettings()), stored(u"en"_s));
    }

    void withoutSettingsFileTheNativeStoreIsUsed()
    {
        writeLanguageGroup(*legacyStore(), { { u"language"_s, u"zh"_s } });
        {
            // false hands start() an empty URL, which must lead it to the native store for reading
            // and for writing.
            Session session(false);
            QVERIFY2(session.translations, qPrintable(session.error));
            QCOMPARE(session.language(), u"zh"_s);
            session.choose(u"zh-Hant"_s);
        }
        QCOMPARE(languageGroup(*legacyStore()), stored(u"zh-Hant"_s));
        // Nothing may reach the INI file when its location was not given.
        QCOMPARE(languageGroup(*openAppSettings()), QVariantMap());
    }
};

QTEST_MAIN(TestLanguageChoice)

#include "tst_languagechoice.moc"
