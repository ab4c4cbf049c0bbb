#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace delivery::testing {

// A certificate authority of the test's own, made with the openssl command in a folder that
// goes with this object, and the server certificates it issues (EC P-256 keys).
class TestCertificateAuthority {
public:
    struct Issued {
        QString certificate;  // PEM: the server's certificate
        QString key;          // PEM: its private key
    };

    explicit TestCertificateAuthority(const QString& name = QStringLiteral("Delivery test CA"));

    // False, with failure(), when openssl did not make the authority or a certificate.
    bool ok() const { return failure_.isEmpty(); }
    QString failure() const { return failure_; }
    // The authority's own certificate (PEM), what a client is told to trust.
    QString certificate() const { return dir_.filePath(QStringLiteral("ca.pem")); }

    // A server certificate for `altNames` (openssl's form: "IP:127.0.0.1,DNS:localhost"), valid
    // between the two times, with `commonName` as its subject. Empty paths when openssl failed.
    Issued issue(const QString& altNames, const QDateTime& notBefore, const QDateTime& notAfter,
                 const QString& commonName = QStringLiteral("delivery test server"));
    // One for 127.0.0.1, valid from yesterday for a year.
    Issued issueForLoopback();

private:
    bool openssl(const QStringList& arguments, const QString& altNames = {});

    QTemporaryDir dir_;
    QString failure_;
    int issued_ = 0;
};

}  // namespace delivery::testing
