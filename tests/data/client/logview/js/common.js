// Stand-in for the shell's script library: counts the placements the log view asks for.
var placements = 0

function keepPopupMenuWithinBoundaries(menu, window, mouse) {
    placements += 1
}
