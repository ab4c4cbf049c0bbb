// Who a request counts as coming from, behind a trusted proxy and not, and what the limits count
// it by.
#include <QTest>

#include "http/client_address.h"

using delivery::Headers;

namespace {
// One proxy of each address family. X-Forwarded-For counts only when the peer is one of these.
const std::vector<std::string> kProxies = {"10.0.0.1", "::1"};
}

// Calls the two functions directly, without a server. The inputs of the second test have the forms
// the first one expects as results: a plain address or a text in brackets.
class ClientAddressTest : public QObject {
    Q_OBJECT

private slots:
    void lastForwardedHopOfATrustedProxy_data() {
        QTest::addColumn<QByteArray>("peer");
        QTest::addColumn<QByteArrayList>("forwardedFor");  // one entry per header field
        QTest::addColumn<QByteArray>("client");

        // The peer is not in kProxies, so what it claims about itself has no effect.
        QTest::newRow("untrusted peer: header ignored")
            << QByteArray("192.0.2.9") << QByteArrayList{"198.51.100.7"} << QByteArray("192.0.2.9");
        // The mapped form is reduced to plain IPv4, so a client has one spelling whichever socket
        // it arrives on.
        QTest::newRow("IPv4 peer on a dual-stack socket")
            << QByteArray("::ffff:192.0.2.9") << QByteArrayList{} << QByteArray("192.0.2.9");
        QTest::newRow("address") << QByteArray("10.0.0.1") << QByteArrayList{"198.51.100.7"}
                                 << QByteArray("198.51.100.7");
        QTest::newRow("address and port")
            << QByteArray("10.0.0.1") << QByteArrayList{"192.0.2.7:1234"}
            << QByteArray("192.0.2.7");
        // The port and brackets go and the letters become lower case, so one address is not
        // counted as two.
        QTest::newRow("IPv6 with port")
            << QByteArray("10.0.0.1") << QByteArrayList{"[2001:DB8::1]:443"}
            << QByteArray("2001:db8::1");
        QTest::newRow("IPv6 in brackets")
            << QByteArray("::1") << QByteArrayList{"[2001:db8::1]"} << QByteArray("2001:db8::1");
        // Without brackets, the last group must not be taken for a port.
        QTest::newRow("bare IPv6") << QByteArray("10.0.0.1") << QByteArrayList{" 2001:db8::2 "}
                                   << QByteArray("2001:db8::2");
        // A proxy appends the address it saw, so only the last entry is its own word; earlier ones
        // may be the client's invention.
        QTest::newRow("last of a list")
            << QByteArray("10.0.0.1") << QByteArrayList{"1.2.3.4, 198.51.100.7"}
            << QByteArray("198.51.100.7");
        QTest::newRow("last of several fields")
            << QByteArray("10.0.0.1") << QByteArrayList{"1.2.3.4", "5.6.7.8,198.51.100.8"}
            << QByteArray("198.51.100.8");
        QTest::newRow("no header: the proxy itself")
            << QByteArray("10.0.0.1") << QByteArrayList{} << QByteArray("10.0.0.1");
        // There is no falling back to 1.2.3.4. The brackets mark a text that is not an address.
        QTest::newRow("unknown") << QByteArray("10.0.0.1") << QByteArrayList{"1.2.3.4, unknown"}
                                 << QByteArray("[unknown]");
        QTest::newRow("empty last hop")
            << QByteArray("10.0.0.1") << QByteArrayList{"1.2.3.4,"} << QByteArray("[]");
        // Ports end at 65535, so the whole entry is kept as text.
        QTest::newRow("port out of range")
            << QByteArray("10.0.0.1") << QByteArrayList{"192.0.2.7:70000"}
            << QByteArray("[192.0.2.7:70000]");
        // Brackets inside the text become "?", which leaves the outer pair as the only ones.
        QTest::newRow("IPv4 in brackets")
            << QByteArray("10.0.0.1") << QByteArrayList{"[192.0.2.7]:80"}
            << QByteArray("[?192.0.2.7?:80]");
        QTest::newRow("name and blanks inside")
            << QByteArray("10.0.0.1") << QByteArrayList{"proxy\tname\x01x"}
            << QByteArray("[proxy?name?x]");
        // 64 of the 200 characters are kept, which bounds the result at 66 with its brackets.
        QTest::newRow("long text is cut")
            << QByteArray("10.0.0.1") << QByteArrayList{QByteArray(200, 'x')}
            << QByteArray("[" + QByteArray(64, 'x') + "]");
    }

    void lastForwardedHopOfATrustedProxy() {
        QFETCH(QByteArray, peer);
        QFETCH(QByteArrayList, forwardedFor);
        QFETCH(QByteArray, client);
        Headers headers;
        for (const QByteArray& value : forwardedFor) {
            headers.add("X-Forwarded-For", value.toStdString());
        }
        QCOMPARE(QByteArray::fromStdString(
                     delivery::clientAddressOf(peer.toStdString(), headers, kProxies)),
                 client);
    }

    void limitsCountIpv6ClientsByTheirNetwork_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("network");

        QTest::newRow("IPv4") << QByteArray("198.51.100.7") << QByteArray("198.51.100.7");
        // The first four groups are kept, 64 bits. A single client often holds a whole /64 and
        // could otherwise change address to escape a limit.
        QTest::newRow("IPv6") << QByteArray("2001:db8:1:2:aaaa:bbbb:cccc:dddd")
                              << QByteArray("2001:db8:1:2::/64");
        // Written out this is 2001:db8:0:0:0:0:0:1, so the kept half ends in two zero groups,
        // which "::" absorbs.
        QTest::newRow("IPv6, short") << QByteArray("2001:db8::1") << QByteArray("2001:db8::/64");
        QTest::newRow("loopback") << QByteArray("::1") << QByteArray("::/64");
        // Text that is not an address passes through unchanged, so equal texts share one count.
        QTest::newRow("no address") << QByteArray("[unknown]") << QByteArray("[unknown]");
    }

    void limitsCountIpv6ClientsByTheirNetwork() {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, network);
        QCOMPARE(QByteArray::fromStdString(delivery::clientNetworkOf(address.toStdString())),
                 network);
    }
};

// Creates no application object, which is enough while the tests only call plain functions; one
// needing an event loop would need another main.
QTEST_APPLESS_MAIN(ClientAddressTest)
#include "test_client_address.moc"
