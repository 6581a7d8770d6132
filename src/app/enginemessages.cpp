/*
 * While an object lives, the band engine's process-messages callback hands control to the export
 * work; destruction clears it.
 */
#include "app/enginemessages.h"

#include "app/exportwork.h"
#include "report/bandengine/engine.h"

namespace tw::app {

EngineMessages::EngineMessages(ExportWork &work)
{
    frxSetProcessMessages([&work] { work.processMessagesWhilePreparing(); });
}

EngineMessages::~EngineMessages()
{
    frxSetProcessMessages({});
}

} // namespace tw::app
