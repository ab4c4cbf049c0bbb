// The session token in the real per-user secure store (a private gnome-keyring).

#include <qcoro/qcorotask.h>
#include <QTest>

#include "test_support.h"

#include "providers/session/keychain_token_store.h"

using namespace delivery;

class TestTokenStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTripThroughTheKeyring() {
        session::KeychainTokenStore store(QStringLiteral("delivery-app-test"));
        QCOMPARE(delivery::testing::await(store.read()), std::nullopt);

        delivery::testing::await(store.write(QStringLiteral("tok-123")));
        QCOMPARE(delivery::testing::await(store.read()), QStringLiteral("tok-123"));

        delivery::testing::await(store.write(QStringLiteral("vacio")));
        QCOMPARE(delivery::testing::await(store.read()), QStringLiteral("vacio"));

        // The empty text is a value of its own, not an absent entry.
        delivery::testing::await(store.write(QString()));
        QCOMPARE(delivery::testing::await(store.read()), std::optional<QString>(QString()));

        delivery::testing::await(store.remove());
        QCOMPARE(delivery::testing::await(store.read()), std::nullopt);
        delivery::testing::await(store.remove());  // removing an absent entry is no error
    }

    void entryOutlivesTheStoreObject() {
        {
            session::KeychainTokenStore writer(QStringLiteral("delivery-app-test"));
            delivery::testing::await(writer.write(QStringLiteral("persisted")));
        }
        session::KeychainTokenStore reader(QStringLiteral("delivery-app-test"));
        QCOMPARE(delivery::testing::await(reader.read()), QStringLiteral("persisted"));
        delivery::testing::await(reader.remove());
    }
};

QTEST_MAIN(TestTokenStore)
#include "tst_token_store.moc"
