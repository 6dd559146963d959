.import "../StyleValues.js" as StyleValues

// Shared helpers of the views. Colours come from the same values as the Style singleton.

var imagesPath = "qrc:/resources/images/"

// Mount states of a storage device (its mountState): the numbers of IStorageDevice::MountState.
var NOT_FOUND = 0
var UNMOUNTED = 1
var MOUNTED = 2

function getMountStateStr(device) {
    switch (device.mountState) {
    case MOUNTED:
        return "(Mounted)"
    case UNMOUNTED:
        if (device.isFormatting)
            return "(Unmounted - Formatting in progress...)"
        if (!device.isFormatted)
            return "(Unmounted - Unformatted)"
        return "(Unmounted)"
    case NOT_FOUND:
        return "(Not found)"
    default:
        return "(INVALID)"
    }
}

function getMountStateColor(device) {
    switch (device.mountState) {
    case MOUNTED:
        return StyleValues.textcolor
    case UNMOUNTED:
        return StyleValues.warningColor
    default:
        return StyleValues.errorColor
    }
}

// The first state that holds wins: an updating camera shows the hourglass whatever else it does.
function getCameraIconSource(camera) {
    var status = camera.status
    var name
    if (status.isUpdating)
        name = "hourglass_empty_white_36dp.svg"
    else if (status.isRecordingActive)
        name = "radio_button_checked_red_36dp.svg"
    else if (status.isStoppingRecording)
        name = "radio_button_unchecked_red_36dp.svg"
    else if (status.isStreaming)
        name = "videocam_filled_green_36dp.svg"
    else if (status.isOpen)
        name = "videocam_filled_white_36dp.svg"
    else if (camera.info.isDiscovered)
        name = "videocam_white_36dp.svg"
    else
        name = "videocam_off_white_36dp.svg"
    return imagesPath + name
}

function getServerIconSource(server) {
    return imagesPath + (server.status.isConnected ? "desktop_windows_white_36dp.svg"
                                                   : "desktop_access_disabled_white_36dp.svg")
}

// Keeps a menu that was just opened inside the window: at the mouse position when a mouse event is given,
// else at its own position; moved left when it would pass the right edge, up when it would pass the bottom.
function keepPopupMenuWithinBoundaries(menu, window, mouse) {
    var parentItem = menu.parent
    var x = mouse ? mouse.x : Math.max(menu.x, 0)
    var y = mouse ? mouse.y : Math.max(menu.y, 0)
    var inWindow = parentItem.mapToItem(window.contentItem, x, y)
    if (inWindow.x + menu.width > window.width) {
        // Without a mouse position, a menu at its parent's left edge ends at the parent's right edge.
        inWindow.x -= mouse ? menu.width : menu.width - parentItem.width
    }
    if (inWindow.y + menu.height > window.height)
        inWindow.y -= menu.height
    var back = window.contentItem.mapToItem(parentItem, inWindow.x, inWindow.y)
    menu.x = back.x
    menu.y = back.y
}
