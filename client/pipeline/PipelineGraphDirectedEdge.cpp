/*
 * Stores the four ends as given and checks none of them, so a link stays incomplete until every
 * end is set through the setters.
 */
#include "pipeline/PipelineGraphDirectedEdge.h"

namespace vela {

PipelineGraphDirectedEdge::PipelineGraphDirectedEdge(ProcessingTask* src,
                                                     TaskIoParameter* srcOutputTaskParameter,
                                                     ProcessingTask* dst,
                                                     TaskIoParameter* dstInputTaskParameter)
    : src_(src), srcOutputTaskParameter_(srcOutputTaskParameter), dst_(dst),
      dstInputTaskParameter_(dstInputTaskParameter) {}

} // namespace vela
