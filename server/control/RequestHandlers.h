#pragma once
// Requests the request table serves itself rather than through a controller operation.

#include "tessel/Protocol.h"

class CRequestReplyServer;
class CCaptureController;

// TRANSFER_FILE: receives the file content that follows the request and stores it in the temporary folder.
tessel::Error handleTransferFile(CRequestReplyServer& server);
// GET_RECORD_METADATA: the meta.json of the named recording directory.
tessel::Error handleGetRecordMetadata(CRequestReplyServer& server);
// GET_PARAMETER_LIST: the value reply with the count, then that many parameter records as raw data.
tessel::Error handleGetParameterList(CRequestReplyServer& server, CCaptureController& controller);
