#pragma once
// Base class of every GPU task plug-in. A plug-in derives from it, declares its parameters, inputs and
// outputs in its constructor (the server describes a plug-in by creating an instance and reading the
// declarations at once) and implements Start, Process and Stop. See examples/ for a complete plug-in.
//
// The facade members below are the plug-in's side: they take C texts and plain records, never let a
// standard exception out, and report failure as false with an error line among the operator's messages.
// The server works on the registry behind GetImpl instead.
//
// Lifetime of an instance: created by the plug-in's lmp_instantiatePlugin, parameters set by the server,
// Start once, then per frame the input "FrameInput" set, Process, outputs read; Stop once; destroyed by
// lmp_releasePlugin. Start, Process and Stop may each run on a different thread, but never two at once.

#include "LmpPlugin/Export.h"
#include "LmpPlugin/IOParameter.h"
#include "LmpPlugin/LogMessage.h"
#include "LmpPlugin/Parameter.h"

#include <Quorvane/QuorvaneFrame.h>

#include <cstdint>
#include <memory>

namespace LmpPlugin {

class GpuTaskPluginImpl;

// Image format of the camera that feeds the plug-in.
struct FrameFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixelFormat = 0; // GigE Vision pixel-format code
};

class LMP_API IGpuTaskPlugin {
public:
    // One option name of AddParameter_options; arrays of these have a stride of 256 bytes.
    struct ParamOption {
        char name[256]; // zero-terminated
    };

    IGpuTaskPlugin();
    virtual ~IGpuTaskPlugin();
    IGpuTaskPlugin(const IGpuTaskPlugin&) = delete;
    IGpuTaskPlugin& operator=(const IGpuTaskPlugin&) = delete;

    // Prepares for frames of this format; false when the plug-in cannot handle it.
    virtual bool Start(const FrameFormat& format) = 0;
    // Releases what Start took.
    virtual void Stop() = 0;
    // Works one frame: reads the inputs and parameters, writes the outputs; false when the frame failed.
    virtual bool Process() = 0;

    // Declarations, for the constructor. Names are compared exactly (case-sensitive, untrimmed).
    bool AddParameter_int(const char* name, int32_t value, const char* tooltip);
    bool AddParameter_float(const char* name, float value, const char* tooltip);
    bool AddParameter_str(const char* name, const char* value, const char* tooltip);
    bool AddParameter_path(const char* name, const char* value, const char* tooltip);
    // count options read from options[0..count-1]; every later value must select one of them.
    bool AddParameter_options(const char* name, int32_t selected, const char* tooltip,
                              const ParamOption* options, int32_t count);
    bool AddIO(const char* name, IODirection direction, IOType type);

    // Getters select by the kind of value held, not by the declared type: _str also reads a Path parameter.
    // out is left as it was when the call fails.
    bool GetParameterValue_int(const char* name, int32_t& out);
    bool GetParameterValue_float(const char* name, float& out);
    // buffer must hold the text and its terminating zero; when it is too small the call fails and the
    // buffer holds an empty text.
    bool GetParameterValue_str(const char* name, char* buffer, int32_t size);
    bool GetParameterValue_path(const char* name, char* buffer, int32_t size);
    bool GetParameterValue_options(const char* name, int32_t& out); // the selected index

    bool GetInput_frame(const char* name, Quorvane::CQuorvaneFrame& out);
    // Copies count and the first count boxes; out's other boxes stay as they were.
    bool GetInput_boundingBoxList(const char* name, IOBoundingBoxList& out);

    bool SetOutput_frame(const char* name, const Quorvane::CQuorvaneFrame& frame);
    // Reads exactly count boxes (0 to 10; other counts are refused); the rest of the list is default boxes.
    bool SetOutput_boundingBoxList(const char* name, const IOBoundingBox* boxes, int32_t count);

    // The registry; never null.
    GpuTaskPluginImpl* GetImpl();

private:
    std::unique_ptr<GpuTaskPluginImpl> impl_;
};

} // namespace LmpPlugin
