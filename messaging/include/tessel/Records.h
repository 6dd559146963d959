#pragma once
// Every fixed-layout record of the request/reply protocol and the image packets.

#include "tessel/CameraRecords.h"
#include "tessel/CommonRecords.h"
#include "tessel/ImagePackets.h"
#include "tessel/RecordingRecords.h"
#include "tessel/StaticVector.h"
#include "tessel/SystemRecords.h"
#include "tessel/TextField.h"
