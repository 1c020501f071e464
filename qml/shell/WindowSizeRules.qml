import QtQml

// The window's size on a desktop: preferred 400 × 760, at least 360 × 560 and at most 480 wide,
// never larger than the screen, and the size the last run saved while it still fits. A mobile
// window keeps 400 × 760 and no limits.
QtObject {
    id: rules

    required property bool mobile
    // What the screen reports (0: nothing): its width (the larger of the desktop's available
    // width and the screen's), its height and the desktop's available height.
    required property int screenWidth
    required property int screenHeight
    required property int availableHeight
    // The size the last run saved (0: none).
    required property int savedWidth
    required property int savedHeight

    readonly property int desktopPreferredWidth: 400
    readonly property int desktopPreferredHeight: 760
    readonly property int desktopMinimumWidth: 360
    readonly property int desktopMinimumHeight: 560
    readonly property int desktopMaximumWidth: 480
    readonly property int availableScreenWidth: Math.max(rules.screenWidth, rules.desktopPreferredWidth)
    // The window never opens taller than the screen: the smaller of the desktop's available
    // height and the screen's height, or the preferred height when the screen reports neither.
    readonly property int availableScreenHeight: {
        const available = rules.availableHeight;
        const screen = rules.screenHeight;
        if (available > 0 && screen > 0)
            return Math.min(available, screen);
        return available > 0 ? available : screen > 0 ? screen : rules.desktopPreferredHeight;
    }
    readonly property int desktopMinWidth: Math.min(rules.desktopMinimumWidth, rules.desktopMaxWidth)
    readonly property int desktopMinHeight: Math.min(rules.desktopMinimumHeight, rules.desktopMaxHeight)
    readonly property int desktopMaxWidth: Math.max(1, Math.min(rules.desktopMaximumWidth, rules.availableScreenWidth))
    readonly property int desktopMaxHeight: Math.max(1, rules.availableScreenHeight)
    readonly property int desktopWidth: rules.fittedWindowSize(rules.desktopPreferredWidth, rules.desktopMinWidth, rules.desktopMaxWidth)
    readonly property int desktopHeight: rules.fittedWindowSize(rules.desktopPreferredHeight, rules.desktopMinHeight, rules.desktopMaxHeight)
    readonly property int savedDesktopWidth: rules.sanitizedWindowSize(rules.savedWidth, rules.desktopWidth, rules.desktopMinWidth, rules.desktopMaxWidth)
    readonly property int savedDesktopHeight: rules.sanitizedWindowSize(rules.savedHeight, rules.desktopHeight, rules.desktopMinHeight, rules.desktopMaxHeight)
    readonly property int mobileWidth: 400
    readonly property int mobileHeight: 760
    readonly property int unconstrainedWindowSize: 16777215

    // What the window takes.
    readonly property int width: rules.mobile ? rules.mobileWidth : rules.savedDesktopWidth
    readonly property int height: rules.mobile ? rules.mobileHeight : rules.savedDesktopHeight
    readonly property int minimumWidth: rules.mobile ? 0 : rules.desktopMinWidth
    readonly property int minimumHeight: rules.mobile ? 0 : rules.desktopMinHeight
    readonly property int maximumWidth: rules.mobile ? rules.unconstrainedWindowSize : rules.desktopMaxWidth
    readonly property int maximumHeight: rules.mobile ? rules.unconstrainedWindowSize : rules.desktopMaxHeight

    function fittedWindowSize(preferred: int, minimum: int, maximum: int): int {
        return Math.max(minimum, Math.min(preferred, maximum));
    }

    function sanitizedWindowSize(value: int, fallback: int, minimum: int, maximum: int): int {
        return value < minimum || value > maximum ? fallback : value;
    }
}
