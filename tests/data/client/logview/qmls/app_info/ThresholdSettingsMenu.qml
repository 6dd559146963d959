// Stand-in for the shell's threshold menu: a popup the log view toggles.
import QtQuick 2.15
import QtQuick.Controls 2.15

Popup {
    width: 250
    height: 100
}
