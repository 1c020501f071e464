// The demo operator: a small stand-alone backend on 127.0.0.1 built on the tests' fake backend.
// It serves the version manifest, the demo account with two subscriptions, a plan catalogue with
// a coupon, a payment page that marks orders paid, support tickets that staff answer, and
// announcements with a pop-up. Two more accounts keep data of their own: a second one with one
// subscription and nothing else, and one whose subscription holds 20,000 servers. Everything
// lives in memory and is gone when it stops.
#include "fakeBackend.h"
#include "testsupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Looked up through accountOf(), which trims and lowercases what it is given, so the addresses
// here must stay in lower case: one with a capital letter would be a map key that no sign-in
// reaches.
const QString kEmail = u"demo@dravelmont.test"_s;
const QString kPassword = u"demo1234"_s;
const QString kSecondEmail = u"second@dravelmont.test"_s;
// It holds a space and signs with a meaning of their own in URLs and forms. Sign-in compares the
// whole text exactly, so a client has to carry them through its JSON body unchanged.
const QString kSecondPassword = u"Sec0nd pass/+%&word"_s;
const QString kLargeEmail = u"large@dravelmont.test"_s;
const QString kLargePassword = u"large-20000"_s;
// A multiple of 20, so that manyShareLinks() gives each of its twenty countries the same number of
// servers.
const int kLargeNodes = 20000;
// Compared without regard to case, after the blanks around the typed code are trimmed.
const QString kCoupon = u"DEMO20"_s; // 20 % off
// No mail is sent: send_code answers success without sending anything, and registration, reset and
// the code check take this fixed code.
const QString kVerificationCode = u"123456"_s;
const int kCouponPercent = 20;
const int kSlowPreviewMs = 2500; // the price preview of Standard's three months
// In seconds and 64 bits wide, so that products such as 360 * kDay are computed in qint64 before
// they are added to a time.
const qint64 kDay = 24 * 3600;

