pragma Singleton
import QtQuick

// One clock for the blob drift of every hero in sight, so heroes shown together share their
// frames. It runs only while a hero counts itself as a viewer.
QtObject {
    id: clock

    // Heroes drifting now.
    property int viewers: 0
    // The time between two steps (ms); 0 steps on every frame. At 100 ms no blob moves more than
    // a pixel in a step, which still reads as a smooth drift, at half the cost of 50 ms.
    property int stepInterval: 100
    property double lastStep: 0
    readonly property bool running: clock.viewers > 0

    // elapsed: ms since the previous step; a late step (a busy GUI thread) counts two at most.
    signal step(real elapsed)

    function advance(): void {
        const now = TextRules.now();
        const elapsed = Math.min(now - clock.lastStep, 2 * Math.max(clock.stepInterval, 16));
        clock.lastStep = now;
        clock.step(elapsed);
    }

    onRunningChanged: if (clock.running)
        clock.lastStep = TextRules.now()

    readonly property Timer timer: Timer {
        interval: Math.max(clock.stepInterval, 1)
        repeat: true
        running: clock.running && clock.stepInterval > 0
        onTriggered: clock.advance()
    }
    readonly property FrameAnimation frames: FrameAnimation {
        running: clock.running && clock.stepInterval === 0
        onTriggered: clock.advance()
    }
}
