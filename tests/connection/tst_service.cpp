// The connection service against the stand-in proxy core (linked, control API on 127.0.0.1:9090),
// config.json in the isolated data folder, the real INI settings file and the subscription store.
#include "connection/service.h"

#include "appsettings.h"
#include "core/databaseHandler.h"
#include "core/privilege.h"
#include "core/secureStore.h"
#include "elevatedCopy.h"
#include "fakeBackend.h"
#include "log.h"
#include "ownFiles.h"
#include "singbox.h"
#include "smallDisk.h"
#include "subscriptions/clusters.h"
#include "subscriptions/subscribeHandler.h"
#include "subscriptions/subscriptionHandler.h"
#include "testsupport.h"
#include "waitingWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// The stand-in core never answers with a null pointer. This executable's own start and stop
// forward to the stand-in library, opened by its path, and answer null only while a test asks.
enum class NullAnswer { None, Start, Stop };
// Both start and stop read this on every call. cleanup sets it back to None before it stops the
// core, so a test that ends early cannot leave the next one with a core that answers null.
NullAnswer g_nullAnswer = NullAnswer::None;

using StartFunction = const char *(*)(const char *);
using StopFunction = const char *(*)();

// Looks a function up in the core library itself. Asking that library's own handle matters because
// this executable defines start and stop too: a lookup that found those would make each of them
// call itself without end. The library is opened once and stays open, so the pointers handed out
// remain valid for the whole run. The answer is null when the library or the symbol cannot be
// found.
void *coreSymbol(const char *name)
{
    static void *const library = dlopen(APPCLIENT_SINGBOX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return library ? dlsym(library, name) : nullptr;
}

// The lookup happens on the first call and its result is kept, also when it is null. initTestCase
// checks this function and realStop before anything else, because start and stop call through the
// pointers without testing them.
StartFunction realStart()
{
    static const auto function = reinterpret_cast<StartFunction>(coreSymbol("start"));
    return function;
}

StopFunction realStop()
{
    static const auto function = reinterpret_cast<StopFunction>(coreSymbol("stop"));
    return function;
}
} // namespace

// C linkage gives this function the plain name start, the same name coreSymbol asks the library
// for. On NullAnswer::Start the library is not called at all, so no core comes up behind the null
// answer.
extern "C" const char *start(const char *configPath)
{
    return g_nullAnswer == NullAnswer::Start ? nullptr : realStart()(configPath);
}

// On NullAnswer::Stop the library is not called, so a running core keeps running and answering.
// The row "stop answers null" in coreFailureChangesNothing depends on that.
extern "C" const char *stop()
{
    return g_nullAnswer == NullAnswer::Stop ? nullptr : realStop()();
}

namespace {
// The two settings entries that are stored protected. Tests read them in two ways: rawSetting
// gives the text as it stands in the settings file, SecureStore::readSecret gives the value behind
// it.
const QString SecretKey = u"Service/clashSecret"_s;
const QString PendingKey = u"Service/pendingConnectSubscription"_s;
// The tokens are also search words: secretsStayOutOfOutputs looks for both in log.txt and in all
// recorded messages, so they must be strings that could not turn up there by chance.
const QString MainToken = u"tok-main-7f3a91"_s;
const QString QuoteToken = u"tok-quote-55c2"_s;
// Order and make-up matter to many tests. HK-01 comes first and is what the core uses while no
// push has reached it. JP has a single server, so a remembered JP always leads to JP-01. HK has
// two, so a remembered HK may lead to either. US-VIP-01 is the one the automatic choice is
// expected to take.
const QStringList MainTags{ u"HK-01"_s, u"HK-02"_s, u"JP-01"_s, u"US-VIP-01"_s };
// A raw string, so the tag holds real double quotes and a real backslash followed by b. Put into
// JSON without escaping, the quotes would end the string early and the backslash with b would be
// read as a control character.
const QString QuoteTag = uR"(HK "q" \b-01)"_s;

// init empties this before each test and each data row, so the counts of messagesContaining start
// at zero. Some tests empty it again halfway to leave their own preparation out of the count.
QStringList g_messages; // debug output of the current test
// Not emptied between tests, because secretsStayOutOfOutputs searches the messages of the whole
// run at the end.
QStringList g_allMessages; // debug output of the whole run
QtMessageHandler g_previousHandler = nullptr;

// Keeps a copy of the message in both lists and then passes it on to the handler that was
// installed before, so the test's usual output still appears.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages.append(message);
    g_allMessages.append(message);
    g_previousHandler(type, context, message);
}

// Counts messages, not occurrences: a message that holds the text twice counts once. The
// comparison is case-sensitive and matches anywhere in the message, so a text that begins another
// one counts both.
qsizetype messagesContaining(const QString &text)
{
    return std::count_if(g_messages.cbegin(), g_messages.cend(),
                         [&](const QString &message) { return message.contains(text); });
}

QString subscriptionKey(const QString &token)
{
    return u"https://127.0.0.1:%1/api/v1/client/subscribe?token=%2"_s
            .arg(TestSupport::backendPort())
            .arg(token);
}

// Only the name after the # differs between links; they all share one server part. The name must
// be percent-encoded to survive as a URL fragment: HK "q" \b-01 becomes HK%20%22q%22%20%5Cb-01. An
// empty tag gives a link that ends in a bare #.
QByteArray ssLink(const QString &tag)
{
    return "ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#" + QUrl::toPercentEncoding(tag);
}

// Joins one link per line and encodes the whole list in Base64, the form in which the tests hand a
// subscription to addSubContent. Order, repeated names and empty names are kept as given, which
// duplicateAndBuiltInNamesReachTheCore needs.
QByteArray shareLinkList(const QStringList &tags)
{
    QByteArray list;
    for (const QString &tag : tags)
        list += ssLink(tag) + '\n';
    return list.toBase64();
}

QString dataDir()
{
    return ensureAppDataDir();
}

QString configPath()
{
    return QDir(dataDir()).filePath(u"config.json"_s);
}

// A missing or unreadable file gives empty bytes, the same as an empty file. Tests that later
// compare with an earlier content therefore first check that it is not empty; otherwise two
// missing files would compare equal.
QByteArray configBytes()
{
    QFile file(configPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A missing file or one that is not JSON gives an empty object, and every value read from it
// through clashApi or inboundType is then an empty string, so a comparison fails plainly instead
// of crashing.
QJsonObject configJson()
{
    return QJsonDocument::fromJson(configBytes()).object();
}

// QVERIFY returns from this helper only. When the file cannot be opened the failure is recorded,
// but the calling test runs on to its own checks.
void writeConfigJson(const QJsonObject &config)
{
    QFile file(configPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(config).toJson());
}

QJsonObject clashApi(const QJsonObject &config)
{
    return config.value("experimental"_L1).toObject().value("clash_api"_L1).toObject();
}

QString inboundType(const QJsonObject &config)
{
    return config.value("inbounds"_L1).toArray().first().toObject().value("type"_L1).toString();
}

// Reads the settings entry without SecureStore, so a test can see the stored text and check that
// the secret itself does not stand in it. A missing entry gives an empty string.
QString rawSetting(const QString &key)
{
    return openAppSettings()->value(key).toString();
}

// One request to the running core, outside the request layer (so it leaves no log line).
QJsonObject coreRequest(const QByteArray &verb, const QString &path, const QByteArray &body = {},
                        const QString &address = u"127.0.0.1:9090"_s, QString secret = {})
{
    // A null secret means "use the one in config.json", while an empty but non-null one is sent as
    // it is. The default therefore works only while config.json exists and holds the secret the
    // running core was started with; controlApiFailures passes its own address and secret.
    if (secret.isNull())
        secret = clashApi(configJson()).value("secret"_L1).toString();
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(u"http://"_s + address + path));
    request.setRawHeader("Authorization", "Bearer " + secret.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
    QNetworkReply *reply = manager.sendCustomRequest(request, verb, body);
    // The wait runs the event loop, so timers of the service under test, such as that of the
    // repeated push, can fire during this request. Tests that count pushes have to allow for that.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // This only schedules the deletion for a later turn of the event loop, so the reply can still
    // be read in the lines below. The manager that owns the reply also lives until the function
    // returns.
    reply->deleteLater();
    // Without an HTTP answer, for instance on a refused connection, the attribute is missing and
    // the status becomes 0. An answer without a body gives an object with nothing but the status.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QJsonObject result = QJsonDocument::fromJson(reply->readAll()).object();
    result.insert("status"_L1, status);
    return result;
}

// The member the core's selector uses now; empty when the core does not answer.
QString coreSelection(const QString &address = u"127.0.0.1:9090"_s, const QString &secret = {})
{
    // Each missing level reads as an empty object, so a refused connection ends in an empty
    // string. Many tests use that emptiness as the sign that no core is running.
    const QJsonObject reply = coreRequest("GET", u"/proxies"_s, {}, address, secret);
    return reply.value("proxies"_L1)
            .toObject()
            .value("proxy"_L1)
            .toObject()
            .value("now"_L1)
            .toString();
}

// Goes to the core directly, past the service: the service's selectedProxy does not change and no
// push is logged. Tests use it to move the core away and then see whether the service pushes
// again. Success is 204; 0 means that no core answered.
int setCoreSelection(const QString &tag)
{
    return coreRequest("PUT", u"/proxies/proxy"_s,
                       QJsonDocument(QJsonObject{ { u"name"_s, tag } }).toJson())
            .value("status"_L1)
            .toInt();
}

// Counts successful pushes since the messages were last emptied; a refused push does not log this
// text. The tag is matched as the start of a name, so HK-01 would also count a push of HK-01-2.
// None of the MainTags begins another one.
qsizetype pushesOf(const QString &tag)
{
    return messagesContaining(u"Proxy selected successfully: "_s + tag);
}

// Limits the size of files this process writes while it lives, as a full file system does;
// writes past the limit fail (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without special rights. The limit holds for every file the process writes, the log
    // included, which is why the tests keep the object in a block around the one call they are
    // testing. RLIM_INFINITY leaves writes unlimited, so that one code path serves both kinds of
    // data row.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_set = getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write call
        // itself returns EFBIG, and the code under test can report it.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_set = m_set && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit goes back first and the signal handler second, so there is no moment at which a
    // write could meet the small limit with the default action in force.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    bool isSet() const { return m_set; }

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
    bool m_set = false;
};

// Reads the properties through the meta object, so one added to the service later is compared
// without a change here. Starting at propertyOffset leaves out what the service inherits, such as
// objectName.
QVariantMap snapshot(const service &object)
{
    QVariantMap values;
    const QMetaObject *meta = object.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        values.insert(QString::fromLatin1(meta->property(i).name()),
                      meta->property(i).read(&object));
    return values;
}
} // namespace

