#pragma once
// The directory-link function the controller hands every camera, on top of the administration service.

#include "frames/DirLink.h"

class CAdminServiceClient;

// Links param.source's contents into param.destination through the service; a failure is logged at error
// level. Returns the service's counts in every case (0 and 0 when the call itself failed). client: borrowed
// for the call.
DirLinkRet adminLinkDirectoryContents(CAdminServiceClient& client, const DirLinkParam& param);
