/*
 * Drives the openssl command line to make a self-signed authority in a temporary folder and to
 * sign server certificates with it. The constructor lays down the files `openssl ca` works from,
 * then makes the authority's key and certificate; issuing makes a key and a signing request, then
 * has the authority sign it. The commands share one helper, which keeps the text of a failure.
 * That text is never cleared and issuing checks it first, so one failure ends all later issuing.
 */
#include "test_ca.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace delivery::testing {
namespace {

// `openssl ca` takes its dates and extensions from a configuration file; the names come from
// the environment, so one file serves every certificate.
constexpr const char* kIssuingConfig = R"([ca]
default_ca = issuing
[issuing]
database = index.txt
new_certs_dir = issued
serial = serial
default_md = sha256
policy = anything
unique_subject = no
email_in_dn = no
[anything]
commonName = supplied
[server]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = $ENV::DELIVERY_TEST_ALT_NAMES
)";

// Converts to UTC first because the trailing Z means UTC: 14:30:00 two hours ahead of it ends in
// 123000Z.
QString asn1Time(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('Z');
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const QString& name) {
    QFile config(dir_.filePath(QStringLiteral("ca.cnf")));
    QFile index(dir_.filePath(QStringLiteral("index.txt")));
    QFile serial(dir_.filePath(QStringLiteral("serial")));
    if (!dir_.isValid() || !config.open(QIODevice::WriteOnly) ||
        !index.open(QIODevice::WriteOnly) || !serial.open(QIODevice::WriteOnly) ||
        !QDir(dir_.path()).mkdir(QStringLiteral("issued"))) {
        failure_ = QStringLiteral("cannot prepare the authority's folder");
        return;
    }
    config.write(kIssuingConfig);
    // Hexadecimal, and raised by `openssl ca` after each certificate: the first gets 1000, the
    // second 1001. The empty index.txt means nothing issued yet.
    serial.write("1000\n");
    config.close();
    index.close();
    serial.close();
    // The result is dropped because a failure stays in failure_, where ok() finds it. -nodes
    // leaves the key unencrypted, so signing needs no passphrase.
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", "ca.key", "-out", "ca.pem", "-days", "3650", "-subj", "/CN=" + name,
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"});
}

TestCertificateAuthority::Issued TestCertificateAuthority::issue(const QString& altNames,
                                                                 const QDateTime& notBefore,
                                                                 const QDateTime& notAfter,
                                                                 const QString& commonName) {
    // Counted up even when issuing fails, so that no attempt reuses another's file names.
    const QString stem = QStringLiteral("server-%1").arg(++issued_);
    const Issued files{dir_.filePath(stem + ".pem"), dir_.filePath(stem + ".key")};
    const bool made =
        ok() &&
        openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-keyout", stem + ".key", "-out", stem + ".csr", "-subj",
                 "/CN=" + commonName}) &&
        openssl({"ca", "-batch", "-notext", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile",
                 "ca.key", "-extensions", "server", "-in", stem + ".csr", "-out", stem + ".pem",
                 "-startdate", asn1Time(notBefore), "-enddate", asn1Time(notAfter)},
                altNames);
    return made ? files : Issued{};
}

TestCertificateAuthority::Issued TestCertificateAuthority::issueForLoopback() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return issue(QStringLiteral("IP:127.0.0.1"), now.addDays(-1), now.addDays(365));
}

bool TestCertificateAuthority::openssl(const QStringList& arguments, const QString& altNames) {
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // openssl rejects a configuration whose $ENV:: variable is unset, so every command gets a
    // value; empty names fall back to loopback.
    environment.insert(QStringLiteral("DELIVERY_TEST_ALT_NAMES"),
                       altNames.isEmpty() ? QStringLiteral("IP:127.0.0.1") : altNames);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("openssl"), arguments);
    // The wait also fails when openssl could not be started or ran past 30 seconds; the exit code
    // means something only after a normal exit.
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0) {
        return true;
    }
    failure_ = "openssl " + arguments.value(0) +
               " failed: " + QString::fromUtf8(process.readAll()) + process.errorString();
    return false;
}

}  // namespace delivery::testing
