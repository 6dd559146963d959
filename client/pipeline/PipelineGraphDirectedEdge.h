#pragma once
// One link of the processing pipeline: from an output port of one task to an input port of another. A
// QObject without parent, owned by the pipeline manager; it owns none of the four objects it names. QML
// reads it as a row of the manager's link model. GUI thread only.

#include <QObject>

namespace vela {

class ProcessingTask;
class TaskIoParameter;

class PipelineGraphDirectedEdge : public QObject {
    Q_OBJECT
    Q_PROPERTY(vela::ProcessingTask* src READ src WRITE setSrc)
    Q_PROPERTY(vela::TaskIoParameter* srcOutputTaskParameter READ srcOutputTaskParameter WRITE
                   setSrcOutputTaskParameter)
    Q_PROPERTY(vela::ProcessingTask* dst READ dst WRITE setDst)
    Q_PROPERTY(vela::TaskIoParameter* dstInputTaskParameter READ dstInputTaskParameter WRITE
                   setDstInputTaskParameter)

public:
    PipelineGraphDirectedEdge(ProcessingTask* src, TaskIoParameter* srcOutputTaskParameter,
                              ProcessingTask* dst, TaskIoParameter* dstInputTaskParameter);

    ProcessingTask* src() const { return src_; }
    TaskIoParameter* srcOutputTaskParameter() const { return srcOutputTaskParameter_; }
    ProcessingTask* dst() const { return dst_; }
    TaskIoParameter* dstInputTaskParameter() const { return dstInputTaskParameter_; }
    void setSrc(ProcessingTask* src) { src_ = src; }
    void setSrcOutputTaskParameter(TaskIoParameter* port) { srcOutputTaskParameter_ = port; }
    void setDst(ProcessingTask* dst) { dst_ = dst; }
    void setDstInputTaskParameter(TaskIoParameter* port) { dstInputTaskParameter_ = port; }

    bool joins(const ProcessingTask* src, const TaskIoParameter* srcOutputTaskParameter,
               const ProcessingTask* dst, const TaskIoParameter* dstInputTaskParameter) const {
        return src_ == src && srcOutputTaskParameter_ == srcOutputTaskParameter && dst_ == dst &&
               dstInputTaskParameter_ == dstInputTaskParameter;
    }
    // All four ends are set.
    bool isComplete() const {
        return src_ != nullptr && srcOutputTaskParameter_ != nullptr && dst_ != nullptr &&
               dstInputTaskParameter_ != nullptr;
    }

private:
    ProcessingTask* src_;
    TaskIoParameter* srcOutputTaskParameter_;
    ProcessingTask* dst_;
    TaskIoParameter* dstInputTaskParameter_;
};

} // namespace vela