// The signals of one service, by name, in the order they were emitted.
class SignalLog : public QObject
{
    Q_OBJECT

public:
    // Connects every signal the service class declares itself to the one slot record; inherited
    // signals lie below methodOffset and are left out. The slot takes no arguments, which Qt
    // allows for a signal with any arguments. Sender and receiver live in one thread, so the slot
    // runs at once and the names keep the order of emission. Signals sent before the log was made
    // are not in it, and tests create it after their preparation for that reason.
    explicit SignalLog(service *object)
    {
        const QMetaObject *meta = object->metaObject();
        const QMetaMethod record
                = staticMetaObject.method(staticMetaObject.indexOfSlot("record()"));
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(object, meta->method(i), this, record);
        }
    }
    QStringList names() const { return m_names; }
    void clear() { m_names.clear(); }

private slots:
    // sender and senderSignalIndex are valid only while a signal is calling the slot, so this
    // cannot be called directly. Together they tell which of the many connected signals arrived.
    void record()
    {
        m_names.append(
                QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()));
    }

private:
    QStringList m_names;
};

// Qt Test runs the private slots in the order they are declared, and the tests share one store,
// one settings file and one data folder. Two places are fixed: the test that needs settings
// without a secret comes first, the one that searches all output comes last. Each test makes its
// own service, and cleanup stops the core between them, since the core is one per process and not
// one per service.
class TestService : public QObject
{
    Q_OBJECT

private:
    QString mainKey = subscriptionKey(MainToken);
    QString quoteKey = subscriptionKey(QuoteToken);

    // Gives a service connected to the main subscription, or null when the file could not be
    // written or the core did not start, so callers check the result first. The selection is
    // remembered before the connect because the connect derives its default from it. On return the
    // first push has been made and the repeated one is still to come, unless the test waits for it
    // or cancels it.
    std::unique_ptr<service> connectedService(const QString &remembered)
    {
        SubscribeHandler::getInstance()->rememberSelection(mainKey, remembered);
        auto object = std::make_unique<service>();
        if (!object->selectSubscription(mainKey))
            return {};
        object->ToggleConnection();
        return object->isConnected() ? std::move(object) : nullptr;
    }

private slots:
    void initTestCase()
    {
        // Checked first, as every later step that starts or stops the core, cleanup included,
        // would otherwise call a null pointer.
        QVERIFY2(realStart() && realStop(), "the stand-in core's start and stop must be loaded");
        // Installed before the database and the store are touched, so their messages are in
        // g_allMessages as well when secretsStayOutOfOutputs searches it.
        g_previousHandler = qInstallMessageHandler(recordMessage);
        TestSupport::trustTestCertificate();
        QVERIFY(DatabaseHandler::getInstance()->initializeDatabase());
        SubscriptionHandler *store = SubscriptionHandler::getInstance();
        QVERIFY(store->addSubContent(QUrl(mainKey), shareLinkList(MainTags)));
        QVERIFY(store->addSubContent(QUrl(quoteKey), shareLinkList({ QuoteTag })));
        QCOMPARE(store->getSubscription(mainKey).tags, MainTags);
        QCOMPARE(store->getSubscription(quoteKey).tags, QStringList{ QuoteTag });
    }

    void init() { g_messages.clear(); }

    // Runs after every test and data row, also after a failed or skipped one. The fail switches
    // and the null answer are taken back before the core is stopped; with one of them still set,
    // the stop would fail and the core would run on into the next test, holding port 9090.
    // Remembered selections, stored subscriptions and the secret are left in place, so each test
    // sets the selection it needs itself.
    void cleanup()
    {
        qunsetenv("SINGBOX_FAIL_START");
        qunsetenv("SINGBOX_FAIL_STOP");
        qunsetenv("SINGBOX_HOLD_ANSWERS");
        g_nullAnswer = NullAnswer::None;
        ::stop();
        Privilege::Testing::setElevated(std::nullopt);
        Privilege::Testing::setLauncher({});
        // A pending connection left behind by one test would be resumed in another, and a
        // config.json left behind would make a check that a file was written pass without a write.
        openAppSettings()->remove(PendingKey);
        QFile::remove(configPath());
    }

    // Must run first: the settings file holds no secret yet.
    void secretCreatedOnceAndKeptProtected()
    {
        // Constructing the service is what creates the secret: the entry is empty before and
        // filled right after, ahead of any selection.
        QVERIFY(rawSetting(SecretKey).isEmpty());
        service first;
        const QString stored = rawSetting(SecretKey);
        const QString secret = SecureStore::readSecret(SecretKey);
        // 64 lower-case hexadecimal digits, each worth 4 bits, make 256 bits.
        QVERIFY(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(secret).hasMatch());
        QVERIFY(!stored.contains(secret));

        QVERIFY(first.selectSubscription(mainKey));
        QCOMPARE(clashApi(configJson()).value("secret"_L1).toString(), secret);

        service second;
        // The stored text itself must be unchanged, not just the secret behind it: a second
        // service reads the entry and does not write it anew.
        QCOMPARE(rawSetting(SecretKey), stored);
        QVERIFY(second.selectSubscription(mainKey));
        QCOMPARE(clashApi(configJson()).value("secret"_L1).toString(), secret);
    }

    void secretFromSettings_data()
    {
        QTest::addColumn<bool>("legacyPlain");
        QTest::addRow("legacy plain value is used and rewritten protected") << true;
        QTest::addRow("value protected for another key is replaced") << false;
    }

    void secretFromSettings()
    {
        QFETCH(bool, legacyPlain);
        const QString old = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s;
        if (legacyPlain) {
            // Written without protection, as plain text. The sync puts it into the file before the
            // service opens the settings through an object of its own.
            auto settings = openAppSettings();
            settings->setValue(SecretKey, old);
            settings->sync();
        } else {
            SecureStore::writeSecret(SecretKey, old);
            // Without its key file the protected value can no longer be read back, so the service
            // has to make a new secret.
            QVERIFY(QFile::remove(QDir(dataDir()).filePath(u"secretbox.key"_s)));
        }

        service object;
        QVERIFY(object.selectSubscription(mainKey));
        const QString used = clashApi(configJson()).value("secret"_L1).toString();
        // One comparison covers both rows: the plain value must be taken over exactly, and the
        // unreadable one must not reappear. In both cases the entry ends up protected and gives
        // back the secret that stands in config.json.
        QCOMPARE(used == old, legacyPlain);
        QVERIFY(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(used).hasMatch());
        QCOMPARE(SecureStore::readSecret(SecretKey), used);
        QVERIFY(!rawSetting(SecretKey).contains(used));
    }

