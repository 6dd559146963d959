.pragma library

// Tests the project views share.

// True when the export manager can produce its chosen format from every camera's recording of a capture.
function exportSupported(exporter, cameraData) {
    if (!exporter || !cameraData)
        return false
    for (var i = 0; i < cameraData.length; ++i) {
        if (!exporter.isExportFromExtSupported(cameraData[i].recordingFileExtension))
            return false
    }
    return true
}

// True when a capture passes the section's filters: hidden while deleted or exported if asked to.
function passesFilters(capture, hideDeleted, hideExported) {
    if (!capture)
        return false
    if (hideDeleted && capture.deleted)
        return false
    if (hideExported && capture.exportLocations.length > 0)
        return false
    return true
}

// Captures of `list` that are not deleted, in list order.
function undeleted(list) {
    var result = []
    for (var i = 0; i < list.length; ++i) {
        if (!list[i].deleted)
            result.push(list[i])
    }
    return result
}