// Seconds since the epoch, the unit of the start, expiry, created and updated times here and in
// the JSON replies.
qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// A session token whose payload carries the "exp" claim the client reads (30 days ahead).
QString makeToken(int serial)
{
    // One part of a token: base64 in the alphabet meant for URLs, without the padding signs at its
    // end, as the parts of a JWT are written.
    const auto part = [](const QByteArray &json) {
        return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    // The serial keeps two tokens made within the same second apart, as their "exp" would be
    // equal. That matters because signedIn() tells accounts apart by their token's text.
    const QByteArray payload = "{\"sub\":\"demo\",\"n\":" + QByteArray::number(serial)
            + ",\"exp\":" + QByteArray::number(now() + 30 * kDay) + "}";
    // Three parts joined by dots, as a JWT has them. The last is a fixed word and no signature:
    // signedIn() compares the whole text with the stored token and decodes nothing.
    return QString::fromLatin1(part("{\"alg\":\"none\",\"typ\":\"JWT\"}") + '.' + part(payload)
                               + ".demo");
}

// One entry of the catalogue. The ids carry meaning elsewhere: 1 gets the smaller traffic
// allowance and the slow preview, 2 the VIP servers, 3 the higher device limit. Renumbering a plan
// means changing those places too.
struct Plan
{
    int id;
    QString name;
    QString description;
    int unitPrice; // cents per month
    QStringList countries;
    int serversPerCountry;
};

// Id 0 must stay free: priced() uses it for a renewal whose subscription is not found. The vector
// is const, so the pointers planById() hands out stay valid while the program runs.
const std::vector<Plan> kPlans = {
    { 1,
      u"Standard"_s,
      u"Everyday browsing in eight countries, 200 GB a month"_s,
      599,
      { u"US"_s, u"JP"_s, u"SG"_s, u"DE"_s, u"GB"_s, u"HK"_s, u"NL"_s, u"CA"_s },
      2 },
    { 2,
      u"Premium"_s,
      u"Every country, VIP routes and 1 TB a month"_s,
      1199,
      { u"US"_s, u"JP"_s, u"SG"_s, u"DE"_s, u"GB"_s, u"HK"_s, u"TW"_s, u"KR"_s, u"FR"_s, u"AU"_s,
        u"CA"_s, u"NL"_s },
      2 },
    { 3, u"Family"_s, u"Premium for up to five devices"_s, 1999, { u"US"_s, u"JP"_s, u"DE"_s }, 1 },
};

// Null for an unknown id. Callers that pass the plan id of a stored subscription or order use the
// result unchecked, so a stored plan id has to be one from kPlans.
const Plan *planById(int id)
{
    const auto it = std::find_if(kPlans.cbegin(), kPlans.cend(),
                                 [id](const Plan &p) { return p.id == id; });
    return it == kPlans.cend() ? nullptr : &*it;
}

// Share links of a plan's servers: VLESS and Shadowsocks by turns; Premium's second server in
// each country is a VIP route. The hosts are reserved names: the stand-in core carries no traffic.
QByteArray shareLinks(const Plan &plan)
{
    // The counter n runs on across the countries and picks the protocol. With two servers a
    // country, the first is VLESS and the second Shadowsocks, so Premium's VIP servers are
    // Shadowsocks ones. Family has one a country: US is VLESS, JP Shadowsocks, DE VLESS.
    QStringList links;
    int n = 0;
    for (const QString &country : plan.countries) {
        for (int i = 1; i <= plan.serversPerCountry; ++i, ++n) {
            const bool vip = plan.id == 2 && i == 2;
            // For example "US-02" on Standard and "US-VIP-02" on Premium. An ordinary server gets
            // an empty string in the middle place, and the number is padded to two digits.
            const QString tag = u"%1-%2%3"_s.arg(country, vip ? u"VIP-"_s : QString())
                                        .arg(i, 2, 10, QLatin1Char('0'));
            const QString host = u"%1%2.demo.invalid"_s.arg(country.toLower()).arg(i);
            const QString fragment = QString::fromLatin1(QUrl::toPercentEncoding(tag));
            // The number goes in first and fills the last twelve digits of the UUID, so each link
            // of the plan has its own. The next call then fills %2 in both its places, address and
            // sni, with the host, and %3 with the name.
            if (n % 2 == 0)
                links << u"vless://00000000-0000-4000-8000-%1@%2:443?security=tls&sni=%2#%3"_s
                                 .arg(n, 12, 10, QLatin1Char('0'))
                                 .arg(host, fragment);
            else
                links << u"ss://%1@%2:8388#%3"_s.arg(
                        QString::fromLatin1(QByteArray("aes-256-gcm:demo-password").toBase64()),
                        host, fragment);
        }
    }
    // The lines are joined first and encoded as one block, so a reader has to decode the whole
    // body before it can split it into links.
    return links.join(u'\n').toUtf8().toBase64();
}

// A subscription of many servers: 1,000 in each of twenty countries, VLESS and Shadowsocks by
// turns.
QByteArray manyShareLinks(int count)
{
    // Twenty entries, the number that n is divided by below; a longer or shorter list needs both
    // divisions changed with it.
    static const char *const countries[]
            = { "US", "JP", "SG", "DE", "GB", "HK", "TW", "KR", "FR", "AU",
                "CA", "NL", "SE", "CH", "IT", "ES", "BR", "IN", "PL", "FI" };
    QByteArray links;
    links.reserve(count * 96);
    const QByteArray ssUser = QByteArray("aes-256-gcm:demo-password").toBase64();
    for (int n = 0; n < count; ++n) {
        // The remainder picks the country and the quotient the number in it: n = 0 is US-0001, n =
        // 19 is FI-0001, n = 20 is US-0002 and n = 19,999 is FI-1000. No two values of n share a
        // name.
        const QByteArray country = countries[n % 20];
        const QByteArray number = QByteArray::number(n / 20 + 1).rightJustified(4, '0');
        const QByteArray host = country.toLower() + number + ".demo.invalid";
        // The separator goes before each link but the first, so the text does not end in an empty
        // line.
        if (n)
            links += '\n';
        // Twenty is even, so a country keeps one protocol throughout: the US servers (n = 0, 20,
        // 40) are VLESS, the Japanese ones (n = 1, 21, 41) Shadowsocks. The turns are between
        // neighbouring lines, not within a country.
        if (n % 2 == 0)
            links += "vless://00000000-0000-4000-8000-"
                    + QByteArray::number(n).rightJustified(12, '0') + '@' + host
                    + ":443?security=tls&sni=" + host + '#' + country + '-' + number;
        else
            links += "ss://" + ssUser + '@' + host + ":8388#" + country + '-' + number;
    }
    return links.toBase64();
}

// What an account holds of a plan. Its token is separate from the session token: /api/subscribe
// finds the server list by it alone, without a sign-in. The plan id must be one from kPlans.
struct Subscription
{
    int id;
    int planId;
    QString token;
    qint64 start;
    qint64 expire;
    // Last and with a default, so that the entries written without it keep the plan's own servers.
    int servers = 0; // when set, that many servers instead of the plan's
};

// Begins in priced(), which fills in the plan and the money; placeOrder() adds the number, status
// and time and stores it under its number; markPaid() ends its pending state.
struct Order
{
    QString orderNo;
    int planId;
    int quantity;
    int paymentId;
    int userSubscribeId; // renewal target, 0 for a new plan
    QString coupon;
    // Cents, the two discounts included: they are sums taken off, not percentages. The amount is
    // price - discount - couponDiscount and is what the balance or the payment page takes.
    int price, discount, couponDiscount, amount;
    int status; // 1 pending, 2 paid, 5 finished
    qint64 created;
};

// One message below a ticket. The sender is told by the text in "from", as ticketJson() gives each
// message the same type. Ids come from one counter for the whole operator.
struct Follow
{
    int id;
    QString from;
    QString content;
    qint64 created;
};

// The description is the user's first message; later ones from either side go into follows, in the
// order written. The id is unique only within its account, which is why ticketById() takes the
// account.
struct Ticket
{
    int id;
    QString title;
    QString description;
    int status; // 1 pending, 2 answered, 4 closed
    std::vector<Follow> follows;
    qint64 created;
    qint64 updated;
};

// One account's data; accounts registered in the demo share the demo account's.
struct Account
{
    int userId;
    QString email;
    QString password;
    int balance; // cents
    std::vector<Subscription> subscriptions;
    std::map<QString, Order> orders;
    std::vector<Ticket> tickets;
    QString token; // of its latest sign-in
};

// Holds the accounts and registers a handler for each URL on the server it is given. Handlers read
// and change the accounts directly, with no lock, so they rely on running one at a time on the
// thread of the event loop. Pointers to accounts are handed around freely, which works because the
// map gains its entries in the constructor and loses none later.
class DemoOperator : public QObject
{
public:
    explicit DemoOperator(FakeBackend &server) : m_server(server)
    {
        // The times are set from the moment of starting, so the data looks equally fresh on any
        // day: Standard began 20 days ago and runs 40 more.
        const qint64 t = now();
        Account demo{ 7, kEmail, kPassword, 2500, {}, {}, {}, {} };
        demo.subscriptions = { { 101, 1, u"demo-standard-7f3c"_s, t - 20 * kDay, t + 40 * kDay },
                               { 102, 2, u"demo-premium-92ab"_s, t - 5 * kDay, t + 360 * kDay } };
        // Already answered, with a message whose id is 2. m_followSerial starts at that number, so
        // the next message gets 3; another message added here has to move the start of the counter
        // too.
        demo.tickets.push_back({ 1,
                                 u"Slow speed in the evening"_s,
                                 u"Japanese servers are slow after 8 pm."_s,
                                 2,
                                 { { 2, u"Admin"_s,
                                     u"Thanks for the report. We added capacity in Tokyo; "
                                     "JP-02 should be faster now."_s,
                                     t - 2 * kDay } },
                                 t - 3 * kDay,
                                 t - 2 * kDay });
        Account second{ 8, kSecondEmail, kSecondPassword, 0, {}, {}, {}, {} };
        second.subscriptions = { { 201, 3, u"second-family-5d1e"_s, t - 2 * kDay, t + 28 * kDay } };
        Account large{ 9, kLargeEmail, kLargePassword, 0, {}, {}, {}, {} };
        // The fifth value makes this subscription answer with its own number of servers, though
        // its name, price and traffic are still Premium's.
        large.subscriptions
                = { { 301, 2, u"large-premium-c0de"_s, t - kDay, t + 30 * kDay, kLargeNodes } };
        // The key is copied from the e-mail before the account itself is moved into the map, as
        // the pair builds its key first. The three locals are empty shells after this loop.
        for (Account *account : { &demo, &second, &large })
            m_accounts.emplace(account->email, std::move(*account));
        // Comes after the accounts are in place. The server must have its port by now, because the
        // version manifest's address is built here, once, and not at each request.
        routes();
    }

private:
    using Request = FakeBackend::Request;
    using Reply = FakeBackend::Reply;

    // A refusal is by default an HTTP 200 whose envelope carries the message, so a client has to
    // look into the body. Only a missing session is sent with another status, 401.
    static Reply failure(const QString &msg, int status = 200)
    {
        return FakeBackend::envelope(msg, QJsonValue::Null, status);
    }

    // The account whose latest session token the request carries, or null.
    Account *signedIn(const Request &request)
    {
        // The header must be the bare token, as the whole value is compared; a word such as
        // "Bearer" in front would match no account.
        const QString token = QString::fromUtf8(request.header("Authorization"));
        for (auto &[email, account] : m_accounts) {
            // An account nobody has signed in to has an empty token. Without the first test, a
            // request with no such header would match it and be let in.
            if (!token.isEmpty() && account.token == token)
                return &account;
        }
        return nullptr;
    }

    // Answers only a signed-in request, for its account (m_account while the handler runs);
    // others get what the real backend sends.
    void onSignedIn(const QByteArray &method, const QString &path,
                    std::function<Reply(const Request &)> handler)
    {
        m_server.on(method, path, [this, handler](const Request &request) {
            // Set anew for each signed-in route, to null as well, before the handler may run. It
            // keeps its value after the reply, so a handler registered directly with m_server.on()
            // must not read it, nor may work that runs later: answerLater() is given the account
            // instead.
            m_account = signedIn(request);
            return m_account ? handler(request) : failure(u"invalid access"_s, 401);
        });
    }

    // The account an e-mail signs in to (registered ones to the demo account's data), or null.
    Account *accountOf(const QString &email)
    {
        // E-mails are keys in trimmed lower case, both here and in m_registered, so the spelling
        // of a sign-in does not matter.
        const QString key = email.trimmed().toLower();
        // A registered e-mail is swapped for the demo account's key. It therefore shares
        // subscriptions, orders, tickets and balance with it, and the one session token too.
        const auto it = m_accounts.find(m_registered.contains(key) ? kEmail : key);
        return it == m_accounts.end() ? nullptr : &it->second;
    }

    // A new session of an account; its earlier token stops working.
    QString startSession(Account &account)
    {
        // One token an account: signing in with a registered e-mail also ends the session of
        // whoever is signed in to the demo account, and the older client gets 401 at its next
        // request.
        account.token = makeToken(++m_sessions);
        return account.token;
    }

    // The account that placed an order, for the payment page (which the browser opens without
    // a session), or null.
    Account *orderOwner(const QString &orderNo)
    {
        for (auto &[email, account] : m_accounts) {
            // An order number belongs to one account at most, since the counter in it is shared by
            // the accounts.
            if (account.orders.count(orderNo))
                return &account;
        }
        return nullptr;
    }

    // Follows the port the server really has, so the links in replies lead back to this process.
    QString baseUrl() const { return u"https://127.0.0.1:%1"_s.arg(m_server.port()); }

    // Replies given as a value are made once, here; those given as a function are made for each
    // request and see the accounts as they are then.
    void routes()
    {
        m_server.on("GET", u"/gh/halcor1/tolvarine@main/dravelmont.json"_s,
                    Reply::json(QJsonObject{ { u"min_version"_s, u"1.0.0"_s },
                                             { u"update_url"_s, baseUrl() + u"/"_s } }));
        // An empty 204, the answer that a probe for a working connection expects.
        m_server.on("GET", u"/generate_204"_s, Reply::text({}, 204));
        m_server.on("GET", u"/"_s,
                    page(u"Dravelmont demo operator"_s,
                         u"<p>This operator runs on this computer for the demo. "
                         "Sign in with <b>%1</b> and the password <b>%2</b>.</p>"_s.arg(
                                 kEmail, kPassword)));
        // The legal pages the about dialog links to.
        m_server.on("GET", u"/en/docs/terms-of-service"_s,
                    page(u"Terms of service"_s,
                         u"<p>The demo operator's terms: nothing is sold and no traffic is "
                         "carried.</p>"_s));
        m_server.on("GET", u"/en/docs/privacy-policy"_s,
                    page(u"Privacy policy"_s,
                         u"<p>The demo operator keeps nothing between runs.</p>"_s));
        accountRoutes();
        subscriptionRoutes();
        storeRoutes();
        supportRoutes();
    }

    // Both texts go into the markup as they are, so the body is HTML already. They are put in by
    // one call, which does not look for placeholders in what it has just inserted; a "%1" inside
    // the body would stay as it is.
    static Reply page(const QString &title, const QString &body)
    {
        return Reply::text(u"<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                           "<style>body{font-family:sans-serif;max-width:36em;margin:4em auto}"
                           "button{font-size:1.2em;padding:.5em 2em}</style></head>"
                           "<body><h1>%1</h1>%2</body></html>"_s.arg(title, body)
                                   .toUtf8())
                .withHeader("Content-Type", "text/html; charset=utf-8");
    }

    void accountRoutes()
    {
        m_server.on("POST", u"/v1/auth/login"_s, [this](const Request &request) {
            const QJsonObject body = request.json();
            const QString email = body.value(u"email"_s).toString().trimmed().toLower();
            Account *account = accountOf(email);
            if (!account)
                return failure(u"user does not exist"_s);
            // Passwords of registered e-mails are in m_registered. One of the three built-in
            // accounts is not in there, so the account's own password is the fallback.
            const QString password = m_registered.value(email, account->password);
            if (body.value(u"password"_s).toString() != password)
                return failure(u"invalid email or password"_s);
            return FakeBackend::success(QJsonObject{ { u"token"_s, startSession(*account) } });
        });
        m_server.on("POST", u"/v1/common/send_code"_s, [](const Request &) {
            return FakeBackend::success(QJsonObject{ { u"status"_s, true } });
        });
        // A wrong code is still a successful reply; the answer is in its "status" field.
        m_server.on("POST", u"/v1/common/check_verification_code"_s, [](const Request &request) {
            return FakeBackend::success(QJsonObject{
                    { u"status"_s,
                      request.json().value(u"code"_s).toString() == kVerificationCode } });
        });
        // Accounts registered in the demo sign in to the same demo data.
        m_server.on("POST", u"/v1/auth/register"_s, [this](const Request &request) {
            const QJsonObject body = request.json();
            const QString email = body.value(u"email"_s).toString().trimmed().toLower();
            if (body.value(u"code"_s).toString() != kVerificationCode)
                return failure(u"invalid verification code"_s);
            // Checks built-in and registered e-mails alike, so a built-in one never gets an entry
            // in m_registered that would send its sign-ins to the demo account.
            if (accountOf(email))
                return failure(u"email already exists"_s);
            // Has to come before the session starts: accountOf() finds a new e-mail only through
            // this entry and would give null without it.
            m_registered.insert(email, body.value(u"password"_s).toString());
            return FakeBackend::success(
                    QJsonObject{ { u"token"_s, startSession(*accountOf(email)) } });
        });
        m_server.on("POST", u"/v1/auth/reset"_s, [this](const Request &request) {
            const QJsonObject body = request.json();
            if (body.value(u"code"_s).toString() != kVerificationCode)
                return failure(u"invalid verification code"_s);
            const QString email = body.value(u"email"_s).toString().trimmed().toLower();
            if (m_accounts.find(email) == m_accounts.end())
                m_registered.insert(email, body.value(u"password"_s).toString());
            return FakeBackend::success(QJsonObject{ { u"token"_s, makeToken(++m_sessions) } });
        });
        // Describes the account behind the session, so someone who registered in the demo sees the
        // demo account's e-mail here, not the one typed. The creation time is counted back from
        // now and moves with each request.
        onSignedIn("GET", u"/v1/public/user/info"_s, [this](const Request &) {
            return FakeBackend::success(QJsonObject{
                    { u"id"_s, m_account->userId },
                    { u"balance"_s, m_account->balance },
                    { u"gift_amount"_s, m_account->userId == 7 ? 500 : 0 },
                    { u"refer_code"_s, u"DEMO%1XK2"_s.arg(m_account->userId) },
                    { u"enable"_s, true },
                    { u"auth_methods"_s,
                      QJsonArray{ QJsonObject{ { u"auth_type"_s, u"email"_s },
                                               { u"auth_identifier"_s, m_account->email },
                                               { u"verified"_s, true } } } },
                    { u"created_at"_s, now() - 90 * kDay } });
        });
    }

    void subscriptionRoutes()
    {
        onSignedIn("GET", u"/v1/public/user/subscribe"_s, [this](const Request &) {
            QJsonArray list;
            for (const Subscription &s : m_account->subscriptions) {
                const Plan *plan = planById(s.planId);
                // In bytes: 200 << 30 is 214,748,364,800 for Standard, and 1000 << 30 for the
                // other plans. The LL matters, as either shift would overflow a 32-bit int.
                const qint64 total = (plan->id == 1 ? 200LL : 1000LL) << 30;
                // The used traffic is a fixed share of the allowance, a seventh down and a
                // fortieth up, about 17 % together; nothing counts it. Sent as double, which holds
                // whole numbers of this size exactly.
                list.append(QJsonObject{ { u"id"_s, s.id },
                                         { u"user_id"_s, m_account->userId },
                                         { u"subscribe_id"_s, plan->id },
                                         { u"subscribe"_s,
                                           QJsonObject{ { u"id"_s, plan->id },
                                                        { u"name"_s, plan->name },
                                                        { u"description"_s, plan->description } } },
                                         { u"start_time"_s, s.start },
                                         { u"expire_time"_s, s.expire },
                                         { u"traffic"_s, double(total) },
                                         { u"download"_s, double(total / 7) },
                                         { u"upload"_s, double(total / 40) },
                                         { u"token"_s, s.token },
                                         { u"status"_s, 1 },
                                         { u"created_at"_s, s.start } });
            }
            return FakeBackend::success(
                    QJsonObject{ { u"list"_s, list }, { u"total"_s, list.size() } });
        });
        // Needs no session: the subscription's token in the query is the key, and the
        // subscriptions of each account are searched for it. The body is the encoded list itself,
        // without the JSON envelope, and is built anew at each request.
        m_server.on("GET", u"/api/subscribe"_s, [this](const Request &request) {
            const QString token = request.query.queryItemValue(u"token"_s);
            for (const auto &[email, account] : m_accounts) {
                for (const Subscription &s : account.subscriptions) {
                    if (s.token == token)
                        return Reply::text(s.servers ? manyShareLinks(s.servers)
                                                     : shareLinks(*planById(s.planId)));
                }
            }
            return Reply::text("subscription not found", 404);
        });
        // Refuses each signed-in claim with the same text; 86400 seconds are one day, and the
        // number does not count down.
        onSignedIn("POST", u"/v1/public/subscribe/claim_free"_s, [](const Request &) {
            return failure(u"You can claim the free plan again in 86400 seconds"_s);
        });
    }

    void storeRoutes()
    {
        m_server.on("GET", u"/v1/common/site/config"_s,
                    FakeBackend::success(
                            QJsonObject{ { u"host"_s, u"127.0.0.1"_s },
                                         { u"site_name"_s, u"Dravelmont VPN (demo)"_s },
                                         { u"site_desc"_s, u"A demo operator on this computer"_s },
                                         { u"currency"_s,
                                           QJsonObject{ { u"currency_unit"_s, u"USD"_s },
                                                        { u"currency_symbol"_s, u"$"_s } } } }));
        onSignedIn("GET", u"/v1/public/subscribe/list"_s, [](const Request &) {
            QJsonArray list;
            for (const Plan &plan : kPlans) {
                // A "discount" here is the percentage still to be paid: 95 means 5 % off. The
                // three steps are repeated as numbers in priced(), and both places must change
                // together or the catalogue promises another price than the order gets.
                list.append(QJsonObject{
                        { u"id"_s, plan.id },
                        { u"name"_s, plan.name },
                        { u"description"_s, plan.description },
                        { u"unit_price"_s, plan.unitPrice },
                        { u"unit_time"_s, u"Month"_s },
                        { u"discount"_s,
                          QJsonArray{
                                  QJsonObject{ { u"quantity"_s, 3 }, { u"discount"_s, 95 } },
                                  QJsonObject{ { u"quantity"_s, 6 }, { u"discount"_s, 90 } },
                                  QJsonObject{ { u"quantity"_s, 12 }, { u"discount"_s, 80 } } } },
                        { u"inventory"_s, -1 },
                        { u"device_limit"_s, plan.id == 3 ? 5 : 2 },
                        { u"show"_s, true },
                        { u"sell"_s, true },
                        { u"sort"_s, plan.id },
                        { u"allow_deduction"_s, true } });
            }
            return FakeBackend::success(
                    QJsonObject{ { u"list"_s, list }, { u"total"_s, list.size() } });
        });
        onSignedIn("GET", u"/v1/public/portal/payment-method"_s, [](const Request &) {
            // Checkout goes by these ids: 2 is taken from the balance at once, and any other value
            // leads to the payment page.
            return FakeBackend::success(QJsonObject{
                    { u"list"_s,
                      QJsonArray{ QJsonObject{ { u"id"_s, 1 },
                                               { u"name"_s, u"Card (demo page)"_s },
                                               { u"platform"_s, u"demo"_s },
                                               { u"description"_s,
                                                 u"Pays on a page of the demo operator"_s } },
                                  QJsonObject{ { u"id"_s, 2 },
                                               { u"name"_s, u"Balance"_s },
                                               { u"platform"_s, u"balance"_s } } } } });
        });
        onSignedIn("POST", u"/v1/public/order/pre"_s, [this](const Request &request) {
            // The same calculation as for a real order, so preview and order agree on the amount.
            // Nothing is stored and no order number is used up.
            const auto order = priced(request.json());
            if (!order)
                return failure(m_priceError);
            auto reply = FakeBackend::success(
                    QJsonObject{ { u"price"_s, order->price },
                                 { u"amount"_s, order->amount },
                                 { u"discount"_s, order->discount },
                                 { u"coupon"_s, order->coupon },
                                 { u"coupon_discount"_s, order->couponDiscount },
                                 { u"fee_amount"_s, 0 } });
            // Standard's three months is priced slowly: a slow backend to act on while a preview
            // waits (the road signs out meanwhile).
            if (order->planId == 1 && order->quantity == 3)
                reply.delayed(kSlowPreviewMs);
            return reply;
        });
        // Purchase and renewal run the same code. What makes an order a renewal is a
        // user_subscribe_id in its body, not the route it came by.
        onSignedIn("POST", u"/v1/public/order/purchase"_s,
                   [this](const Request &request) { return placeOrder(request.json()); });
        onSignedIn("POST", u"/v1/public/order/renewal"_s,
                   [this](const Request &request) { return placeOrder(request.json()); });
        onSignedIn("POST", u"/v1/public/portal/order/checkout"_s, [this](const Request &request) {
            const QString orderNo = request.json().value(u"orderNo"_s).toString();
            // Searched among the signed-in account's own orders, so the number of another
            // account's order counts as not found.
            auto it = m_account->orders.find(orderNo);
            if (it == m_account->orders.end())
                return failure(u"order not found"_s);
            if (it->second.paymentId == 2) {
                // A balance equal to the amount is enough. One month of Premium costs 1199 of the
                // demo account's 2500 cents and leaves 1301.
                if (m_account->balance < it->second.amount)
                    return failure(u"insufficient balance"_s);
                m_account->balance -= it->second.amount;
                markPaid(*m_account, it->second);
                return FakeBackend::success(QJsonObject{ { u"type"_s, u"balance"_s } });
            }
            // The order stays pending: it is the confirm page, opened in the browser, that marks
            // it paid, and the client learns of it by asking for the order's detail.
            return FakeBackend::success(QJsonObject{
                    { u"type"_s, u"url"_s },
                    { u"checkout_url"_s, baseUrl() + u"/demo/pay?order_no="_s + orderNo } });
        });
        onSignedIn("GET", u"/v1/public/order/detail"_s, [this](const Request &request) {
            const auto it = m_account->orders.find(request.query.queryItemValue(u"order_no"_s));
            if (it == m_account->orders.end())
                return failure(u"order not found"_s);
            const Order &o = it->second;
            // Type 2 stands for a renewal and 1 for a new plan, told apart by whether the order
            // names a subscription. The status is the stored one, so a change made by the payment
            // page shows at the next request.
            return FakeBackend::success(QJsonObject{ { u"order_no"_s, o.orderNo },
                                                     { u"type"_s, o.userSubscribeId ? 2 : 1 },
                                                     { u"quantity"_s, o.quantity },
                                                     { u"price"_s, o.price },
                                                     { u"amount"_s, o.amount },
                                                     { u"discount"_s, o.discount },
                                                     { u"coupon"_s, o.coupon },
                                                     { u"coupon_discount"_s, o.couponDiscount },
                                                     { u"status"_s, o.status },
                                                     { u"subscribe_id"_s, o.planId },
                                                     { u"created_at"_s, o.created } });
        });
        // The payment page that the client opens in the browser.
        m_server.on("GET", u"/demo/pay"_s, [this](const Request &request) {
            // The browser has no session, so the order number in the link is what finds the
            // account.
            const QString orderNo = request.query.queryItemValue(u"order_no"_s);
            const Account *owner = orderOwner(orderNo);
            if (!owner)
                return page(u"Unknown order"_s, u"<p>There is no such order.</p>"_s);
            const Order &o = owner->orders.at(orderNo);
            // Any state but pending counts as paid, so reloading this page after the payment
            // offers no second button.
            if (o.status != 1)
                return page(u"Order paid"_s, u"<p>This order is paid. Return to the app.</p>"_s);
            // The calls fill the placeholders from the lowest number up, so their order is that of
            // the text. Cents are turned into dollars for display only: 1366 is shown as $13.66.
            // The hidden field carries the order number on to the confirm page.
            return page(
                    u"Pay order %1"_s.arg(o.orderNo),
                    u"<p>%1, %2 month(s): <b>$%3</b></p><p>No money moves: this is the demo.</p>"
                    "<form action=\"/demo/pay/confirm\"><input type=\"hidden\" name=\"order_no\" "
                    "value=\"%4\"><button>Pay</button></form>"_s.arg(planById(o.planId)->name)
                            .arg(o.quantity)
                            .arg(o.amount / 100.0, 0, 'f', 2)
                            .arg(o.orderNo));
        });
        m_server.on("GET", u"/demo/pay/confirm"_s, [this](const Request &request) {
            const QString orderNo = request.query.queryItemValue(u"order_no"_s);
            Account *owner = orderOwner(orderNo);
            if (!owner)
                return page(u"Unknown order"_s, u"<p>There is no such order.</p>"_s);
            // Reloading this page changes nothing more, as markPaid() leaves an order that is no
            // longer pending alone.
            markPaid(*owner, owner->orders.at(orderNo));
            return page(u"Payment received"_s,
                        u"<p>Thank you. The app notices it within a few "
                        "seconds; you can close this page.</p>"_s);
        });
    }

    // The price of an order body, or nothing (m_priceError says why).
    std::optional<Order> priced(const QJsonObject &body)
    {
        // The braces set the numbers to zero, so an order without a coupon has a couponDiscount of
        // 0. The order number, status and creation time stay unset here; placeOrder() fills them
        // in.
        Order order{};
        const int userSubscribeId = body.value(u"user_subscribe_id"_s).toInt();
        int planId = body.value(u"subscribe_id"_s).toInt();
        // A renewal takes its plan from the subscription it names, and a subscribe_id sent along
        // is ignored. An unknown subscription gives plan 0, which no plan has, and so ends in the
        // error below.
        if (userSubscribeId) {
            const auto it = std::find_if(
                    m_account->subscriptions.cbegin(), m_account->subscriptions.cend(),
                    [&](const Subscription &s) { return s.id == userSubscribeId; });
            planId = it == m_account->subscriptions.cend() ? 0 : it->planId;
        }
        const Plan *plan = planById(planId);
        if (!plan) {
            m_priceError = u"subscribe does not exist"_s;
            return std::nullopt;
        }
        order.planId = plan->id;
        order.userSubscribeId = userSubscribeId;
        // A missing, zero or negative quantity counts as one month.
        order.quantity = std::max(1, body.value(u"quantity"_s).toInt());
        order.paymentId = body.value(u"payment"_s).toInt();
        order.coupon = body.value(u"coupon"_s).toString().trimmed();
        order.price = plan->unitPrice * order.quantity;
        // The steps are lower bounds: 3 to 5 months pay 95 %, 6 to 11 pay 90 %, 12 and more pay 80
        // %. The longest has to be tested first, or 12 months would stop at the step for 3.
        const int percent = order.quantity >= 12 ? 80
                : order.quantity >= 6            ? 90
                : order.quantity >= 3            ? 95
                                                 : 100;
        // Whole cents, with the part to pay rounded down. Three months of Standard cost 1797; 95 %
        // of that is 1707.15, cut to 1707, so the discount is 90.
        order.discount = order.price - order.price * percent / 100;
        if (!order.coupon.isEmpty()) {
            if (order.coupon.compare(kCoupon, Qt::CaseInsensitive) != 0) {
                m_priceError = u"coupon does not exist"_s;
                return std::nullopt;
            }
            // Taken from the price after the quantity discount, not from the full one, and rounded
            // down: 20 % of 1707 is 341.4 and becomes 341.
            order.couponDiscount = (order.price - order.discount) * kCouponPercent / 100;
        }
        // With the numbers above, 1797 - 90 - 341 leaves 1366 cents.
        order.amount = order.price - order.discount - order.couponDiscount;
        return order;
    }

    // Stores a pending order for the signed-in account. A refused body leaves no trace: the
    // counter rises only once priced() has accepted it.
    Reply placeOrder(const QJsonObject &body)
    {
        auto order = priced(body);
        if (!order)
            return failure(m_priceError);
        // The time to the second, then a running number of at least three digits. The number is
        // what keeps two orders of the same second apart, also between accounts, and orderOwner()
        // depends on that.
        order->orderNo = u"DM%1%2"_s.arg(QDateTime::currentDateTime().toString(u"yyMMddHHmmss"_s))
                                 .arg(++m_orderSerial, 3, 10, QLatin1Char('0'));
        order->status = 1;
        order->created = now();
        m_account->orders.emplace(order->orderNo, *order);
        return FakeBackend::success(QJsonObject{ { u"order_no"_s, order->orderNo } });
    }

    // A paid order extends the subscription it renews, or adds one for a new plan.
    void markPaid(Account &account, Order &order)
    {
        // Makes a repeated call harmless: a second one would otherwise add the months again.
        if (order.status != 1)
            return;
        order.status = 2;
        // A month is 30 days whatever the calendar says, so three months are 90 days or 7,776,000
        // seconds.
        const qint64 months = order.quantity * 30 * kDay;
        for (Subscription &s : account.subscriptions) {
            // Buying a plan the account already holds extends the first subscription of that plan,
            // just as a renewal does. A second subscription to the same plan is not added.
            if ((order.userSubscribeId && s.id == order.userSubscribeId)
                || (!order.userSubscribeId && s.planId == order.planId)) {
                // Counts from the later of expiry and now. With 40 days left, three months give
                // 130 days; a subscription that ran out ten days ago gets its full months from
                // today, not from the old date.
                s.expire = std::max(s.expire, now()) + months;
                return;
            }
        }
        // Reached for a plan the account does not hold yet, as a renewal finds its subscription
        // above. The demo account's two have 101 and 102, so the next is 103. Subscriptions are
        // never removed, so the growing size does not repeat an id.
        const int id = 100 + int(account.subscriptions.size()) + 1;
        account.subscriptions.push_back({ id, order.planId,
                                          u"demo-plan%1-%2"_s.arg(order.planId).arg(id), now(),
                                          now() + months });
    }

    void supportRoutes()
    {
        onSignedIn("GET", u"/v1/public/announcement/list"_s, [](const Request &request) {
            // Only the exact text "true" filters; another value or none gives the whole list.
            const bool popupOnly = request.query.queryItemValue(u"popup"_s) == u"true"_s;
            const qint64 t = now();
            // Newest first, with times counted back from the request, so the announcements never
            // age. The list goes out in the order written here.
            const QJsonArray all{
                QJsonObject{ { u"id"_s, 3 },
                             { u"title"_s, u"Welcome to the Dravelmont demo"_s },
                             { u"content"_s,
                               u"<p>Everything you see comes from a <b>demo operator</b> "
                               "on this computer.</p><ul><li>Connect and switch "
                               "countries on the home page</li><li>Buy a plan with the "
                               "coupon <b>DEMO20</b></li><li>Open a ticket: staff answer "
                               "within seconds</li></ul>"_s },
                             { u"show"_s, true },
                             { u"pinned"_s, true },
                             { u"popup"_s, true },
                             { u"created_at"_s, t - 3600 },
                             { u"updated_at"_s, t - 3600 } },
                QJsonObject{ { u"id"_s, 2 },
                             { u"title"_s, u"New servers in Seoul and Paris"_s },
                             { u"content"_s, u"<p>Premium now includes Korea and France.</p>"_s },
                             { u"show"_s, true },
                             { u"pinned"_s, false },
                             { u"popup"_s, false },
                             { u"created_at"_s, t - 4 * kDay },
                             { u"updated_at"_s, t - 4 * kDay } },
                QJsonObject{ { u"id"_s, 1 },
                             { u"title"_s, u"Maintenance on Sunday"_s },
                             { u"content"_s,
                               u"<p>Hong Kong servers restart on Sunday at 03:00 UTC "
                               "for about ten minutes.</p>"_s },
                             { u"show"_s, true },
                             { u"pinned"_s, false },
                             { u"popup"_s, false },
                             { u"created_at"_s, t - 9 * kDay },
                             { u"updated_at"_s, t - 9 * kDay } },
            };
            QJsonArray list;
            for (const QJsonValue &item : all) {
                if (!popupOnly || item.toObject().value(u"popup"_s).toBool())
                    list.append(item);
            }
            // The total counts what the filter left, so it is 1 when only pop-ups are asked for.
            return FakeBackend::success(
                    QJsonObject{ { u"total"_s, list.size() }, { u"announcements"_s, list } });
        });
        onSignedIn("GET", u"/v1/public/ticket/list"_s, [this](const Request &request) {
            const QString statusText = request.query.queryItemValue(u"status"_s);
            QJsonArray list;
            // Tickets are stored in the order they were opened, so walking backwards lists the
            // newest first.
            for (auto it = m_account->tickets.crbegin(); it != m_account->tickets.crend(); ++it) {
                // No status lists them all. A text that is not a number is read as 0, which none
                // of the listed states uses.
                if (statusText.isEmpty() || it->status == statusText.toInt())
                    list.append(ticketJson(*it));
            }
            // Page and size are sent back as they came and do not cut the list: the reply holds
            // each matching ticket.
            return FakeBackend::success(
                    QJsonObject{ { u"page"_s, request.query.queryItemValue(u"page"_s).toInt() },
                                 { u"size"_s, request.query.queryItemValue(u"size"_s).toInt() },
                                 { u"total"_s, list.size() },
                                 { u"list"_s, list } });
        });
        onSignedIn("GET", u"/v1/public/ticket/detail"_s, [this](const Request &request) {
            Ticket *ticket = ticketById(*m_account, request.query.queryItemValue(u"id"_s).toInt());
            return ticket ? FakeBackend::success(ticketJson(*ticket))
                          : failure(u"ticket not found"_s);
        });
        onSignedIn("POST", u"/v1/public/ticket/"_s, [this](const Request &request) {
            const QJsonObject body = request.json();
            const qint64 t = now();
            const QString description = body.value(u"description"_s).toString();
            // Works as an id because tickets are closed but never removed, so the count only grows
            // within an account.
            const int id = int(m_account->tickets.size()) + 1;
            m_account->tickets.push_back(
                    { id, body.value(u"title"_s).toString(), description, 1, {}, t, t });
            // Gets the id and not a pointer to the new ticket, as another ticket added before the
            // answer may move the vector's contents.
            answerLater(*m_account, id);
            return FakeBackend::success(ticketJson(m_account->tickets.back()));
        });
        onSignedIn("POST", u"/v1/public/ticket/follow"_s, [this](const Request &request) {
            const QJsonObject body = request.json();
            Ticket *ticket = ticketById(*m_account, body.value(u"ticket_id"_s).toInt());
            if (!ticket)
                return failure(u"ticket not found"_s);
            const Follow follow{ ++m_followSerial, u"User"_s, body.value(u"content"_s).toString(),
                                 now() };
            ticket->follows.push_back(follow);
            // Pending again, whatever it was before, so writing to a closed ticket reopens it and
            // the answer that follows is not held back.
            ticket->status = 1;
            ticket->updated = follow.created;
            answerLater(*m_account, ticket->id);
            return FakeBackend::success(QJsonObject{ { u"id"_s, follow.id },
                                                     { u"ticket_id"_s, ticket->id },
                                                     { u"from"_s, follow.from },
                                                     { u"type"_s, 1 },
                                                     { u"content"_s, follow.content },
                                                     { u"created_at"_s, follow.created } });
        });
        onSignedIn("PUT", u"/v1/public/ticket/"_s, [this](const Request &request) {
            const QJsonObject body = request.json();
            Ticket *ticket = ticketById(*m_account, body.value(u"id"_s).toInt());
            if (!ticket)
                return failure(u"ticket not found"_s);
            // A body without a number for the status closes the ticket.
            ticket->status = body.value(u"status"_s).toInt(4);
            ticket->updated = now();
            return FakeBackend::success();
        });
    }

    // The pointer is good until the account's next new ticket, which may move the vector, so it is
    // used within one handler and not kept.
    static Ticket *ticketById(Account &account, int id)
    {
        const auto it = std::find_if(account.tickets.begin(), account.tickets.end(),
                                     [id](const Ticket &t) { return t.id == id; });
        return it == account.tickets.end() ? nullptr : &*it;
    }

    // The one shape of a ticket for list, detail and creation, with the messages included in each,
    // so the list is as complete as the detail.
    static QJsonObject ticketJson(const Ticket &ticket)
    {
        QJsonArray follows;
        for (const Follow &f : ticket.follows)
            follows.append(QJsonObject{ { u"id"_s, f.id },
                                        { u"ticket_id"_s, ticket.id },
                                        { u"from"_s, f.from },
                                        { u"type"_s, 1 },
                                        { u"content"_s, f.content },
                                        { u"created_at"_s, f.created } });
        return QJsonObject{ { u"id"_s, ticket.id },
                            { u"user_id"_s, 7 },
                            { u"title"_s, ticket.title },
                            { u"description"_s, ticket.description },
                            { u"status"_s, ticket.status },
                            { u"follow"_s, follows },
                            { u"created_at"_s, ticket.created },
                            { u"updated_at"_s, ticket.updated } };
    }

    // Staff answer a few seconds after the user wrote.
    void answerLater(Account &account, int ticketId)
    {
        // Runs on the operator's event loop and is dropped if the operator goes first. The account
        // may be held by reference because entries of m_accounts neither move nor go away. Each
        // message sets its own timer, so two written within four seconds get two answers.
        QTimer::singleShot(4000, this, [this, &account, ticketId] {
            Ticket *ticket = ticketById(account, ticketId);
            // Looked at when the answer is due, not when it was ordered: a ticket closed in the
            // meantime stays closed and gets no message.
            if (!ticket || ticket->status == 4)
                return;
            const qint64 t = now();
            ticket->follows.push_back({ ++m_followSerial, u"Admin"_s,
                                        u"Hello, this is Mia from support. Thanks for writing; "
                                        "this is the demo's automatic answer."_s,
                                        t });
            ticket->status = 2;
            ticket->updated = t;
        });
    }

    // Not owned. It has to outlive this object, as main() ensures by creating it first.
    FakeBackend &m_server;
    // A std::map keeps its entries in place, which m_account and the waiting answers rely on; a
    // container that moves its values when it grows would not do if accounts were added later.
    std::map<QString, Account> m_accounts; // by e-mail
    Account *m_account = nullptr; // of the signed-in request being answered
    // Rises with each token made and is the serial that makes it unique.
    int m_sessions = 0;
    QHash<QString, QString> m_registered; // e-mail → password of accounts made in the demo
    int m_orderSerial = 0;
    // Holds the reason of the latest refusal and is not cleared by a success, so it is read only
    // right after priced() has returned nothing.
    QString m_priceError;
    int m_followSerial = 2;
};

} // namespace