    void selectSubscriptionWritesConfig()
    {
        {
            QFile old(configPath());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        // The old file is readable by group and others on purpose. The configuration carries the
        // control secret, so the check further down wants those rights gone after the write and
        // not taken over from the old file.
        QFile::setPermissions(configPath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        service object;
        SignalLog log(&object);

        QVERIFY(object.selectSubscription(mainKey));
        QCOMPARE(log.names(),
                 (QStringList{ u"proxyTagsChanged"_s, u"selectedSubscriptionChanged"_s }));
        QCOMPARE(object.proxyTags(), MainTags);
        QCOMPARE(object.selectedSubscription(), mainKey);

        const QByteArray text = configBytes();
        const QJsonDocument document = QJsonDocument::fromJson(text);
        // Parsing the text and writing it out again in compact form must give the same bytes,
        // which shows that the file is complete, valid JSON without spare white space.
        QCOMPARE(text, document.toJson(QJsonDocument::Compact));
        const QJsonObject config = document.object();
        QCOMPARE(clashApi(config).value("external_controller"_L1).toString(), u"127.0.0.1:9090"_s);
        QCOMPARE(inboundType(config), u"mixed"_s);
        QJsonObject selector;
        for (const QJsonValue &outbound : config.value("outbounds"_L1).toArray()) {
            if (outbound.toObject().value("tag"_L1).toString() == "proxy"_L1)
                selector = outbound.toObject();
        }
        QCOMPARE(selector.value("type"_L1).toString(), u"selector"_s);
        QCOMPARE(selector.value("outbounds"_L1).toArray(), QJsonArray::fromStringList(MainTags));
        // No name in MainTags and no address needs escaping, so a backslash in the text would mean
        // that something was escaped needlessly, for example a slash.
        QVERIFY(!text.contains('\\'));

        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
                | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(configPath()).permissions() & others, QFileDevice::Permissions());

        // The same key again still notifies and writes the file again.
        log.clear();
        // With the file gone, its return proves a second write. The comparison of the bytes below
        // also shows that the same selection gives the same document each time.
        QVERIFY(QFile::remove(configPath()));
        QVERIFY(object.selectSubscription(mainKey));
        QCOMPARE(log.names(),
                 (QStringList{ u"proxyTagsChanged"_s, u"selectedSubscriptionChanged"_s }));
        QCOMPARE(configBytes(), text);
    }

    // A link in place of config.json is the user's way of keeping it elsewhere: the configuration
    // is saved where it leads, the link stays and what it names keeps its mode.
    void configIsSavedThroughALink()
    {
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString target = elsewhere.filePath(u"config.json"_s);
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the user's own notes");
        }
        const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(target, mode));
        // Read back from the file instead of comparing with mode: Qt reports the rights of the
        // current user next to those of the owner, so the value read differs from the flags that
        // were set.
        const QFileDevice::Permissions before = QFile::permissions(target);
        QVERIFY(QFile::link(target, configPath()));
        service object;
        QVERIFY(object.selectSubscription(mainKey));
        QVERIFY(QFileInfo(configPath()).isSymLink());
        QCOMPARE(QFileInfo(configPath()).symLinkTarget(), target);
        QCOMPARE(QFile::permissions(target), before);
        QCOMPARE(object.proxyTags(), MainTags);
        QCOMPARE(clashApi(configJson()).value("external_controller"_L1).toString(),
                 u"127.0.0.1:9090"_s);
        QFile::remove(configPath());
    }

    // A link in place of config.json whose target cannot be saved is left as it is, as every file
    // of the client's is, and the connection says why it cannot start: the user's read-only file
    // and a root-owned file in the user's folder, connecting through the elevated copy (root, whose
    // file work has the user's rights), a pipe, a file on a read-only disk, and a link that leads
    // in a circle, connecting as the user. Nothing there is replaced, emptied or made, and no
    // mode changes.
    void configIsNeverSavedOverWhatALinkNames_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<PlaceReason>("reason");
        QTest::addRow("the user's 0444 file, elevated")
                << u"userReadOnly"_s << PlaceReason::NoAccess;
        QTest::addRow("a root-owned 0644 file in the user's folder, elevated")
                << u"rootOwned"_s << PlaceReason::NoAccess;
        QTest::addRow("a pipe") << u"pipe"_s << PlaceReason::NotAFile;
        QTest::addRow("a file on a read-only disk") << u"readOnlyDisk"_s << PlaceReason::ReadOnly;
        QTest::addRow("a link that leads in a circle") << u"loop"_s << PlaceReason::Loop;
    }

    void configIsNeverSavedOverWhatALinkNames()
    {
        QFETCH(QString, target);
        QFETCH(PlaceReason, reason);
        const bool elevated = target == u"userReadOnly"_s || target == u"rootOwned"_s;
        if (elevated && !ElevatedCopy::rootOfTheMachine())
            QSKIP("playing the elevated copy needs root of the machine");
        QTemporaryDir elsewhere(u"/tmp/appclient-config-link.XXXXXX"_s);
        QVERIFY(elsewhere.isValid());
        const QString folder = elsewhere.filePath(u"user"_s);
        QVERIFY(QDir().mkpath(folder));
        // In the loop case the link is made to point at its own path, which is the shortest circle
        // there is. In the other cases it points at config.json in the user's folder.
        const QString file = target == u"loop"_s ? configPath() : folder + u"/config.json"_s;
        const QByteArray native = QFile::encodeName(file);
        const QByteArray userBytes = "the user's own notes";
        std::unique_ptr<SmallDisk> disk;
        if (target == u"readOnlyDisk"_s) {
            disk = std::make_unique<SmallDisk>(folder);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->error()));
        }
        if (target == u"pipe"_s) {
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        } else if (target != u"loop"_s) {
            QFile user(file);
            QVERIFY(user.open(QIODevice::WriteOnly) && user.write(userBytes) == userBytes.size());
            user.close();
            // The mode is set explicitly because the one a new file gets depends on the umask. In
            // the elevated row with 0444 the owner has no right to write, and that right is not to
            // be gained by changing the mode.
            QVERIFY(::chmod(native.constData(), target == u"userReadOnly"_s ? 0444 : 0644) == 0);
        }
        if (elevated) {
            QVERIFY(::chown(QFile::encodeName(folder).constData(), ElevatedCopy::User,
                            ElevatedCopy::User)
                    == 0);
            // Only the read-only file is given to the user. In the other elevated row the folder
            // is the user's but the file stays root's, so a save by renaming over it would be
            // possible in the folder and still must not happen.
            if (target == u"userReadOnly"_s)
                QVERIFY(::chown(native.constData(), ElevatedCopy::User, ElevatedCopy::User) == 0);
        }
        // Comes after the file has been written and before the link is made. The link itself lies
        // in the data folder, which stays writable, so the refusal can only come from where the
        // link leads.
        if (disk)
            QVERIFY(disk->makeReadOnly());
        QFile::remove(configPath());
        QVERIFY(QFile::link(file, configPath()));
        // A self-pointing link cannot be followed, so stat fails there and this stays unfilled;
        // the comparison below leaves that row out.
        struct stat before;
        QVERIFY(target == u"loop"_s || ::stat(native.constData(), &before) == 0);

        service object;
        bool written = true;
        {
            // The data folder is the user's, reached through folders others may pass.
            const QByteArray data = QFile::encodeName(dataDir());
            ElevatedCopy::OpenWay way(elevated ? elsewhere.path() : QString());
            ElevatedCopy::OpenWay dataWay(elevated ? dataDir() : QString());
            // log.txt stays this process's: the copy's lines are not written into it.
            Logger() << "the elevated copy saves config.json";
            if (elevated)
                QVERIFY(::chown(data.constData(), ElevatedCopy::User, ElevatedCopy::User) == 0);
            // Held only around the call under test and ended before the data folder is given back
            // to root. An optional is used because the rows that are not elevated must not create
            // it at all.
            std::optional<ElevatedCopy::FileRights> rights;
            if (elevated)
                rights.emplace();
            written = object.selectSubscription(mainKey);
            rights.reset();
            if (elevated)
                QVERIFY(::chown(data.constData(), 0, 0) == 0);
        }

        QVERIFY(!written);
        QCOMPARE(object.failure(), u"connection_config_failed"_s);
        // The reason is the second argument, after the path. value gives an empty string when the
        // list is shorter, so a missing reason fails the check with a message instead of stopping
        // the program.
        const QString told = object.failureArguments().value(1);
        QVERIFY2(told.contains(reasonName(reason)), qPrintable(told));
        QVERIFY(QFileInfo(configPath()).isSymLink());
        QCOMPARE(QFile::symLinkTarget(configPath()), file);
        if (target != u"loop"_s) {
            struct stat after;
            // lstat does not follow links, so a file replaced by a link would show here. The inode
            // number tells whether the same file is still there: a new file renamed into its place
            // would have another one even with equal content.
            QVERIFY(::lstat(native.constData(), &after) == 0);
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_mode, before.st_mode);
            QCOMPARE(after.st_uid, before.st_uid);
            if (target != u"pipe"_s) {
                QFile user(file);
                QVERIFY(user.open(QIODevice::ReadOnly));
                QCOMPARE(user.readAll(), userBytes);
            }
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                            | QDir::NoDotAndDotDot),
                     QStringList{ u"config.json"_s });
        }
        // The pattern asks for at least one character after config.json, so it passes over the
        // file itself and finds a leftover temporary file such as config.json.x beside it.
        QCOMPARE(QDir(dataDir()).entryList({ u"config.json?*"_s }, QDir::AllEntries | QDir::Hidden),
                 QStringList());
        QFile::remove(configPath());
    }

    void unknownSubscriptionWritesEmptyConfig()
    {
        service object;
        // A key the store does not know is still accepted: the call succeeds, the tag list is
        // empty and the file holds an empty object. The refusal comes later, from the core.
        QVERIFY(object.selectSubscription(subscriptionKey(u"not-stored"_s)));
        QVERIFY(object.proxyTags().isEmpty());
        QCOMPARE(configBytes(), "{}"_ba);

        // The core is still asked to start, and refuses the empty document.
        object.ToggleConnection();
        QVERIFY(!object.isConnected());
        QVERIFY(coreSelection().isEmpty());
    }

    // A write that fails keeps the earlier file and says which file and why; nothing claims
    // success and no temporary file is left behind.
    void failedWriteKeepsEarlierFile_data()
    {
        QTest::addColumn<bool>("folderInPlace");
        QTest::addRow("a folder in its place") << true;
        QTest::addRow("file system full (file-size limit)") << false;
    }

    void failedWriteKeepsEarlierFile()
    {
        QFETCH(bool, folderInPlace);
        service object;
        // The quote subscription has one server and the main one four, so the second document is
        // the larger one. That lets the size of the first serve as the limit the second must run
        // into.
        QVERIFY(object.selectSubscription(quoteKey));
        const QByteArray earlier = configBytes();
        QVERIFY(!earlier.isEmpty());
        // A file cannot be renamed over a folder, so this row fails at putting the new file in
        // place, while the other row fails at writing its bytes.
        if (folderInPlace)
            QVERIFY(QFile::remove(configPath()) && QDir(dataDir()).mkdir(u"config.json"_s));
        QSignalSpy failureChanged(&object, &service::failureChanged);
        // The first selection logged a success of its own, which must not count in the check for
        // "Config updated successfully".
        g_messages.clear();

        bool written = true;
        {
            // Larger documents than the one written before cannot be written at all.
            FileSizeLimit limit(folderInPlace ? RLIM_INFINITY : rlim_t(earlier.size()));
            QVERIFY(limit.isSet());
            written = object.selectSubscription(mainKey);
        }
        QVERIFY(!written);
        QCOMPARE(messagesContaining(u"Failed to write config.json"_s), 1);
        QCOMPARE(messagesContaining(u"Config updated successfully"_s), 0);
        if (folderInPlace)
            QVERIFY(QFileInfo(configPath()).isDir());
        else
            QCOMPARE(configBytes(), earlier);
        QCOMPARE(QDir(dataDir()).entryList({ u"config.json?*"_s }, QDir::AllEntries | QDir::Hidden),
                 QStringList());

        QCOMPARE(failureChanged.size(), 1);
        QCOMPARE(object.failure(), u"connection_config_failed"_s);
        const QStringList arguments = object.failureArguments();
        QCOMPARE(arguments.size(), 2);
        QCOMPARE(arguments.at(0), QDir::toNativeSeparators(configPath()));
        // The system's reason, not Qt's "Unknown error" of a short write.
        if (folderInPlace)
            QVERIFY(!arguments.at(1).isEmpty());
        else
            QCOMPARE(arguments.at(1), QString::fromLocal8Bit(std::strerror(EFBIG)));

        // A later write that succeeds clears the report.
        if (folderInPlace)
            QVERIFY(QDir(configPath()).removeRecursively());
        // The same service is used again with the obstacle gone, so this also shows that the
        // failure left nothing behind that blocks later writes.
        QVERIFY(object.selectSubscription(mainKey));
        QCOMPARE(object.failure(), QString());
        QCOMPARE(object.failureArguments(), QStringList());
        // The outbounds are one per server plus three more: 4 servers give 7.
        // largeConfigWrittenWhole looks at the extra ones, two groups that list the servers and
        // "direct" as the last.
        QCOMPARE(configJson().value("outbounds"_L1).toArray().size(), MainTags.size() + 3);
    }

    // On a read-only data folder the failure says so (no disk space helps there) and the
    // earlier file stays.
    void readOnlyDataFolderIsToldAsSuch()
    {
        service object;
        // Mounts a small disk over the data folder, which hides what the folder held. The service
        // is made before that, while the usual contents are still in reach.
        SmallDisk disk(dataDir());
        if (!disk.isMounted())
            QSKIP(qPrintable(u"cannot mount a tmpfs here: "_s + disk.error()));
        QVERIFY(object.selectSubscription(quoteKey));
        const QByteArray earlier = configBytes();
        QVERIFY(!earlier.isEmpty());
        // Switched to read-only after a first selection has been written, so there is an earlier
        // file whose survival can be checked.
        QVERIFY(disk.makeReadOnly());

        QVERIFY(!object.selectSubscription(mainKey));
        QCOMPARE(object.failure(), u"connection_config_read_only"_s);
        // This failure carries the path alone, without a reason as second argument: the failure's
        // own name already says that the place is read-only.
        QCOMPARE(object.failureArguments(), QStringList{ QDir::toNativeSeparators(configPath()) });
        QCOMPARE(configBytes(), earlier);
        QCOMPARE(messagesContaining(u"Config updated successfully"_s), 1);
    }

    // A document of megabytes reaches the file in pieces: the file holds all of it, and a write
    // refused part of the way through keeps the earlier file and says why.
    void largeConfigWrittenWhole_data()
    {
        QTest::addColumn<bool>("limited");
        QTest::addRow("written") << false;
        QTest::addRow("refused after the first megabyte") << true;
    }

    void largeConfigWrittenWhole()
    {
        QFETCH(bool, limited);
        // Names long enough for the selector's member list alone to fill several pieces.
        QStringList tags;
        // A name takes up to 24 bytes: 8 for the two flag characters, 11 for " Hong Kong " and up
        // to 5 digits. With quotes and comma, 20000 names make about half a megabyte for each list
        // of members, and the document holds two such lists besides the 20000 servers.
        for (int i = 0; i < 20000; ++i)
            tags << u"\U0001F1ED\U0001F1F0 Hong Kong %1"_s.arg(i);
        const QString key = subscriptionKey(u"large"_s);
        QVERIFY(SubscriptionHandler::getInstance()->addSubContent(QUrl(key), shareLinkList(tags)));
        service object;
        QVERIFY(object.selectSubscription(quoteKey));
        const QByteArray earlier = configBytes();
        g_messages.clear();

        bool written = false;
        {
            // One megabyte lies well inside the document, which the other row shows to be larger
            // than two. The write therefore gets some way before it is refused.
            FileSizeLimit limit(limited ? rlim_t(1024 * 1024) : RLIM_INFINITY);
            QVERIFY(limit.isSet());
            written = object.selectSubscription(key);
        }
        QCOMPARE(written, !limited);
        QCOMPARE(QDir(dataDir()).entryList({ u"config.json?*"_s }, QDir::AllEntries | QDir::Hidden),
                 QStringList());
        if (limited) {
            QCOMPARE(configBytes(), earlier);
            QCOMPARE(messagesContaining(u"Failed to write config.json"_s), 1);
            QCOMPARE(object.failureArguments().value(1),
                     QString::fromLocal8Bit(std::strerror(EFBIG)));
            return;
        }
        const QByteArray text = configBytes();
        QVERIFY(text.size() > 2 * 1024 * 1024);
        const QJsonDocument document = QJsonDocument::fromJson(text);
        QCOMPARE(text, document.toJson(QJsonDocument::Compact));
        const QJsonArray outbounds = document.object().value("outbounds"_L1).toArray();
        // With 20000 servers there are 20003 outbounds: index 19999 is the last server, 20000 and
        // 20001 are the groups that list all of them, and 20002 is "direct". Checking both ends
        // and the lists in between would show a piece lost or written twice.
        QCOMPARE(outbounds.size(), tags.size() + 3);
        QCOMPARE(outbounds.at(tags.size() - 1).toObject().value("tag"_L1).toString(), tags.last());
        for (const qsizetype group : { tags.size(), tags.size() + 1 }) {
            QCOMPARE(outbounds.at(group).toObject().value("outbounds"_L1).toArray(),
                     QJsonArray::fromStringList(tags));
        }
        QCOMPARE(outbounds.last().toObject().value("tag"_L1).toString(), u"direct"_s);
    }

    void connectPushesDefaultTwice_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("expectedTag");
        QTest::addColumn<bool>("expectedAuto");
        QTest::addColumn<QStringList>("expectedSignals");
        // A remembered value names either a country, as [[cluster]]JP, or the automatic choice, as
        // [[auto]]. The automatic row expects one signal more, since autoRoute changes from false
        // to true.
        QTest::addRow("remembered country")
                << u"[[cluster]]JP"_s << u"JP-01"_s << false
                << QStringList{ u"isConnectedChanged"_s, u"selectedProxyChanged"_s };
        QTest::addRow("automatic")
                << u"[[auto]]"_s << u"US-VIP-01"_s << true
                << QStringList{ u"isConnectedChanged"_s, u"selectedProxyChanged"_s,
                                u"autoRouteChanged"_s };
    }

    void connectPushesDefaultTwice()
    {
        QFETCH(QString, remembered);
        QFETCH(QString, expectedTag);
        QFETCH(bool, expectedAuto);
        QFETCH(QStringList, expectedSignals);

        SubscribeHandler::getInstance()->rememberSelection(mainKey, remembered);
        service object;
        QVERIFY(object.selectSubscription(mainKey));
        // Made after the selection, so the signals of selectSubscription are not in it and the
        // list holds those of the connect alone.
        SignalLog log(&object);
        object.ToggleConnection();

        QVERIFY(object.isConnected());
        QCOMPARE(log.names(), expectedSignals);
        QCOMPARE(object.selectedProxy(), expectedTag);
        QCOMPARE(object.autoRoute(), expectedAuto);
        // The first push is finished when ToggleConnection returns. The second comes from a timer,
        // so it is seen only once the event loop has run for a while.
        QCOMPARE(pushesOf(expectedTag), 1);
        QCOMPARE(coreSelection(), expectedTag);
        QCOMPARE(messagesContaining(u"[Service][Connected]: Connected"_s), 1);
        // Choosing the default remembers nothing new.
        QCOMPARE(SubscribeHandler::getInstance()->recallSelectionForSubscription(mainKey),
                 remembered);

        // Move the core away; the second push brings it back.
        const QString other = expectedTag == "HK-01"_L1 ? u"HK-02"_s : u"HK-01"_s;
        QCOMPARE(setCoreSelection(other), 204);
        QCOMPARE(coreSelection(), other);
        // Waits with the event loop running until the repeated push is logged. The core's answer
        // below then proves that the push reached it and undid the move made past the service.
        QTRY_COMPARE(pushesOf(expectedTag), 2);
        QCOMPARE(coreSelection(), expectedTag);
    }

    void stopWithinDelaySendsNoSecondPush()
    {
        auto object = connectedService(u"[[cluster]]JP"_s);
        QVERIFY(object);
        QCOMPARE(pushesOf(u"JP-01"_s), 1);
        object->ToggleConnection();
        QVERIFY(!object->isConnected());
        QTest::qWait(700); // past the second push's delay: none may follow
        // This text is logged when a push is sent, whether or not it succeeds, so the one line is
        // the first push and a failed second one would be noticed as well.
        QCOMPARE(messagesContaining(u"[Service][SelectProxy]: URL: "_s), 1);
    }

    // A choice made before the repeated push must not be overwritten by the connect's default.
    void selectionWithinDelayCancelsSecondPush_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addRow("by hand") << false;
        QTest::addRow("automatic") << true;
    }

    void selectionWithinDelayCancelsSecondPush()
    {
        QFETCH(bool, automatic);
        auto object = connectedService(u"[[cluster]]JP"_s);
        QVERIFY(object);
        // Makes sure the connect's own push of JP-01 is done, so that a second line for JP-01
        // after the wait could only be the repeated push.
        QCOMPARE(pushesOf(u"JP-01"_s), 1);
        QVERIFY(automatic ? object->selectProxyAuto(u"HK-02"_s) : object->selectProxy(u"HK-02"_s));
        QCOMPARE(coreSelection(), u"HK-02"_s);
        QTest::qWait(800); // past the second push's delay: none may follow
        QCOMPARE(pushesOf(u"JP-01"_s), 1);
        QCOMPARE(object->selectedProxy(), u"HK-02"_s);
        QCOMPARE(coreSelection(), u"HK-02"_s);
    }

    void disconnectClearsConnectionState()
    {
        auto object = connectedService(u"[[auto]]"_s);
        QVERIFY(object);
        QVERIFY(object->autoRoute());
        const QByteArray config = configBytes();
        SignalLog log(object.get());

        object->ToggleConnection();
        QVERIFY(!object->isConnected());
        // The order is part of the check: listeners hear of the lost connection before the tags,
        // the automatic mode and the selected server are emptied.
        QCOMPARE(log.names(),
                 (QStringList{ u"isConnectedChanged"_s, u"proxyTagsChanged"_s,
                               u"autoRouteChanged"_s, u"selectedProxyChanged"_s }));
        QVERIFY(object->proxyTags().isEmpty());
        QVERIFY(object->selectedProxy().isEmpty());
        QVERIFY(!object->autoRoute());
        // The subscription and config.json outlive the disconnect, while the tags do not. That
        // explains the reconnect below: the core can start from the file, but without tags there
        // is nothing to choose and nothing to push, until selectSubscription is called again.
        QCOMPARE(object->selectedSubscription(), mainKey);
        QCOMPARE(configBytes(), config);
        QVERIFY(coreSelection().isEmpty());

        // Starting again without a new selection: the core runs, nothing is pushed.
        g_messages.clear();
        log.clear();
        object->ToggleConnection();
        QVERIFY(object->isConnected());
        QCOMPARE(log.names(), QStringList{ u"isConnectedChanged"_s });
        QCOMPARE(messagesContaining(u"proxy list is empty."_s), 1);
        QTest::qWait(700); // past the second push's delay: none may follow
        QCOMPARE(messagesContaining(u"[Service][SelectProxy]"_s), 0);
    }

    void coreFailureChangesNothing_data()
    {
        QTest::addColumn<bool>("whileConnected");
        QTest::addColumn<QByteArray>("failSwitch");
        // The enumeration travels through the data table as a plain int and is turned back when it
        // is assigned to g_nullAnswer.
        QTest::addColumn<int>("nullAnswer");
        QTest::addRow("start fails") << false << "SINGBOX_FAIL_START"_ba << int(NullAnswer::None);
        QTest::addRow("stop fails") << true << "SINGBOX_FAIL_STOP"_ba << int(NullAnswer::None);
        QTest::addRow("start answers null") << false << QByteArray() << int(NullAnswer::Start);
        QTest::addRow("stop answers null") << true << QByteArray() << int(NullAnswer::Stop);
    }

    void coreFailureChangesNothing()
    {
        QFETCH(bool, whileConnected);
        QFETCH(QByteArray, failSwitch);
        QFETCH(int, nullAnswer);

        auto object = whileConnected ? connectedService(u"[[cluster]]JP"_s)
                                     : std::make_unique<service>();
        QVERIFY(object);
        if (!whileConnected)
            QVERIFY(object->selectSubscription(mainKey));
        // Lets the repeated push pass before the snapshot is taken, so that no timer of the
        // connect falls between the two snapshots. The rows that are not connected do not wait.
        QTRY_VERIFY(!whileConnected || pushesOf(u"JP-01"_s) == 2);
        const QVariantMap before = snapshot(*object);
        SignalLog log(object.get());

        // Set only now, since the service in the stop rows had to connect normally first.
        if (!failSwitch.isEmpty())
            qputenv(failSwitch.constData(), "1");
        g_nullAnswer = NullAnswer(nullAnswer);
        object->ToggleConnection();
        // Only the report of a failed start changes (its texts: startFailureSaysWhy).
        QVariantMap after = snapshot(*object);
        // take removes the entry and checks it in one step: it must be empty after a failed stop
        // and filled after a failed start. The old values are then put back, so the comparison of
        // the two maps covers every other property.
        QCOMPARE(after.take(u"failure"_s).toString().isEmpty(), whileConnected);
        after.insert(u"failure"_s, before.value(u"failure"_s));
        after.insert(u"failureArguments"_s, before.value(u"failureArguments"_s));
        QCOMPARE(after, before);
        QCOMPARE(log.names(), whileConnected ? QStringList() : QStringList{ u"failureChanged"_s });
        // The real core must agree with the service: after a failed stop it still answers, after a
        // failed start it does not.
        QCOMPARE(coreSelection().isEmpty(), !whileConnected);

        // Nothing of the failure is remembered: the next toggle tries again.
        if (!failSwitch.isEmpty())
            qunsetenv(failSwitch.constData());
        g_nullAnswer = NullAnswer::None;
        // The same toggle now succeeds in the direction that failed before: the rows that were not
        // connected connect, the connected ones disconnect.
        object->ToggleConnection();
        QCOMPARE(object->isConnected(), !whileConnected);
        QCOMPARE(coreSelection().isEmpty(), whileConnected);
    }

    // A start that fails says why: the control address another program holds, or the core's
    // own answer; the log says so too. A start that succeeds clears the report.
    void startFailureSaysWhy_data()
    {
        QTest::addColumn<QString>("listenOn"); // another program's listener on port 9090
        QTest::addColumn<QString>("subscription");
        QTest::addColumn<QByteArray>("failSwitch");
        QTest::addColumn<bool>("nullAnswer");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("arguments");
        const QString main = mainKey;
        const QString unknown = subscriptionKey(u"not-stored"_s);
        QTest::addRow("port taken on 127.0.0.1")
                << u"127.0.0.1"_s << main << QByteArray() << false << u"connection_port_in_use"_s
                << QStringList{ u"127.0.0.1:9090"_s };
        QTest::addRow("port taken on every address")
                << u"any"_s << main << QByteArray() << false << u"connection_port_in_use"_s
                << QStringList{ u"127.0.0.1:9090"_s };
        // An unknown subscription gives the empty document "{}". The core refuses it for lack of
        // outbounds, and its own words are passed on as the argument.
        QTest::addRow("configuration refused")
                << QString() << unknown << QByteArray() << false << u"connection_core_refused"_s
                << QStringList{ u"missing section: outbounds"_s };
        QTest::addRow("core fails") << QString() << main << "SINGBOX_FAIL_START"_ba << false
                                    << u"connection_core_refused"_s
                                    << QStringList{ u"start failed (SINGBOX_FAIL_START)"_s };
        QTest::addRow("core answers null") << QString() << main << QByteArray() << true
                                           << u"connection_core_failed"_s << QStringList();
    }

    void startFailureSaysWhy()
    {
        QFETCH(QString, listenOn);
        QFETCH(QString, subscription);
        QFETCH(QByteArray, failSwitch);
        QFETCH(bool, nullAnswer);
        QFETCH(QString, failure);
        QFETCH(QStringList, arguments);

        QTcpServer other;
        // The listener must be in place before the toggle, and on the very port of the control
        // address, to make the start fail for this reason.
        if (!listenOn.isEmpty())
            QVERIFY(other.listen(listenOn == "any"_L1 ? QHostAddress(QHostAddress::Any)
                                                      : QHostAddress(listenOn),
                                 9090));
        if (!failSwitch.isEmpty())
            qputenv(failSwitch.constData(), "1");
        g_nullAnswer = nullAnswer ? NullAnswer::Start : NullAnswer::None;
        service object;
        QVERIFY(object.selectSubscription(subscription));
        QSignalSpy failureChanged(&object, &service::failureChanged);
        object.ToggleConnection();
        QVERIFY(!object.isConnected());
        QCOMPARE(failureChanged.size(), 1);
        QCOMPARE(object.failure(), failure);
        QCOMPARE(object.failureArguments(), arguments);
        QCOMPARE(messagesContaining(u"[Service][Start]: The core did not start:"_s), 1);
        if (!listenOn.isEmpty())
            QCOMPARE(messagesContaining(u"Another program uses 127.0.0.1:9090"_s), 1);

        // Every obstacle is taken away before the second attempt. The main subscription is
        // selected anew because one row used a key that is not stored.
        other.close();
        if (!failSwitch.isEmpty())
            qunsetenv(failSwitch.constData());
        g_nullAnswer = NullAnswer::None;
        QVERIFY(object.selectSubscription(mainKey));
        object.ToggleConnection();
        QVERIFY(object.isConnected());
        QCOMPARE(object.failure(), QString());
        QCOMPARE(object.failureArguments(), QStringList());
    }

    // What takes config.json's place after it was written (a pipe, a link to one or to a device,
    // a folder) is never handed to the core: the start is refused and says which file and why,
    // and a pipe is never opened (a program waiting to write into it stays waiting).
    void coreIsNeverHandedWhatIsNoFile_data()
    {
        // The expected reason describes what the path leads to, so a pipe and a link to a pipe
        // give the same words.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::addRow("a pipe") << u"pipe"_s << u"a pipe"_s;
        QTest::addRow("a link to a pipe") << u"link to a pipe"_s << u"a pipe"_s;
        QTest::addRow("a link to a device") << u"link to a device"_s << u"a device"_s;
        QTest::addRow("a folder") << u"folder"_s << u"a folder"_s;
    }

    void coreIsNeverHandedWhatIsNoFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        service object;
        QVERIFY(object.selectSubscription(mainKey));
        const QString path = configPath();
        const QByteArray native = QFile::encodeName(path);
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QByteArray pipe = QFile::encodeName(elsewhere.filePath(u"pipe"_s));
        // The regular file written by the selection has to go first; the pipe, link or folder is
        // then made under the same path.
        QVERIFY(QFile::remove(path));
        // Tries both ways of removal, as only one fits: unlink takes a pipe or a link and fails on
        // a folder, rmdir does the reverse. cleanup removes files only, so a folder left here
        // would block the config.json of later tests. The guard also runs when a check fails
        // early.
        const auto removePlace = qScopeGuard([&] {
            ::unlink(native.constData());
            ::rmdir(native.constData());
        });
        if (kind == u"pipe"_s) {
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        } else if (kind == u"link to a pipe"_s) {
            QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
            QVERIFY(::symlink(pipe.constData(), native.constData()) == 0);
        } else if (kind == u"link to a device"_s) {
            QVERIFY(::symlink("/dev/zero", native.constData()) == 0);
        } else {
            QVERIFY(QDir().mkdir(path));
        }
        std::optional<WaitingWriter> writer;
        // The writer waits on the pipe itself, also where config.json is a link to it. Opening a
        // pipe for reading lets a waiting writer through, so a writer still waiting shows that
        // nobody opened it.
        if (kind.contains(u"pipe"_s))
            writer.emplace(kind == u"pipe"_s ? native : pipe);

        object.ToggleConnection();
        QVERIFY2(!writer || !writer->wasLetThrough(), "the pipe was opened");
        QVERIFY(!object.isConnected());
        QCOMPARE(object.failure(), u"connection_config_unreadable"_s);
        QCOMPARE(object.failureArguments(), (QStringList{ QDir::toNativeSeparators(path), why }));
        // The two texts tell two cases apart: "did not start" is logged when the core was asked
        // and failed, "was not started" when the service refused before asking it.
        QCOMPARE(messagesContaining(u"[Service][Start]: The core did not start:"_s), 0);
        QCOMPARE(messagesContaining(u"[Service][Start]: The core was not started: "_s), 1);
    }

    void selectWhileConnected_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expectedRemembered");
        QTest::addColumn<QString>("expectedNextCluster");

        QTest::addRow("by hand") << u"[[auto]]"_s << false << u"HK-02"_s << u"[[cluster]]HK"_s
                                 << u"HK"_s;
        // The server picked by the automatic mode is not itself remembered: HK-01 is selected, but
        // [[auto]] is stored, so the next connect chooses freely and lands on US.
        QTest::addRow("automatic")
                << u"[[cluster]]JP"_s << true << u"HK-01"_s << u"[[auto]]"_s << u"US"_s;
        // JP has one server, so the random pick is JP-01 every time and the row stays repeatable.
        const QString countryTag = Clusters::pickRandom(Clusters::tagsInCluster(MainTags, u"JP"_s));
        QTest::addRow("country") << u"[[auto]]"_s << false << countryTag << u"[[cluster]]JP"_s
                                 << u"JP"_s;
    }

    void selectWhileConnected()
    {
        QFETCH(QString, initial);
        QFETCH(bool, automatic);
        QFETCH(QString, tag);
        QFETCH(QString, expectedRemembered);
        QFETCH(QString, expectedNextCluster);

        auto object = connectedService(initial);
        QVERIFY(object);
        const bool wasAuto = object->autoRoute();
        // The repeated push of the connect has to be over before the selection, so that the
        // signals and the core's state below belong to the selection alone.
        QTRY_COMPARE(pushesOf(object->selectedProxy()), 2);
        SignalLog log(object.get());

        QVERIFY(automatic ? object->selectProxyAuto(tag) : object->selectProxy(tag));
        QCOMPARE(object->selectedProxy(), tag);
        QCOMPARE(object->autoRoute(), automatic);
        // The signal is expected only when the mode really changes, as it does in all three rows;
        // the comparison would also suit a row that keeps its mode.
        QCOMPARE(log.names().contains(u"autoRouteChanged"_s), wasAuto != automatic);
        QCOMPARE(coreSelection(), tag);
        QCOMPARE(SubscribeHandler::getInstance()->recallSelectionForSubscription(mainKey),
                 expectedRemembered);

        // The next connect starts from what was remembered.
        object->ToggleConnection();
        // The disconnect emptied the tags, so the subscription must be selected again; without
        // that the core would start but no server would be chosen.
        QVERIFY(object->selectSubscription(mainKey));
        object->ToggleConnection();
        QVERIFY(object->isConnected());
        // Compares the country and not the server: a remembered HK may lead to HK-01 or HK-02.
        QCOMPARE(Clusters::clusterFromTag(object->selectedProxy()), expectedNextCluster);
        QCOMPARE(object->autoRoute(), automatic);
        QCOMPARE(coreSelection(), object->selectedProxy());
    }

    void selectRefusesUnknownTag()
    {
        auto object = connectedService(u"[[cluster]]JP"_s);
        QVERIFY(object);
        SubscribeHandler *handler = SubscribeHandler::getInstance();
        const int revision = handler->rememberedSelectionRevision();
        SignalLog log(object.get());

        // Tags are compared with their case, so hk-01 is not HK-01. An unchanged revision shows
        // that a refused tag was not remembered either.
        QVERIFY(!object->selectProxy(u"hk-01"_s));
        QVERIFY(!object->selectProxyAuto(u"XX-99"_s));
        QCOMPARE(handler->rememberedSelectionRevision(), revision);
        QVERIFY(log.names().isEmpty());
        QCOMPARE(object->selectedProxy(), u"JP-01"_s);

        // After a disconnect the lists are empty, so nothing is accepted.
        object->ToggleConnection();
        QVERIFY(!object->selectProxy(u"HK-01"_s));
        QCOMPARE(handler->rememberedSelectionRevision(), revision);
    }

    void selectWhileDisconnected()
    {
        service object;
        QVERIFY(object.selectSubscription(mainKey));
        SubscribeHandler *handler = SubscribeHandler::getInstance();
        SignalLog log(&object);

        QVERIFY(object.selectProxy(u"HK-01"_s));
        QCOMPARE(log.names(), QStringList{ u"selectedProxyChanged"_s });
        const int revision = handler->rememberedSelectionRevision();
        log.clear();
        QVERIFY(object.selectProxy(u"HK-01"_s));
        QVERIFY(log.names().isEmpty());
        // Choosing the same server again sends no signal but is still remembered, which raises the
        // revision by one although the stored value stays the same.
        QCOMPARE(handler->rememberedSelectionRevision(), revision + 1);
        QCOMPARE(handler->recallSelectionForSubscription(mainKey), u"[[cluster]]HK"_s);
        // Without a connection the choice is kept and shown, but no request goes to the core.
        QCOMPARE(messagesContaining(u"[Service][SelectProxy]"_s), 0);
    }

    void selectProxyAutoTwice()
    {
        service object;
        QVERIFY(object.selectSubscription(mainKey));
        QSignalSpy autoRouteChanged(&object, &service::autoRouteChanged);
        QVERIFY(object.selectProxyAuto(u"US-VIP-01"_s));
        QVERIFY(object.selectProxyAuto(u"HK-01"_s));
        // Two automatic selections with different servers give one signal, because the mode
        // changes with the first and stays on with the second.
        QCOMPARE(autoRouteChanged.count(), 1);
        QVERIFY(object.autoRoute());
    }

    void tagWithQuoteAndBackslash()
    {
        SubscribeHandler::getInstance()->rememberSelection(quoteKey, u"[[auto]]"_s);
        service object;
        QVERIFY(object.selectSubscription(quoteKey));
        object.ToggleConnection();
        QVERIFY(object.isConnected());
        QCOMPARE(object.selectedProxy(), QuoteTag);
        // The tag goes through the share link, config.json, the body of the push and the core's
        // answer. It comes back unchanged only if each of these steps escapes the quotes and the
        // backslash properly.
        QCOMPARE(pushesOf(QuoteTag), 1);
        QCOMPARE(coreSelection(), QuoteTag);
    }

    // Servers named like the built-in outbounds, or like each other, all reach the core: it
    // accepts the configuration and its selector offers every one of them.
    void duplicateAndBuiltInNamesReachTheCore()
    {
        const QString key = subscriptionKey(u"names"_s);
        const QStringList names{ u"proxy"_s, u"direct"_s, u"urltest"_s, u"HK-01"_s, u"HK-01"_s,
                                 u"JP"_s,    u"JP"_s,     u"JP"_s,      QString(),  QString() };
        QVERIFY(SubscriptionHandler::getInstance()->addSubContent(QUrl(key), shareLinkList(names)));
        SubscribeHandler::getInstance()->rememberSelection(key, u"[[auto]]"_s);
        service object;
        QVERIFY(object.selectSubscription(key));
        const QStringList tags = object.proxyTags();
        QCOMPARE(tags.size(), names.size());
        // A name already taken gets the next free number: proxy becomes proxy-2 because the
        // selector holds that name, the second HK-01 becomes HK-01-2, and three JP become JP, JP-2
        // and JP-3. The two servers without a name are not compared by tag here; the size check
        // above and the loop below cover them.
        QCOMPARE(tags.mid(0, 8),
                 (QStringList{ u"proxy-2"_s, u"direct-2"_s, u"urltest-2"_s, u"HK-01"_s,
                               u"HK-01-2"_s, u"JP"_s, u"JP-2"_s, u"JP-3"_s }));

        object.ToggleConnection();
        QVERIFY(object.isConnected());
        const QJsonObject proxies
                = coreRequest("GET", u"/proxies"_s).value("proxies"_L1).toObject();
        const QJsonObject selector = proxies.value("proxy"_L1).toObject();
        QCOMPARE(selector.value("type"_L1).toString().toLower(), u"selector"_s);
        QCOMPARE(selector.value("all"_L1).toArray(), QJsonArray::fromStringList(tags));
        for (const QString &tag : tags)
            QVERIFY2(proxies.contains(tag), qPrintable(tag));
        // Selecting a renamed server shows that the new tag is a working member of the selector
        // and not just listed.
        QCOMPARE(setCoreSelection(u"JP-3"_s), 204);
        QCOMPARE(coreSelection(), u"JP-3"_s);
    }

    void controlApiFailures_data()
    {
        QTest::addColumn<QString>("coreAddress");
        QTest::addColumn<QString>("coreSecret");
        QTest::addColumn<bool>("connectionError");
        QTest::addRow("wrong secret") << u"127.0.0.1:9090"_s << u"another-secret"_s << false;
        QTest::addRow("connection refused") << u"127.0.0.1:9091"_s << QString() << true;
    }

    void controlApiFailures()
    {
        QFETCH(QString, coreAddress);
        QFETCH(QString, coreSecret);
        QFETCH(bool, connectionError);

        SubscribeHandler::getInstance()->rememberSelection(mainKey, u"[[cluster]]JP"_s);
        service object;
        QVERIFY(object.selectSubscription(mainKey));
        // The file is changed between the selection and the start, so the core listens with
        // another address or secret than the service uses for its pushes. The core starts
        // normally, and only the control requests fail.
        QJsonObject config = configJson();
        QJsonObject experimental = config.value("experimental"_L1).toObject();
        QJsonObject api = clashApi(config);
        // A null secret in the data row means that the secret stays as the service wrote it, so
        // that row differs in the address alone.
        if (coreSecret.isNull())
            coreSecret = api.value("secret"_L1).toString();
        api.insert("external_controller"_L1, coreAddress);
        api.insert("secret"_L1, coreSecret);
        experimental.insert("clash_api"_L1, api);
        config.insert("experimental"_L1, experimental);
        writeConfigJson(config);

        object.ToggleConnection();
        // A failed push does not undo the connect: the service counts as connected because the
        // core started, and shows the server it meant to select.
        QVERIFY(object.isConnected());
        QCOMPARE(object.selectedProxy(), u"JP-01"_s);
        QCOMPARE(messagesContaining(u"Failed to select proxy: "_s), 1);
        QCOMPARE(messagesContaining(u"Connection error - is sing-box running?"_s),
                 connectionError ? 1 : 0);

        // A failed push still shows and remembers the choice; the core keeps its server.
        QVERIFY(!object.selectProxy(u"HK-02"_s));
        QCOMPARE(object.selectedProxy(), u"HK-02"_s);
        QCOMPARE(SubscribeHandler::getInstance()->recallSelectionForSubscription(mainKey),
                 u"[[cluster]]HK"_s);
        // Asked at the core's changed address with its changed secret. It still uses HK-01, the
        // first member of the selector, since neither JP-01 nor HK-02 ever reached it.
        QCOMPARE(coreSelection(coreAddress, coreSecret), u"HK-01"_s);
        QCOMPARE(pushesOf(u"HK-02"_s), 0);
    }

    void privilegeProperties()
    {
        service object;
        Privilege::Testing::setElevated(false);
        QVERIFY(!object.property("hasPrivileges").toBool());
        Privilege::Testing::setElevated(true);
        QVERIFY(object.property("hasPrivileges").toBool());
        // What the machine offers to grant root (a desktop with polkit, then only sudo).
        Privilege::Testing::setMachine(Privilege::Machine{ true, true, false });
        QVERIFY(object.property("canRequestPrivileges").toBool());
        QVERIFY(!object.property("usesNativeVpnApi").toBool());
        QVERIFY(!object.property("requiresPasswordInput").toBool());
        QCOMPARE(object.property("elevationExplanation").toString(),
                 Privilege::getElevationExplanation());
        Privilege::Testing::setMachine(Privilege::Machine{ false, false, true });
        QVERIFY(object.property("canRequestPrivileges").toBool());
        QVERIFY(object.property("requiresPasswordInput").toBool());
        // Given back here because cleanup resets the elevation and the launcher but not the
        // machine.
        Privilege::Testing::setMachine(std::nullopt);
    }

    void setTunEnabled_data()
    {
        QTest::addColumn<bool>("startOn");
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<bool>("value");
        QTest::addColumn<bool>("withTags");
        QTest::addColumn<bool>("accepted");

        QTest::addRow("on without rights") << false << false << true << true << false;
        QTest::addRow("on with rights") << false << true << true << true << true;
        QTest::addRow("on with rights, no tags") << false << true << true << false << true;
        QTest::addRow("off without rights") << true << false << false << true << true;
        // Setting the value it already has is not accepted as a change: no signal, no new
        // config.json, and tunEnabled stays on.
        QTest::addRow("on twice") << true << true << true << true << false;
    }

    void setTunEnabled()
    {
        QFETCH(bool, startOn);
        QFETCH(bool, elevated);
        QFETCH(bool, value);
        QFETCH(bool, withTags);
        QFETCH(bool, accepted);

        service object;
        if (startOn) {
            // Switching TUN on needs the rights, so they are granted for this step; the row's own
            // value replaces them afterwards. This is how "off without rights" can begin with TUN
            // on.
            Privilege::Testing::setElevated(true);
            object.setTunEnabled(true);
            QVERIFY(object.tunEnabled());
        }
        Privilege::Testing::setElevated(elevated);
        QVERIFY(object.selectSubscription(withTags ? mainKey : subscriptionKey(u"none"_s)));
        // Removed so that its return shows whether the switch wrote it. The unknown subscription
        // of the row without tags had written its empty document here as well.
        QVERIFY(QFile::remove(configPath()));
        g_messages.clear();
        SignalLog log(&object);

        // Goes through the property, as a bound view would, and not through the setter that the
        // preparation above calls.
        object.setProperty("tunEnabled", value);
        QCOMPARE(object.tunEnabled(), accepted ? value : startOn);
        QCOMPARE(log.names(), accepted ? QStringList{ u"tunEnabledChanged"_s } : QStringList());
        const bool refused = value && !elevated;
        QCOMPARE(messagesContaining(u"[Service] TUN mode requested but no privileges"_s),
                 refused ? 1 : 0);
        // A new file needs both an accepted change and a selected subscription with tags. Without
        // tags the switch is only kept for the next selection.
        QCOMPARE(QFile::exists(configPath()), accepted && withTags);
        if (accepted && withTags)
            QCOMPARE(inboundType(configJson()), value ? u"tun"_s : u"mixed"_s);
    }

    void tunSwitchWhileConnected()
    {
        Privilege::Testing::setElevated(true);
        auto object = connectedService(u"[[cluster]]JP"_s);
        QVERIFY(object);
        QCOMPARE(inboundType(configJson()), u"mixed"_s);
        object->setTunEnabled(true);
        QCOMPARE(inboundType(configJson()), u"tun"_s);
        QVERIFY(object->isConnected());
        QCOMPARE(coreSelection(), u"JP-01"_s); // the core runs on, not restarted
    }

    void requestPrivileges_data()
    {
        QTest::addColumn<bool>("withPassword");
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<bool>("launchStarts");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("launched");
        for (const bool withPassword : { false, true }) {
            // Both ways of asking for rights share the same three cases; the suffix keeps the row
            // names apart.
            const char *variant = withPassword ? " (with password)" : "";
            QTest::addRow("already elevated%s", variant)
                    << withPassword << true << true << true << false;
            QTest::addRow("elevated copy started%s", variant)
                    << withPassword << false << true << true << true;
            QTest::addRow("launch refused%s", variant)
                    << withPassword << false << false << false << true;
        }
    }

    void requestPrivileges()
    {
        QFETCH(bool, withPassword);
        QFETCH(bool, elevated);
        QFETCH(bool, launchStarts);
        QFETCH(bool, result);
        QFETCH(bool, launched);

        QList<std::pair<QString, QStringList>> launches;
        Privilege::Testing::setElevated(elevated);
        // Replaces the launch of a real process: the call is recorded, and the row decides whether
        // it counts as started. With the rights already present nothing may be launched, yet the
        // request still succeeds.
        Privilege::Testing::setLauncher([&](const QString &program, const QStringList &arguments) {
            launches.append({ program, arguments });
            return launchStarts;
        });
        service object;
        QSignalSpy hasPrivilegesChanged(&object, &service::hasPrivilegesChanged);

        QCOMPARE(withPassword ? object.requestPrivilegesWithPassword(u"pw"_s)
                              : object.requestPrivileges(),
                 result);
        QCOMPARE(hasPrivilegesChanged.count(), result && launched ? 1 : 0);
        QCOMPARE(launches.size(), launched ? 1 : 0);
        if (launched) {
            QCOMPARE(launches.first().first, QCoreApplication::applicationFilePath());
            // The arguments are the same with and without a password, so the password does not
            // show up in the command line of the copy.
            QCOMPARE(launches.first().second, QStringList{ u"--tun-enabled"_s });
        }
    }

    void pendingConnectionIsProtected()
    {
        service object;
        object.preparePendingConnection(mainKey);
        const QString stored = rawSetting(PendingKey);
        QVERIFY(!stored.isEmpty());
        // The key is an address that contains the subscription token, so the stored text must not
        // show it.
        QVERIFY(!stored.contains(MainToken));
        QCOMPARE(SecureStore::readSecret(PendingKey), mainKey);

        object.clearPendingConnection();
        QVERIFY(!openAppSettings()->contains(PendingKey));
    }

    void pendingConnectionAcrossRestart()
    {
        QStringList launchedArguments;
        Privilege::Testing::setLauncher([&](const QString &, const QStringList &arguments) {
            launchedArguments = arguments;
            return true;
        });
        SubscribeHandler::getInstance()->rememberSelection(mainKey, u"[[cluster]]JP"_s);

        // The process without rights stores the connection and starts the elevated copy.
        Privilege::Testing::setElevated(false);
        {
            service before;
            QVERIFY(!before.getHasPrivileges());
            before.preparePendingConnection(mainKey);
            QVERIFY(before.requestPrivileges());
            QCOMPARE(launchedArguments, QStringList{ u"--tun-enabled"_s });
        }

        // The elevated copy switches TUN on and resumes the connection, once.
        Privilege::Testing::setElevated(true);
        service after;
        QSignalSpy resumed(&after, &service::pendingConnectionResumeStarted);
        after.setTunEnabled(true);
        QVERIFY(after.tunEnabled());
        // No subscription is selected yet, so switching TUN on writes nothing. The configuration
        // comes with the resume and then already has the tun inbound.
        QVERIFY(!QFile::exists(configPath()));

        QVERIFY(after.resumePendingConnection());
        QCOMPARE(resumed.count(), 1);
        QCOMPARE(resumed.first().first().toString(), mainKey);
        QVERIFY(after.isConnected());
        QCOMPARE(after.selectedSubscription(), mainKey);
        QCOMPARE(inboundType(configJson()), u"tun"_s);
        QCOMPARE(coreSelection(), u"JP-01"_s);
        QVERIFY(!openAppSettings()->contains(PendingKey));
        QCOMPARE(messagesContaining(u"Resuming pending connection for: "_s), 1);
        QCOMPARE(messagesContaining(MainToken), 0);

        // The entry is gone after the first resume, so a second call finds nothing, returns false
        // and sends no signal.
        QVERIFY(!after.resumePendingConnection());
        QCOMPARE(resumed.count(), 1);
    }

    void resumePendingConnection_data()
    {
        QTest::addColumn<QString>("pending"); // empty: nothing pending
        QTest::addColumn<bool>("legacyPlain");
        QTest::addColumn<bool>("connectedBefore");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("resumeSignal");

        const QString unknown = subscriptionKey(u"gone"_s);
        QTest::addRow("nothing pending") << QString() << false << false << false << false;
        QTest::addRow("legacy plain value")
                << subscriptionKey(MainToken) << true << false << true << true;
        // Never a start on an empty configuration: the key is dropped and nothing starts.
        QTest::addRow("subscription no longer stored")
                << unknown << false << false << false << false;
        QTest::addRow("already connected")
                << subscriptionKey(MainToken) << false << true << true << true;
    }

    void resumePendingConnection()
    {
        QFETCH(QString, pending);
        QFETCH(bool, legacyPlain);
        QFETCH(bool, connectedBefore);
        QFETCH(bool, result);
        QFETCH(bool, resumeSignal);

        auto object = connectedBefore ? connectedService(u"[[cluster]]JP"_s)
                                      : std::make_unique<service>();
        QVERIFY(object);
        if (connectedBefore) {
            // Let the second push pass, then move the core: a restart would undo the move.
            QTRY_COMPARE(pushesOf(u"JP-01"_s), 2);
            // Moves the core to HK-02 past the service. If it still uses HK-02 at the end, the
            // resume neither restarted the core nor pushed a server.
            QCOMPARE(setCoreSelection(u"HK-02"_s), 204);
        }
        if (legacyPlain) {
            auto settings = openAppSettings();
            settings->setValue(PendingKey, pending);
            settings->sync();
        } else if (!pending.isEmpty()) {
            // The service stores the key itself in this case, so it lies there protected; the
            // branch above writes plain text instead.
            object->preparePendingConnection(pending);
        }
        // Must come after the connect, which needs the file. Its return afterwards marks the rows
        // in which the resume selected the subscription.
        QFile::remove(configPath());
        QSignalSpy resumed(object.get(), &service::pendingConnectionResumeStarted);

        QCOMPARE(object->resumePendingConnection(), result);
        QCOMPARE(resumed.count(), resumeSignal ? 1 : 0);
        QCOMPARE(QFile::exists(configPath()), resumeSignal);
        // The entry is dropped in every row, also when the subscription is no longer stored, so a
        // resume that cannot work is not tried again at each start.
        QVERIFY(!openAppSettings()->contains(PendingKey));
        if (resumeSignal)
            QCOMPARE(object->selectedSubscription(), pending);
        if (connectedBefore)
            QCOMPARE(coreSelection(), u"HK-02"_s);
    }

    void loadSubscription_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("refused");
        QTest::addRow("list downloaded") << 200 << false;
        QTest::addRow("server error") << 500 << false;
        QTest::addRow("connection refused") << 0 << true;
    }

    void loadSubscription()
    {
        QFETCH(int, status);
        QFETCH(bool, refused);

        FakeBackend backend;
        QVERIFY(backend.isListening());
        // The link in the middle is of a kind the service does not handle. It must be skipped with
        // one message, without stopping the two good links around it, and its text must not be
        // logged.
        const QByteArray list
                = (ssLink(u"LD-01"_s) + "\nvmess://secret-link@1.2.3.4:443\n" + ssLink(u"LD-02"_s))
                          .toBase64();
        backend.on("GET", u"/load"_s,
                   FakeBackend::Reply::text(status == 200 ? list : "oops", status));
        QUrl url = backend.url(u"/load"_s);
        // Gives each row an address of its own and with it an own key in the store, so the list
        // saved by the first row cannot be found by the rows that are meant to fail.
        url.setQuery(u"token=load-%1-%2"_s.arg(status).arg(refused));
        // Points the request at port 1, where no server is expected, so the connection is refused
        // and there is no HTTP status at all.
        if (refused)
            url.setPort(1);

        service object;
        QSignalSpy tagsChanged(&object, &service::proxyTagsChanged);
        object.LoadSubscription(url.toString());

        const bool loaded = status == 200 && !refused;
        const QStringList expected = loaded ? QStringList{ u"LD-01"_s, u"LD-02"_s } : QStringList();
        QCOMPARE(object.proxyTags(), expected);
        // The signal comes once for each server taken from the list: two for LD-01 and LD-02, none
        // when the download fails.
        QCOMPARE(tagsChanged.count(), expected.size());
        QCOMPARE(SubscriptionHandler::getInstance()->getSubscription(url.toString()).tags,
                 expected);
        QCOMPARE(QFile::exists(configPath()), loaded);
        QCOMPARE(messagesContaining(u"Cannot handle url: "_s), loaded ? 1 : 0);
        QCOMPARE(messagesContaining(u"vmess://"_s), 0);
        QCOMPARE(
                messagesContaining(u"[Service][LoadSubscription]: Failed to load subscription: "_s),
                loaded ? 0 : 1);
        QCOMPARE(messagesContaining(u"[Service][LoadSubscription]: Connection error"_s),
                 refused ? 1 : 0);
        if (loaded) {
            const QJsonObject config = configJson();
            QCOMPARE(clashApi(config).value("external_controller"_L1).toString(),
                     u"127.0.0.1:9090"_s);
            // The secret goes into config.json only, never into the stored configuration.
            const QString secret = SecureStore::readSecret(SecretKey);
            QCOMPARE(clashApi(config).value("secret"_L1).toString(), secret);
            // The database file and its write-ahead log.
            for (const QString &name : { u"db/app.db"_s, u"db/app.db-wal"_s }) {
                QFile database(QDir(dataDir()).filePath(name));
                // Only the write-ahead log may be missing, as SQLite does not keep it at all
                // times. A missing database file fails the test, because searching nothing would
                // prove nothing.
                if (!database.open(QIODevice::ReadOnly)) {
                    QVERIFY(name.endsWith(u"-wal"_s));
                    continue;
                }
                QVERIFY(!database.readAll().contains(secret.toUtf8()));
            }
        }
    }

    // A start waits on the core's control address with the event loop running; a second toggle
    // arriving then (a click, the tray) must not stop the core under the start that is still
    // choosing its route, nor leave the service "Connected" without a core.
    void toggleDuringAStartIsIgnored()
    {
        SubscribeHandler::getInstance()->rememberSelection(mainKey, u"[[cluster]]JP"_s);
        auto object = std::make_unique<service>();
        QVERIFY(object->selectSubscription(mainKey));
        int toggledWithin = 0;
        // A timer of zero fires as soon as the event loop runs, and that first happens inside the
        // toggle below. The counter proves it: already 1 when that call returns.
        QTimer::singleShot(0, object.get(), [&] {
            ++toggledWithin;
            object->ToggleConnection();
        });
        object->ToggleConnection();
        QCOMPARE(toggledWithin, 1); // the second toggle came while the first pushed its choice
        QVERIFY(object->isConnected());
        QCOMPARE(object->selectedProxy(), u"JP-01"_s);
        QCOMPARE(coreSelection(), u"JP-01"_s);
        // The second toggle must not have led to a disconnect in between, which the final state
        // alone would not show.
        QCOMPARE(messagesContaining(u"[Service][Disconnected]"_s), 0);

        // Once the start is finished, a toggle works normally again, so the block ends with the
        // start.
        object->ToggleConnection();
        QVERIFY(!object->isConnected());
    }

    // A switch waits for the core's answer with the event loop running. Another subscription
    // started meanwhile stops the core and the switch fails: its choice stays remembered for the
    // subscription it was made on, and the other keeps its own.
    void switchFailingAfterAnotherStartStaysWithItsSubscription_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expectedRemembered");
        QTest::addRow("country") << false << u"JP-01"_s << u"[[cluster]]JP"_s;
        QTest::addRow("automatic") << true << u"US-VIP-01"_s << u"[[auto]]"_s;
    }

    void switchFailingAfterAnotherStartStaysWithItsSubscription()
    {
        QFETCH(bool, automatic);
        QFETCH(QString, tag);
        QFETCH(QString, expectedRemembered);

        // A second subscription with servers in other countries, so every tag and remembered value
        // below tells which of the two it belongs to.
        const QString otherKey = subscriptionKey(u"tok-other-0d4e"_s);
        QVERIFY(SubscriptionHandler::getInstance()->addSubContent(
                QUrl(otherKey), shareLinkList({ u"DE-01"_s, u"GB-01"_s })));
        SubscribeHandler *handler = SubscribeHandler::getInstance();
        handler->rememberSelection(otherKey, u"[[cluster]]GB"_s);
        auto object = connectedService(u"[[cluster]]HK"_s);
        QVERIFY(object);

        // Runs while the switch waits: the other subscription is started as its power button
        // does it.
        bool startedWhileWaiting = false;
        // Makes the core hold back its answers, so the switch is still waiting when the timer's
        // function runs.
        qputenv("SINGBOX_HOLD_ANSWERS", "1");
        QTimer::singleShot(0, object.get(), [&] {
            // The steps depend on their order: the first toggle stops the core under the waiting
            // switch, then the answers are released so that the new start gets its own, then the
            // other subscription is selected and started. The flag turns true only if the stop and
            // the selection both worked.
            object->ToggleConnection();
            qunsetenv("SINGBOX_HOLD_ANSWERS");
            startedWhileWaiting = !object->isConnected() && object->selectSubscription(otherKey);
            object->ToggleConnection();
        });
        QVERIFY(!object->switchProxy(tag, automatic));
        QVERIFY(startedWhileWaiting);

        QVERIFY(object->isConnected());
        QCOMPARE(object->selectedSubscription(), otherKey);
        QCOMPARE(object->selectedProxy(), u"GB-01"_s);
        QCOMPARE(coreSelection(), u"GB-01"_s);
        // The failed switch is remembered under the subscription that was selected when it was
        // made. Looking that up only after the wait would have stored it under the other key and
        // replaced its GB.
        QCOMPARE(handler->recallSelectionForSubscription(mainKey), expectedRemembered);
        QCOMPARE(handler->recallSelectionForSubscription(otherKey), u"[[cluster]]GB"_s);
    }

    // Runs last: nothing of this run put the secret or a subscription token into an output.
    void secretsStayOutOfOutputs()
    {
        const QString secret = SecureStore::readSecret(SecretKey);
        QVERIFY(!secret.isEmpty());
        QFile log(QDir(dataDir()).filePath(u"log.txt"_s));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logText = QString::fromUtf8(log.readAll());
        // Shows first that requests to the core really are logged in this file; without that,
        // finding no secret in it would mean little.
        QVERIFY(logText.contains(u"127.0.0.1:9090/proxies/proxy"_s));
        for (const QString &value : { secret, MainToken, QuoteToken }) {
            QVERIFY2(!logText.contains(value), qPrintable(value));
            for (const QString &message : std::as_const(g_allMessages))
                QVERIFY2(!message.contains(value), qPrintable(message));
        }
    }
};

// Creates a QCoreApplication, which the event loop, timers and network requests of the tests need,
// without a graphical session.
QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
