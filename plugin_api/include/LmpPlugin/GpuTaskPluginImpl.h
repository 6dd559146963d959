#pragma once
// The registry of one plug-in instance: its parameters, inputs and outputs in declaration order. This is
// the server's face of a plug-in; its members take standard-library types and throw std::runtime_error.
// It has no lock: one instance is used by one thread at a time.

#include "LmpPlugin/Export.h"
#include "LmpPlugin/IOParameter.h"
#include "LmpPlugin/Parameter.h"

#include <string>
#include <vector>

namespace LmpPlugin {

class LMP_API GpuTaskPluginImpl {
public:
    GpuTaskPluginImpl();
    ~GpuTaskPluginImpl();
    GpuTaskPluginImpl(const GpuTaskPluginImpl&) = delete;
    GpuTaskPluginImpl& operator=(const GpuTaskPluginImpl&) = delete;

    // Parameter names are unique among the parameters; input names among the inputs and output names
    // among the outputs (an input and an output may share one). A refused declaration adds nothing.
    void AddParameter(const std::string& name, ParameterType type, const ParameterValue& value,
                      const std::string& tooltip, const ParameterValidator& validator);
    void AddIO(const std::string& name, IODirection direction, IOType type);

    // Replaces out's contents with copies of all parameters.
    void GetParameters(std::vector<Parameter>& out) const;
    // Appends copies of all inputs or all outputs to out.
    void GetIO(std::vector<IOParameter>& out, IODirection direction) const;

    ParameterValue GetParameterValue(const std::string& name) const;
    void SetParameterValue(const std::string& name, ParameterType type, const ParameterValue& value);

    IOValue GetIOValue(const std::string& name, IODirection direction) const;
    void SetIOValue(const std::string& name, IODirection direction, IOType type, const IOValue& value);

private:
    std::vector<Parameter> parameters_;
    std::vector<IOParameter> inputs_;
    std::vector<IOParameter> outputs_;
};

} // namespace LmpPlugin
