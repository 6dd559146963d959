#include "servers/IRecordingDevice.h"
