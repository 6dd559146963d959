#pragma once
// Lines written outside the log list reach it too: the process logger's (spdlog, used by the parts of the
// link built without Qt) and Qt's messages of the client's own "lumora." categories. Information and worse
// become entries of the list; debug lines stay on the debug output only, so a per-frame trace never floods
// the list or its file. Every line keeps its own channel's output as well.
//
// One list receives at a time: the one most recently named. Lines may come from any thread; they reach the
// list queued to its thread.

#include "log/LogLevel.h"

#include <QtGlobal>

namespace vela {

class LogMessageList;

// Sends the lines to list from now on. The list must stop receiving (below) before it is destroyed.
void forwardLogTo(LogMessageList& list);
// Stops sending to list; lines already queued to it are dropped with it when it goes. Nothing when another
// list receives.
void stopForwardingLogTo(const LogMessageList& list);

// The level a Qt message of a "lumora." category becomes in the list; Debug when it stays out of the list.
LogLevel logLevelOfQtMessage(QtMsgType type);

} // namespace vela
