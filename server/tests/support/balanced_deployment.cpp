/*
 * Brings the parts up in the order they depend on each other: the cluster, the instances, then
 * nginx with the instances' ports. start() ends at the first part that fails, records why, and
 * leaves what already runs to stop() or the destructor.
 */
#include "support/balanced_deployment.h"

BalancedDeployment::BalancedDeployment(Settings settings) : settings_(std::move(settings)) {}

BalancedDeployment::~BalancedDeployment() { stop(); }

bool BalancedDeployment::start() {
    if (!cluster_.ok()) {
        failure_ = "the PostgreSQL cluster did not start";
        return false;
    }
    std::vector<NginxProcess::Instance> upstreams;
    for (int i = 0; i < settings_.instances; ++i) {
        const QStringList arguments =
            QStringList{"--database",      QString::fromStdString(cluster_.conninfo()),
                        "--images",        "postgresql",
                        "--trusted-proxy", "127.0.0.1"} +
            settings_.serverArguments;
        const QString dataDir = settings_.dataRoot.isEmpty()
                                    ? QString()
                                    : settings_.dataRoot + "/instance-" + QString::number(i + 1);
        // Stored before it is started, so that stop() also reaches an instance whose start failed.
        instances_.push_back(std::make_unique<ServerProcess>(arguments, dataDir));
        // One after the other: the first creates and seeds the database.
        if (!instances_.back()->start()) {
            failure_ = "instance " + QString::number(i + 1) + " did not start:\n" +
                       instances_.back()->output();
            return false;
        }
        upstreams.push_back({instances_.back()->apiPort(), instances_.back()->imagePort()});
    }
    nginx_ = std::make_unique<NginxProcess>(std::move(upstreams), settings_.tls);
    if (!nginx_->start()) {
        failure_ = nginx_->failure();
        return false;
    }
    return true;
}

void BalancedDeployment::stop() {
    // nginx goes first: its stop lets requests under way finish, and those need the instances. It
    // is null when start() failed before reaching it.
    if (nginx_) nginx_->stop();
    for (auto& instance : instances_) instance->stop();
}
