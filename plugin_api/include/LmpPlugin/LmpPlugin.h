#pragma once
// Everything a plug-in author needs, in one include.

#include "LmpPlugin/Export.h"
#include "LmpPlugin/GpuTaskPluginImpl.h"
#include "LmpPlugin/IGpuTaskPlugin.h"
#include "LmpPlugin/IOParameter.h"
#include "LmpPlugin/LogMessage.h"
#include "LmpPlugin/Parameter.h"
#include "LmpPlugin/PluginEntryPoints.h"