// The operator serves the demo certificate.
QString TestSupport::certificateFile()
{
    // The path comes from the build as a macro, which must expand to a quoted literal, as
    // QStringLiteral takes nothing else.
    return QStringLiteral(APPCLIENT_TEST_CERT);
}

QString TestSupport::keyFile()
{
    // Belongs to the certificate above; the two have to be a matching pair, or TLS connections
    // cannot be set up.
    return QStringLiteral(APPCLIENT_TEST_KEY);
}

// The application object comes first, as the server's sockets and the answers' timers need its
// event loop, and the operator last, once the server is known to listen. Ends with 1 when the port
// cannot be had.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"dravelmont-demo-operator"_s);
    QCommandLineParser options;
    options.setApplicationDescription(u"Serves the demo operator of the Dravelmont demo build."_s);
    options.addHelpOption();
    // Ends the program by itself on the help option, or with an error on one it does not know, so
    // no port is taken in those cases.
    options.process(app);

    FakeBackend server;
    // Checked before the operator is built: its routes contain addresses with the server's port.
    if (!server.isListening()) {
        std::fprintf(stderr,
                     "demo operator: cannot listen on 127.0.0.1:%u (is another demo running?)\n",
                     unsigned(TestSupport::backendPort()));
        return 1;
    }
    DemoOperator demo(server);
    std::printf("demo operator: listening on https://127.0.0.1:%u; sign in as %s, password %s\n",
                unsigned(server.port()), qPrintable(kEmail), qPrintable(kPassword));
    // Output to a pipe or file is held back in a buffer, and the event loop below keeps running;
    // without this, a program waiting for the line would not see it.
    std::fflush(stdout);
    return app.exec();
}
