#pragma once
// The server's own queue of operator messages (camera warnings and errors), beside the plug-in library's.
// It exists from before main until after it returns, so threads that outlive a connection can still queue.

#include <LmpPlugin/SystemMessageQueue.h>

// Levels are stored as given: the server's callers pass only 0..2, and the client sees what they meant.
LmpPlugin::SystemMessageQueue& serverMessageQueue();
