#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "support/nginx_process.h"
#include "support/pg_test_cluster.h"
#include "support/server_process.h"

// The several-instance setup of docs/deployment.md on loopback: a PostgreSQL cluster of its own
// (so that a test may stop it), delivery-server instances sharing its database for their data
// and their images and trusting the proxy, and nginx in front with the repository's example
// configuration. Everything stops with this object, and dies with the test process.
class BalancedDeployment {
public:
    struct Settings {
        int instances = 2;
        QStringList serverArguments;  // given to every instance, after the shared ones
        QString dataRoot{};           // the instances' data folders go inside; empty: temporary
        std::optional<NginxProcess::Tls> tls{};  // for nginx's TLS servers; none: plain HTTP only
    };

    explicit BalancedDeployment(Settings settings);
    ~BalancedDeployment();

    // False, with failure(), when a part does not come up.
    bool start();
    void stop();
    QString failure() const { return failure_; }

    PrivatePgCluster& cluster() { return cluster_; }
    ServerProcess& instance(int index) { return *instances_.at(static_cast<size_t>(index)); }
    int instanceCount() const { return static_cast<int>(instances_.size()); }
    NginxProcess& nginx() { return *nginx_; }

private:
    Settings settings_;
    PrivatePgCluster cluster_;
    std::vector<std::unique_ptr<ServerProcess>> instances_;
    std::unique_ptr<NginxProcess> nginx_;
    QString failure_;
};
