import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/takes"

// The Recording tab's frame: the groups side bar collapses and comes back at its last width, and the tab
// starts and stops the live stream.
Item {
    id: root
    width: 1400
    height: 800

    Component {
        id: viewComponent
        RecordingView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "RecordingView"
        when: windowShown

        function test_groupsSideBarCollapsesAndComesBack() {
            var view = createTemporaryObject(viewComponent, root)
            var bar = findChild(view, "groupsSideBar")
            tryCompare(bar, "width", 340)
            var handle = view.splitView.getHandleAt(0)
            verify(handle.collapsable)
            verify(!handle.collapsed)
            handle.closeRequested()
            tryCompare(bar, "width", 0)
            verify(handle.collapsed)
            handle.openRequested()
            tryCompare(bar, "width", 340)
            verify(!handle.collapsed)
        }

        function test_streamingFollowsTheTab() {
            var view = createTemporaryObject(viewComponent, root)
            var live = view.liveStreamView
            // Built visible: the live stream runs.
            verify(live.refreshTimer.running)
            view.stopAllStreaming()
            verify(!live.refreshTimer.running)
            verify(!live.thumbnailsStarted)
            view.startAllStreaming()
            verify(live.refreshTimer.running)
            verify(live.thumbnailsStarted)
        }
    }
}
