/*
 * Adapts the administration service's directory-link call to the DirLinkRet counts cameras expect,
 * logging a failed link; after a failed call both counts come back 0.
 */
#include "control/AdminLink.h"

#include "control/AdminServiceClient.h"

#include <spdlog/spdlog.h>

DirLinkRet adminLinkDirectoryContents(CAdminServiceClient& client, const DirLinkParam& param) {
    const auto result = client.linkDirectoryContents(param.source, param.destination);
    if (!result.success) {
        spdlog::error("Failed to link directory contents using admin service from {} to {} ({})",
                      param.source.string(), param.destination.string(), result.message);
    }
    return {result.numLinked, result.numFailed};
}
