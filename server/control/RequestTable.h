#pragma once
// The request table: which controller operation serves each request type and how its reply looks. (The
// frame Dispatcher of server/frames is another thing: it hands a camera's frames to its handlers.)

class CRequestReplyServer;
class CCaptureController;

// Handles the request that receiveRequest just placed in the server's request buffer: logs it, serves it and
// sends exactly one reply (none for an unknown type). An operation that throws is answered in its request's
// reply form with the exception's text, so one bad request never ends the connection.
void serveRequest(CRequestReplyServer& server, CCaptureController& controller);
