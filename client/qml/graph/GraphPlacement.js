.pragma library

// Places `node` at `location` when it holds a place, else at the default, and from then on keeps the
// location up to date with the node's moves. The location goes with its model, which may leave before the
// node.
function placeNode(node, location, defaultX, defaultY) {
    if (!node)
        return
    node.x = location.isValid ? location.x : defaultX
    node.y = location.isValid ? location.y : defaultY
    location.x = Math.round(node.x)
    location.y = Math.round(node.y)
    node.xChanged.connect(function () {
        if (location)
            location.x = Math.round(node.x)
    })
    node.yChanged.connect(function () {
        if (location)
            location.y = Math.round(node.y)
    })
}
