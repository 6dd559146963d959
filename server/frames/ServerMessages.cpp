#include "frames/ServerMessages.h"

namespace {
// Built during static initialisation, before main; destroyed after main returns.
LmpPlugin::SystemMessageQueue g_serverMessages(LmpPlugin::SystemMessageQueue::LevelPolicy::KeepGiven);
} // namespace

LmpPlugin::SystemMessageQueue& serverMessageQueue() {
    return g_serverMessages;
}
