#pragma once
// Where the pipeline manager sends the pipeline: every capture server of the system. The server list
// implements it; the pipeline never reaches the list's type. GUI thread only.

#include <QByteArray>

namespace vela {

class IPipelineHosts {
public:
    virtual ~IPipelineHosts() = default;

    // Sends the pipeline's JSON description to every server.
    virtual void startPipelineOnServers(const QByteArray& pipelineJson) = 0;

protected:
    IPipelineHosts() = default;
    IPipelineHosts(const IPipelineHosts&) = default;
    IPipelineHosts& operator=(const IPipelineHosts&) = default;
};

} // namespace vela
