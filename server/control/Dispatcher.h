#pragma once

class CRequestReplyServer;
class CCaptureController;

// Handles the request that receiveRequest just placed in the server's request buffer: logs it, serves it and
// sends exactly one reply (none for an unknown type). An operation that throws is answered in its request's
// reply form with the exception's text, so one bad request never ends the connection.
void dispatchRequest(CRequestReplyServer& server, CCaptureController& controller);
