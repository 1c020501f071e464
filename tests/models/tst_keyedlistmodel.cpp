#include "models/keyedListModel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Row
{
    QString key;
    int value = 0;
};

// The smallest keyed model: a key and a value per row.
class KeyValueModel : public KeyedListModel
{
public:
    enum Role { KeyRole = Qt::UserRole + 1, ValueRole };

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const Row &row = rows[std::size_t(index.row())];
        return role == KeyRole      ? QVariant(row.key)
                : role == ValueRole ? QVariant(row.value)
                                    : QVariant();
    }
    QHash<int, QByteArray> roleNames() const override
    {
        return { { KeyRole, "key" }, { ValueRole, "value" } };
    }
    void set(std::vector<Row> next)
    {
        refill(
                rows, std::move(next), [](const Row &row) { return row.key; },
                [](const Row &was, const Row &now) {
                    return was.value == now.value ? QList<int>() : QList<int>{ ValueRole };
                });
    }
    QStringList keys() const
    {
        QStringList result;
        for (const Row &row : rows)
            result << row.key + u'=' + QString::number(row.value);
        return result;
    }

    std::vector<Row> rows;
};

// "a b c" -> rows a, b, c with value 1; "a:2" gives a the value 2.
std::vector<Row> parse(const QString &text)
{
    std::vector<Row> rows;
    for (const QString &item : text.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u':');
        rows.push_back({ parts[0], parts.size() > 1 ? parts[1].toInt() : 1 });
    }
    return rows;
}

} // namespace

class tst_KeyedListModel : public QObject
{
    Q_OBJECT

private slots:
    void refillKeepsRowsByKey_data();
    void refillKeepsRowsByKey();
    void loadState();
};

void tst_KeyedListModel::refillKeepsRowsByKey_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("changedRows");

    QTest::addRow("same list") << "a b c d" << "a b c d" << 0;
    QTest::addRow("one value changed") << "a b c d" << "a b:2 c d" << 1;
    QTest::addRow("reversed") << "a b c d" << "d c b a" << 0;
    QTest::addRow("rotated") << "a b c d e" << "c d e a b" << 0;
    QTest::addRow("inserted in the middle") << "a b c d" << "a b x y c d" << 0;
    QTest::addRow("removed in the middle") << "a b c d e" << "a e" << 0;
    QTest::addRow("inserted, removed and moved") << "a b c d e" << "e x a:3 c" << 1;
    QTest::addRow("all replaced") << "a b c" << "x y z" << 0;
    QTest::addRow("emptied") << "a b c" << "" << 0;
    QTest::addRow("filled from empty") << "" << "a b c" << 0;
    QTest::addRow("repeated keys") << "a a b" << "b a:2 a a" << 1;
}

void tst_KeyedListModel::refillKeepsRowsByKey()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, changedRows);

    KeyValueModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.set(parse(before));

    // Each old row's persistent index, with the key it stands for.
    std::vector<std::pair<QPersistentModelIndex, QString>> held;
    for (int row = 0; row < model.rowCount(); ++row)
        held.emplace_back(model.index(row), model.rows[std::size_t(row)].key);

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy counted(&model, &KeyedListModel::countChanged);
    const int countBefore = model.count();
    model.set(parse(after));

    // The rows are the new list, in its order, with its values.
    KeyValueModel expected;
    expected.rows = parse(after);
    QCOMPARE(model.keys(), expected.keys());
    QCOMPARE(reset.count(), 0); // a refill never resets
    QCOMPARE(changed.count(), changedRows);
    for (const QList<QVariant> &args : changed)
        QCOMPARE(args.at(2).value<QList<int>>(), QList<int>{ KeyValueModel::ValueRole });
    if (countBefore != model.count())
        QVERIFY(!counted.isEmpty());

    // A persistent index follows its key while the key stays, and is invalid once it left.
    const QStringList afterKeys = [&] {
        QStringList keys;
        for (const Row &row : parse(after))
            keys << row.key;
        return keys;
    }();
    for (const auto &[index, key] : held) {
        if (afterKeys.contains(key)) {
            QVERIFY2(index.isValid(), qPrintable(key));
            QCOMPARE(index.data(KeyValueModel::KeyRole).toString(), key);
        } else {
            QVERIFY2(!index.isValid(), qPrintable(key));
        }
    }
}

void tst_KeyedListModel::loadState()
{
    KeyValueModel model;
    QSignalSpy changed(&model, &KeyedListModel::loadStateChanged);
    QCOMPARE(model.loadState(), KeyedListModel::Idle);

    model.setLoading();
    QCOMPARE(model.loadState(), KeyedListModel::Loading);
    QVERIFY(model.loading());
    model.setFailed(u"Server error"_s, Failure::Timeout);
    QCOMPARE(model.loadState(), KeyedListModel::Failed);
    QVERIFY(!model.loading());
    QCOMPARE(model.failureKind(), Failure::Timeout);

    // A retry keeps the failure (and so its Retry) shown until a load succeeds.
    model.setLoading();
    QVERIFY(model.failed());
    QVERIFY(model.loading());
    QCOMPARE(model.failureText(), u"Server error"_s);
    model.setReady();
    QVERIFY(model.loaded());
    QVERIFY(!model.loading());
    QVERIFY(model.failureText().isEmpty());

    // The same state again says nothing.
    const qsizetype signals_ = changed.count();
    model.setReady();
    QCOMPARE(changed.count(), signals_);

    model.resetLoadState();
    QCOMPARE(model.loadState(), KeyedListModel::Idle);
}

QTEST_GUILESS_MAIN(tst_KeyedListModel)
#include "tst_keyedlistmodel.moc"
