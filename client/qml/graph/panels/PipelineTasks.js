.pragma library

// Removes from the back end's pipeline, last task first, every task of `type` whose `property` is `model`;
// nothing while the pipeline is not available. A task left pointing at a removed device would record nowhere.
function removeTasksOf(backEnd, type, property, model) {
    if (!backEnd.isPipelineAvailable())
        return
    var pipeline = backEnd.pipeline
    var tasks = pipeline.processingTasks
    for (var i = tasks.length - 1; i >= 0; --i) {
        var task = tasks.at(i)
        if (task.type === type && task[property] === model)
            pipeline.userRemoveProcessingTask(task)
    }
}
