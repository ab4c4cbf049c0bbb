/*
 * Runs a private nginx on loopback ports, with the example configuration rewritten to point at the
 * test's instances. start() picks free ports, rewrites the example, writes it with a main file
 * into a temporary folder, launches nginx and waits until its ports accept connections. A port can
 * be lost between being picked and being used, so the whole sequence is tried up to three times.
 * stop() ends the process gracefully first and by force if that takes too long.
 */
#include "support/nginx_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <csignal>

namespace {

// Tells whether something listens on the port, by connecting and hanging up at once. It can't tell
// nginx from another program that took the port.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

// Binds to port 0, for which the kernel picks a free port, and reads the number back. The socket
// is closed again before returning, so the port is merely likely to be free afterwards, and two
// calls may return the same one. Returns 0 on failure.
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

NginxProcess::NginxProcess(std::vector<Instance> instances, std::optional<Tls> tls)
    : instances_(std::move(instances)), tls_(std::move(tls)) {
    // Merged, so that the failure message built in start() also holds what nginx wrote to standard
    // error.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child between fork and exec, and the setting survives the exec: nginx gets
    // SIGTERM when its parent dies, even if the destructor did not run.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

NginxProcess::~NginxProcess() { stop(); }

// Goes through the example line by line and replaces addresses, ports and certificate paths,
// leaving other lines as they are. Anything it can't map to the test's setup sets `problem` and
// returns an empty string, which start() takes as failure. It relies on the example's layout: a
// top-level server block opens and closes in the first column, and directives have a line each.
QString NginxProcess::rewrittenConfiguration(const QString& example, const QString& exampleDir,
                                             const std::vector<Instance>& instances,
                                             const Ports& ports, const std::optional<Tls>& tls,
                                             QString& problem) {
    static const QRegularExpression upstreamStart(R"(^\s*upstream\s+\S+\s*\{)");
    static const QRegularExpression serverStart(R"(^server\s*\{)");
    static const QRegularExpression serverLine(R"(^(\s*server\s+)\S+:(\d+)(.*)$)");
    static const QRegularExpression listenLine(R"(^(\s*listen\s+)(?:[\d.]+:)?(\d+)(.*)$)");
    static const QRegularExpression sslLine(R"(^(\s*)(ssl_\w+)\s+(.*);\s*$)");
    // From the ports the example listens on to the ones picked for this run. A port not in this
    // table is reported as a problem.
    const std::map<QString, int> listenPorts{{"8080", ports.api},
                                             {"8081", ports.image},
                                             {"443", ports.tlsApi},
                                             {"8443", ports.tlsImage}};

    QStringList lines;
    // A top-level server block is collected whole: a TLS one is left out when there is no
    // certificate for it.
    QStringList block;
    // These flags tell which block the current line is in; tlsServer is reset at the start of a
    // server block.
    bool inServer = false;
    bool tlsServer = false;
    bool inUpstream = false;
    size_t serverIndex = 0;
    for (QString line : example.split('\n')) {
        if (upstreamStart.match(line).hasMatch()) {
            inUpstream = true;
            serverIndex = 0;
        } else if (inUpstream && line.trimmed().startsWith('}')) {
            // Catches an upstream with fewer servers than there are instances; the surplus case is
            // caught at the server line itself. Without this check an instance could run without
            // getting requests.
            if (serverIndex != instances.size()) {
                problem = "an upstream of the example names another number of instances";
                return {};
            }
            inUpstream = false;
        } else if (const auto server = serverLine.match(line); inUpstream && server.hasMatch()) {
            if (serverIndex >= instances.size()) {
                problem = "an upstream of the example names more instances";
                return {};
            }
            // The nth server line of an upstream gets the nth instance. The index restarts with
            // the next upstream, so the API and image upstreams both go through the same
            // instances.
            const Instance& instance = instances[serverIndex++];
            const int port = server.captured(2) == "8080" ? instance.apiPort : instance.imagePort;
            line = server.captured(1) + "127.0.0.1:" + QString::number(port) + server.captured(3);
        } else if (serverStart.match(line).hasMatch()) {
            inServer = true;
            tlsServer = false;
        } else if (const auto listen = listenLine.match(line); listen.hasMatch()) {
            const auto port = listenPorts.find(listen.captured(2));
            if (port == listenPorts.end()) {
                problem = "the example listens on port " + listen.captured(2);
                return {};
            }
            // One listen line with "ssl" marks the whole block, even if a plain listen line
            // follows.
            tlsServer = tlsServer || listen.captured(3).contains(QStringLiteral(" ssl"));
            line = listen.captured(1) + "127.0.0.1:" + QString::number(port->second) +
                   listen.captured(3);
        } else if (const auto ssl = sslLine.match(line); ssl.hasMatch() && tls) {
            const QString name = ssl.captured(2);
            QString value = ssl.captured(3);
            if (name == "ssl_certificate") value = tls->certificate;
            if (name == "ssl_certificate_key") value = tls->key;
            // Keeps just the file name and looks for it beside the example, since the directory
            // written there is that of an installed system.
            if (name == "ssl_dhparam") value = exampleDir + "/" + QFileInfo(value).fileName();
            // Comes last, so a directive given by the test wins over the replacements above.
            if (const auto other = tls->directives.find(name); other != tls->directives.end())
                value = other->second;
            line = ssl.captured(1) + name + " " + value + ";";
        }
        if (!inServer) {
            lines << line;
            continue;
        }
        block << line;
        // Closing braces of nested blocks are indented, so one in the first column ends the server
        // block.
        if (line.startsWith('}')) {
            // Without a certificate a TLS block is dropped whole, and with it the port 0 that
            // start() passes for it.
            if (!tlsServer || tls) lines << block;
            block.clear();
            inServer = false;
        }
    }
    return lines.join('\n');
}

bool NginxProcess::start() {
    QFile exampleFile(QStringLiteral(DELIVERY_NGINX_EXAMPLE_CONF));
    if (!exampleFile.open(QIODevice::ReadOnly)) {
        failure_ = "cannot read " + exampleFile.fileName();
        return false;
    }
    const QString example = QString::fromUtf8(exampleFile.readAll());
    const QString exampleDir = QFileInfo(exampleFile).absolutePath();
    const QString root = dir_.path();

    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<int> listening;
        for (int i = 0; i < (tls_ ? 4 : 2); ++i) listening.push_back(freeLoopbackPort());
        // Sorted as a copy, because the order of `listening` decides which port serves what.
        std::vector<int> distinct = listening;
        std::sort(distinct.begin(), distinct.end());
        // After sorting, a failed pick (0) is at the front and equal ports are neighbours. Either
        // one uses up an attempt.
        if (distinct.front() == 0 ||
            std::adjacent_find(distinct.begin(), distinct.end()) != distinct.end()) {
            continue;
        }
        ports_ = {listening[0], listening[1], tls_ ? listening[2] : 0, tls_ ? listening[3] : 0};
        const QString site =
            rewrittenConfiguration(example, exampleDir, instances_, ports_, tls_, failure_);
        // No retry here: other ports would not change what is wrong with the example.
        if (site.isEmpty()) return false;
        QFile siteFile(root + "/delivery.conf");
        if (!siteFile.open(QIODevice::WriteOnly) || siteFile.write(site.toUtf8()) < 0) {
            failure_ = "cannot write " + siteFile.fileName();
            return false;
        }
        siteFile.close();

        // Workers started by root would run as an unprivileged user that cannot enter the
        // test's private folder.
        QString user;
        if (::geteuid() == 0) {
            if (const passwd* entry = ::getpwuid(0))
                user = QString("user %1;\n").arg(entry->pw_name);
        }
        QFile mainFile(root + "/nginx.conf");
        if (!mainFile.open(QIODevice::WriteOnly)) {
            failure_ = "cannot write " + mainFile.fileName();
            return false;
        }
        // "daemon off" keeps nginx the direct child of process_, so its state, its output and the
        // signal sent by stop() belong to the nginx master. The pid file, logs and temporary paths
        // lie in the test's folder, so nginx needs no write access to the system's directories and
        // several can run side by side.
        mainFile.write(QString(user + "daemon off;\n"
                                      "worker_processes 1;\n"
                                      "pid %1/nginx.pid;\n"
                                      "error_log %1/error.log warn;\n"
                                      "events { worker_connections 1024; }\n"
                                      "http {\n"
                                      "    log_format delivery_test '$remote_addr $connection "
                                      "$ssl_protocol $ssl_session_reused \"$request\" "
                                      "$status $request_id';\n"
                                      "    access_log %1/access.log delivery_test;\n"
                                      "    client_body_temp_path %1/body;\n"
                                      "    proxy_temp_path %1/proxy;\n"
                                      "    fastcgi_temp_path %1/fastcgi;\n"
                                      "    uwsgi_temp_path %1/uwsgi;\n"
                                      "    scgi_temp_path %1/scgi;\n"
                                      "    include %1/delivery.conf;\n"
                                      "}\n")
                           .arg(root)
                           .toUtf8());
        mainFile.close();

        process_.start("/usr/sbin/nginx", {"-p", root, "-c", root + "/nginx.conf"});
        if (!process_.waitForStarted(5000)) {
            failure_ = "nginx did not start: " + process_.errorString();
            return false;
        }
        QDeadlineTimer deadline(10000);
        // Ends early when nginx exits by itself, for example because a port was taken meanwhile.
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            if (std::all_of(listening.begin(), listening.end(), accepts)) return true;
            QThread::msleep(20);
        }
        // Gives an nginx that is just exiting time to finish, so that its last output is in the
        // message.
        process_.waitForFinished(1000);
        QFile log(root + "/error.log");
        log.open(QIODevice::ReadOnly);
        failure_ = "nginx did not come up: " + QString::fromUtf8(process_.readAll()) +
                   QString::fromUtf8(log.readAll());
        // nginx may still be running when the deadline passed, and process_ can't be started again
        // before it has ended.
        stop();
    }
    return false;
}

void NginxProcess::stop() {
    // Needed for more than speed: processId() is 0 when nothing runs, and kill() with 0 would
    // signal the test's own process group.
    if (process_.state() == QProcess::NotRunning) return;
    // SIGQUIT: finish the requests under way, then exit.
    ::kill(static_cast<pid_t>(process_.processId()), SIGQUIT);
    // Requests that take longer than five seconds are cut off with SIGKILL.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}
